/*
 * Finds the user's home, data, menu and desktop folders. known_folder picks one lookup per
 * KnownFolder; the desktop comes from user-dirs.dirs through user_dirs_value, then the
 * environment, then ~/Desktop, and is kept only when it exists and is not the home folder itself.
 * In every case an empty path means no usable folder was found.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// HOME wins only when it is absolute; otherwise the password database entry for the real user id
// decides.
fs::path home_dir() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  // getpwuid_r: the plain call shares one buffer between threads.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no limit, so 16384 bytes is used instead.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  // An entry without an absolute home folder counts as no home at all.
  if (!found->pw_dir || found->pw_dir[0] != '/') return {};
  return found->pw_dir;
}

// One value of user-dirs.dirs. The file is shell syntax, but xdg-user-dirs
// writes only two forms: "$HOME/<shell-escaped relative path>" and
// "/<absolute path>", always in double quotes; nothing else is supported.
std::optional<fs::path> user_dirs_value(std::string_view text, const fs::path& home) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string value;
  bool closed = false;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      value += text[++i];
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      value += c;
    }
  }
  // A value with no closing quote is dropped.
  if (!closed) return std::nullopt;
  if (value == "$HOME") return home;
  // "$HOME/Bureau" keeps "Bureau" after the six-character prefix and gives <home>/Bureau.
  if (value.starts_with("$HOME/")) return home / value.substr(6);
  if (value.starts_with("/")) return fs::path(value);
  return std::nullopt;
}

// XDG_DESKTOP_DIR as xdg-user-dir reads it: the configuration file's last
// assignment, else the environment's variable, else ~/Desktop.
fs::path desktop_dir(const fs::path& home) {
  std::optional<fs::path> found;
  if (std::optional<fs::path> config = user_config_dir()) {
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      std::string_view rest(line);
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
      if (!rest.starts_with(kKey)) continue;
      // Later valid lines overwrite earlier ones; an unparsable line leaves the previous value in
      // place.
      if (auto value = user_dirs_value(rest.substr(kKey.size()), home)) found = value;
    }
  }
  if (!found) {
    const char* env = std::getenv("XDG_DESKTOP_DIR");
    if (env && env[0] == '/') found = fs::path(env);
  }
  fs::path desktop = found ? *found : home / "Desktop";
  std::error_code ec;
  if (!fs::is_directory(desktop, ec)) return {};
  // A desktop that is the home folder counts as none, and so does one whose identity could not be
  // compared.
  if (fs::equivalent(desktop, home, ec) || ec) return {};
  return desktop;
}

}  // namespace

fs::path known_folder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Home:
      return home_dir();
    case KnownFolder::LocalData: {
      std::optional<fs::path> data = user_data_dir();
      return data ? *data : fs::path();
    }
    case KnownFolder::Menu: {
      std::optional<fs::path> data = user_data_dir();
      if (!data) return {};
      fs::path menu = *data / "applications";
      std::error_code ec;
      // The menu folder is created on demand; the later is_directory check decides, not this
      // call's error.
      fs::create_directories(menu, ec);
      return fs::is_directory(menu, ec) ? menu : fs::path();
    }
    case KnownFolder::Desktop: {
      fs::path home = home_dir();
      return home.empty() ? fs::path() : desktop_dir(home);
    }
  }
  return {};
}

}  // namespace platform
