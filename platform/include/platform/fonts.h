// Font files for the UI: which file on this machine serves each face the UI
// draws with. Read-only look-ups, safe from any thread.
#pragma once

#include <filesystem>
#include <vector>

namespace platform {

enum class FontFace {
  Regular,
  Semibold,
  Bold,
  Mono,
  Fallback,  // fills glyphs the others lack (box drawing, ellipsis)
};

// The file for a face: the folder named by TOLVANE_FONT_DIR first, then the
// system's own font folders. Empty when no candidate exists, in which case the
// UI uses its built-in font.
std::filesystem::path fontFile(FontFace face);

// The same search over the given folders, in order; each folder is tried with
// every candidate name of the face before the next folder.
std::filesystem::path fontFile(FontFace face, const std::vector<std::filesystem::path>& folders);

// The folders fontFile(face) searches on this platform, override first.
std::vector<std::filesystem::path> fontFolders();

}  // namespace platform
