#include "support/opener_stub.h"

#include <filesystem>

namespace testing_support {

namespace fs = std::filesystem;

std::string stub_opener(const TempDir& dir, const std::string& script) {
  fs::path bin = dir / "bin";
  write_text(bin / "xdg-open", "#!/bin/sh\n" + script);
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  return bin.string() + ":/usr/bin:/bin";
}

std::string browser_opener(const TempDir& dir) {
  return stub_opener(dir, std::string("exec '") + FAKE_BROWSER_PATH + "' \"$@\"\n");
}

}  // namespace testing_support
