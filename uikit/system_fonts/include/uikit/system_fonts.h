// The font files of this machine for the kit: the one place where the kit's
// FontFiles meet the platform layer, so the kit itself stays free of it.
// Read-only look-ups, any thread; programs call it once before loadFonts.
#pragma once

#include "uikit/theme.h"

namespace ui {

// Each cut from platform::fontFile; a cut with no file on this machine stays
// empty, and loadFonts then uses the library's built-in font for it.
FontFiles systemFontFiles();

}  // namespace ui
