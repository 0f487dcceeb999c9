/*
 * Resolves the per-user data and config folders under the XDG rules, the launcher's folder below
 * the data folder, and creates folders only the user can enter.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// The XDG base directory rules: a variable counts only when it holds an
// absolute path, else the folder below the home directory.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* below_home) {
  const char* xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  // Without an absolute HOME the password database entry for the real user id supplies the home.
  if (!home || home[0] != '/') {
    struct passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return std::nullopt;
  return std::filesystem::path(home) / below_home;
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> user_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> launcher_data_dir() {
  std::optional<std::filesystem::path> base = user_data_dir();
  if (!base) return std::nullopt;
  return *base / "TolvaneLauncher";
}

std::error_code create_private_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  // Parents are made with the default mode; only the last folder gets 0700.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return ec;
  }
  // EEXIST means another process made it first; the check below confirms that it is a folder.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  if (!std::filesystem::is_directory(dir, ec)) {
    // A name that exists but is not a folder gives not_a_directory.
    return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

}  // namespace platform
