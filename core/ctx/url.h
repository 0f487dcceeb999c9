// Web addresses read and extended with libcurl's URL parser. Pure functions;
// any thread. Errors are the parser's own words.
#pragma once

#include <string>
#include <string_view>

#include "ctx/result.h"

namespace tolvane {

// The address with already-encoded "k=v&..." pairs added after any query it has.
Result<std::string> append_query(std::string_view url, std::string_view encoded_pairs);
// The raw query of an address (without "?"), empty when it has none.
Result<std::string> query_of(std::string_view url);

}  // namespace tolvane
