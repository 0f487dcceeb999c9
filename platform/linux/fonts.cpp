#include "platform/fonts.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// Candidate file names per face, best first. The Windows names come first so
// an override folder holding Segoe UI and Consolas gives the intended look;
// then Debian's packaged cuts: Open Sans (fonts-open-sans) for the text faces,
// DejaVu (fonts-dejavu-core) for the monospaced one and as the next choice.
std::vector<const char*> candidates(FontFace face) {
  switch (face) {
    case FontFace::Regular:
      return {"segoeui.ttf", "OpenSans-Regular.ttf", "DejaVuSans.ttf"};
    case FontFace::Semibold:
      return {"seguisb.ttf", "OpenSans-Semibold.ttf", "OpenSans-SemiBold.ttf",
              "DejaVuSans-Bold.ttf"};
    case FontFace::Bold:
      return {"segoeuib.ttf", "OpenSans-Bold.ttf", "DejaVuSans-Bold.ttf"};
    case FontFace::Mono:
      return {"consola.ttf", "DejaVuSansMono.ttf"};
    case FontFace::Fallback:
      return {"DejaVuSans.ttf"};
  }
  return {};
}

}  // namespace

std::filesystem::path fontFile(FontFace face, const std::vector<std::filesystem::path>& folders) {
  for (const auto& folder : folders) {
    for (const char* name : candidates(face)) {
      std::error_code ec;
      const std::filesystem::path path = folder / name;
      if (std::filesystem::is_regular_file(path, ec)) return path;
    }
  }
  return {};
}

std::vector<std::filesystem::path> fontFolders() {
  std::vector<std::filesystem::path> folders;
  if (const char* dir = std::getenv("TOLVANE_FONT_DIR"); dir && *dir) folders.emplace_back(dir);
  folders.emplace_back("/usr/share/fonts/truetype/open-sans");
  folders.emplace_back("/usr/share/fonts/truetype/dejavu");
  return folders;
}

std::filesystem::path fontFile(FontFace face) {
  return fontFile(face, fontFolders());
}

}  // namespace platform
