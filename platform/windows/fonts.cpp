#include "platform/fonts.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// Candidate file names per face, best first: Segoe UI and Consolas as every
// Windows installs them in its font folder. Debian's packaged cuts follow,
// the same as on Linux, so that an override folder works alike on both (and
// under Wine, which ships none of Microsoft's fonts). Segoe UI Symbol, on
// every Windows since 7, serves as the fallback there.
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
      return {"DejaVuSans.ttf", "seguisym.ttf"};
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

// The system's folder is the fixed "C:/Windows/Fonts", not one looked up:
// that is where the faces above are installed on every Windows this
// launcher supports. The override is read as UTF-16, so any folder name
// arrives whole.
std::vector<std::filesystem::path> fontFolders() {
  std::vector<std::filesystem::path> folders;
  if (const wchar_t* dir = _wgetenv(L"TOLVANE_FONT_DIR"); dir && *dir) folders.emplace_back(dir);
  folders.emplace_back(L"C:/Windows/Fonts");
  return folders;
}

std::filesystem::path fontFile(FontFace face) { return fontFile(face, fontFolders()); }

}  // namespace platform
