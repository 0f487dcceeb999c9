// Small operations on UTF-8 text shared across the back end: replacing
// every occurrence of a piece, and Unicode White_Space (the 25 characters
// of that property, so a no-break space pasted from a web page counts).
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Every occurrence of `from` replaced by `to`, left to right, without overlap.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// Length in bytes of the White_Space character that starts at `at`, or 0.
size_t white_space_at(std::string_view text, size_t at);
// The text without White_Space at either end.
std::string trim_white_space(std::string_view text);

}  // namespace tolvane
