#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/fonts.h"

namespace platform {

// The override first, then the folders of Debian's font packages.
std::vector<std::filesystem::path> fontFolders() {
  std::vector<std::filesystem::path> folders;
  if (const char* dir = std::getenv("TOLVANE_FONT_DIR"); dir && *dir) folders.emplace_back(dir);
  folders.emplace_back("/usr/share/fonts/truetype/open-sans");
  folders.emplace_back("/usr/share/fonts/truetype/dejavu");
  return folders;
}

}  // namespace platform
