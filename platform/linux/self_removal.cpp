#include "platform/self_removal.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

fs::path own_program_file() {
  std::error_code ec;
  fs::path own = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : own;
}

void remove_self_after_exit(const fs::path& file) {
  // /proc/self/exe stats the running image itself, even when its path has
  // changed since; lstat keeps a link that merely points at it from counting.
  struct stat self {};
  struct stat named {};
  if (::stat("/proc/self/exe", &self) != 0 || ::lstat(file.c_str(), &named) != 0) return;
  if (self.st_dev != named.st_dev || self.st_ino != named.st_ino) return;
  if (::unlink(file.c_str()) != 0) return;
  // rmdir removes only an empty folder: whatever the user keeps there stays.
  ::rmdir(file.parent_path().c_str());
}

}  // namespace platform
