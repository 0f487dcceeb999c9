#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/fonts.h"

namespace platform {

// The system's folder is the fixed "C:/Windows/Fonts", not one looked up:
// that is where the faces are installed on every Windows this launcher
// supports. The override is read as UTF-16, so any folder name arrives whole.
std::vector<std::filesystem::path> fontFolders() {
  std::vector<std::filesystem::path> folders;
  if (const wchar_t* dir = _wgetenv(L"TOLVANE_FONT_DIR"); dir && *dir) folders.emplace_back(dir);
  folders.emplace_back(L"C:/Windows/Fonts");
  return folders;
}

}  // namespace platform
