// Base64 text of bytes and back (RFC 4648), coded here: the same strict rules
// on every system.
// Plain functions on values, for any thread.
#pragma once

#include <string>
#include <string_view>

#include "ctx/result.h"

namespace tolvane {

// Standard alphabet ("+", "/"), padded with "=" to a multiple of four characters.
std::string base64_encode(std::string_view bytes);
// URL-safe alphabet ("-", "_") without padding, as PKCE's verifier and challenge use it.
std::string base64url_encode(std::string_view bytes);
// Standard alphabet, padded. Anything else fails with "invalid Base64 text":
// a length that is not a multiple of four, white space, line breaks, "=" inside.
Result<std::string> base64_decode(std::string_view text);

}  // namespace tolvane
