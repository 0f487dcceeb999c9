// Values placed into web addresses and form bodies: one path segment, and
// application/x-www-form-urlencoded pairs. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane {

// A value placed in one segment of an address path: everything but letters,
// digits and "-._~+" percent-encoded, so it cannot change the path around it.
std::string url_segment(std::string_view value);

// One form value: letters, digits and "*-._" stay, a space becomes "+",
// every other byte is percent-encoded (upper-case hexadecimal).
std::string form_value(std::string_view value);

// "k1=v1&k2=v2" in the order given, each key and value form-encoded: a
// query string or a form body.
using FormPairs = std::vector<std::pair<std::string, std::string>>;
std::string form_encode(const FormPairs& pairs);

// The pairs of a query string or form body, in order: "+" is a space,
// "%XX" its byte (a malformed escape stays as written), empty pieces are
// skipped, a piece without "=" has an empty value. Bytes that are not
// UTF-8 become U+FFFD.
FormPairs form_decode(std::string_view text);

}  // namespace tolvane
