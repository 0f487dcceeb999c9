#include "support/opener_stub.h"

#include <filesystem>

#include "ctx/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace testing_support {

namespace fs = std::filesystem;

#ifdef _WIN32
namespace {

// The shell's "open" of an https address runs the command registered for
// the scheme. Wine reads it from the machine's classes alone (a per-user
// entry is not looked at), so it is set there, in the tests' own prefix, to
// the same value by every test that needs it, and left in place: nothing
// else in the prefix opens web addresses. (On a real Windows this needs
// administrator rights, and the user's choice of browser would win.)
void register_fake_browser() {
  const std::wstring program = fs::absolute(FAKE_BROWSER_PATH).make_preferred().native();
  const std::wstring command = L"\"" + program + L"\" \"%1\"";
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, L"https\\shell\\open\\command", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;  // the sign-in tests then fail on a browser that never came
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

}  // namespace
#else
std::string stub_opener(const TempDir& dir, const std::string& script) {
  fs::path bin = dir / "bin";
  write_text(bin / "xdg-open", "#!/bin/sh\n" + script);
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  return bin.string() + ":/usr/bin:/bin";
}
#endif

std::map<std::string, std::string> browser_environment(const TempDir& dir, const std::string& answer) {
  std::map<std::string, std::string> env = {{"FAKE_BROWSER_LOG", tolvane::display(dir / "browser.log")},
                                            {"FAKE_BROWSER_ANSWER", answer}};
#ifdef _WIN32
  register_fake_browser();
#else
  env["PATH"] = stub_opener(dir, std::string("exec '") + FAKE_BROWSER_PATH + "' \"$@\"\n");
#endif
  return env;
}

}  // namespace testing_support
