/*
 * Builds a Modrinth search request from a SearchQuery, sends it through the shared HTTP client and
 * reduces the reply to the hits and total the Browse page shows. search_url fixes the facets, the
 * sort index and the page size; search_hit_to_item trims each hit; search_content joins the two
 * and keeps nothing between calls.
 */
#include "content/search.h"

#include "ctx/form.h"

namespace tolvane {

std::string search_url(const std::string& modrinth_base, const SearchQuery& q) {
  // Each inner array is one facet group that every result must match; for example kind
  // "resourcepack" with game version "1.20.1" gives
  // [["project_type:resourcepack"],["versions:1.20.1"]].
  Json facets = Json::array({Json::array({"project_type:" + q.kind})});
  if (q.kind == "mod") facets.push_back(Json::array({"categories:fabric"}));
  if (!q.game_version.empty()) facets.push_back(Json::array({"versions:" + q.game_version}));
  // Any other sort value, for example "name", is sent as "relevance", so the service only ever
  // sees one of four index names.
  const bool known_sort = q.sort == "newest" || q.sort == "updated" || q.sort == "downloads";
  FormPairs pairs = {{"query", q.query},
                     {"facets", compact_text(facets)},
                     {"index", known_sort ? q.sort : "relevance"},
                     {"offset", std::to_string(q.offset)},
                     {"limit", std::to_string(kSearchPageSize)}};
  return modrinth_base + "/search?" + form_encode(pairs);
}

Json search_hit_to_item(const Json& hit) {
  // A missing key, or a hit that is not an object, yields null, so every item carries all eight
  // keys.
  auto copy = [&](const char* key) -> Json {
    if (!hit.is_object()) return nullptr;
    auto it = hit.find(key);
    return it == hit.end() ? Json(nullptr) : *it;
  };
  // Only the icon is forced to a string, "" when absent or not text.
  Json icon = copy("icon_url");
  return Json{{"id", copy("project_id")},
              {"slug", copy("slug")},
              {"title", copy("title")},
              {"author", copy("author")},
              {"description", copy("description")},
              {"icon_url", icon.is_string() ? icon : Json("")},
              {"downloads", copy("downloads")},
              {"follows", copy("follows")}};
}

Result<Json> search_content(CoreState& state, const SearchQuery& q) {
  std::string url = search_url(state.endpoints.modrinth, q);
  auto response = state.http->get(url);
  if (!response) {
    // A status error is passed up as it is; only other failures, such as a lost connection, get
    // the "contacting Modrinth" context.
    if (response.error().kind() == ErrorKind::Status) return std::move(response).error();
    return std::move(response).error().context("contacting Modrinth");
  }
  auto body = parse_json(response->body);
  if (!body) return std::move(body).error().context("error decoding response body from " + url);
  Json hits = Json::array();
  // A body without an array under "hits" gives an empty list rather than an error.
  if (auto it = body->find("hits"); body->is_object() && it != body->end() && it->is_array()) {
    for (const Json& hit : *it) hits.push_back(search_hit_to_item(hit));
  }
  Json total = nullptr;
  if (body->is_object()) {
    if (auto it = body->find("total_hits"); it != body->end()) total = *it;
  }
  return Json{{"hits", std::move(hits)}, {"total", std::move(total)}};
}

}  // namespace tolvane
