// The font search, the same on every system; only the folders it searches
// (fontFolders) are each system's own.
#include "platform/fonts.h"

#include <system_error>
#include <vector>

namespace platform {
namespace {

// Candidate file names per face, best first: Segoe UI and Consolas as every
// Windows installs them, so Windows and an override folder holding them give
// the intended look; then Debian's packaged cuts: Open Sans (fonts-open-sans)
// for the text faces, DejaVu (fonts-dejavu-core) for the monospaced one and
// as the next choice (they also serve under Wine, which ships none of
// Microsoft's fonts). Segoe UI Symbol, on every Windows since 7, is the last
// fallback there.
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

std::filesystem::path fontFile(FontFace face) {
  return fontFile(face, fontFolders());
}

}  // namespace platform
