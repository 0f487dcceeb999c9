// The order of a content list: titles compared by their full Unicode
// lower-case mapping (root locale, the same on every machine), as bytes.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// The full lower-case mapping of UTF-8 text ("İ" becomes "i̇", "ΑΣ" "ασ").
// Text that is not valid UTF-8 is returned unchanged.
std::string unicode_lower(std::string_view text);

}  // namespace tolvane
