#include "content/title_order.h"

#include <unicode/ucasemap.h>

#include <memory>

namespace tolvane {

std::string unicode_lower(std::string_view text) {
  UErrorCode err = U_ZERO_ERROR;
  // "" is the root locale: no Turkish or Lithuanian rules from the user's.
  std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map(ucasemap_open("", 0, &err), ucasemap_close);
  if (U_FAILURE(err) || text.size() > INT32_MAX / 4) return std::string(text);
  // Lower-casing grows UTF-8 text by at most a factor of 3/2 ("Ⱥ" 2 -> 3 bytes).
  std::string out(text.size() * 2 + 4, '\0');
  int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                   static_cast<int32_t>(text.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    err = U_ZERO_ERROR;
    out.assign(static_cast<size_t>(n), '\0');
    n = ucasemap_utf8ToLower(map.get(), out.data(), n, text.data(), static_cast<int32_t>(text.size()), &err);
  }
  if (U_FAILURE(err)) return std::string(text);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace tolvane
