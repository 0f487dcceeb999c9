/*
 * Builds the kit's FontFiles by asking platform::fontFile for each of the five cuts (regular,
 * semibold, bold, mono and fallback) and storing each path as a string.
 */
#include "uikit/system_fonts.h"

#include "platform/fonts.h"

namespace ui {

FontFiles systemFontFiles() {
  using platform::FontFace;
  FontFiles files;
  files.regular = platform::fontFile(FontFace::Regular).string();
  files.semibold = platform::fontFile(FontFace::Semibold).string();
  files.bold = platform::fontFile(FontFace::Bold).string();
  files.mono = platform::fontFile(FontFace::Mono).string();
  files.fallback = platform::fontFile(FontFace::Fallback).string();
  return files;
}

}  // namespace ui
