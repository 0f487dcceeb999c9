// One page of Modrinth search results for the Browse page. Blocks on the
// network; keeps nothing between calls.
#pragma once

#include <cstdint>
#include <string>

#include "ctx/state.h"

namespace tolvane {

inline constexpr int kSearchPageSize = 24;

struct SearchQuery {
  std::string kind = "mod";
  std::string query;
  std::string game_version;  // empty: any version
  std::string sort = "relevance";
  uint64_t offset = 0;
};

// The request's address: "{modrinth}/search?query=..&facets=..&index=..&offset=..&limit=24".
std::string search_url(const std::string& modrinth_base, const SearchQuery& q);
// {"hits": [search items], "total": total_hits or null}.
Result<Json> search_content(CoreState& state, const SearchQuery& q);
// One hit reduced to what the Browse page shows.
Json search_hit_to_item(const Json& hit);

}  // namespace tolvane
