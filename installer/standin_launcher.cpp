// A stand-in for the launcher while the build has no real one: it
// does what the installer can observe of the launcher, creating the launcher's
// data folder, and then runs until it is ended.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/paths.h"

int main() {
  if (std::optional<std::filesystem::path> data = platform::launcher_data_dir()) {
    std::error_code ec;
    std::filesystem::create_directories(*data, ec);
  }
  std::printf("Tolvane Launcher stand-in running\n");
  std::fflush(stdout);
  for (;;) pause();
}
