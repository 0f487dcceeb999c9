/*
 * Applies a JSON object of overrides onto a base Endpoints, matching each key against a table of
 * member pointers. The base is taken and returned by value, so a refused key leaves the caller's
 * value untouched.
 */
#include "ctx/endpoints.h"

#include <array>
#include <utility>

namespace tolvane {

Result<Endpoints> endpoints_from_json(const Json& overrides, Endpoints base) {
  if (!overrides.is_object()) return Error("endpoints must be a JSON object");
  // The array size must equal the number of rows; adding a member to Endpoints needs a row here,
  // or its key is refused as unknown.
  const std::array<std::pair<const char*, std::string Endpoints::*>, 9> members = {{
      {"version_manifest", &Endpoints::version_manifest},
      {"assets", &Endpoints::assets},
      {"libraries", &Endpoints::libraries},
      {"java_runtime_index", &Endpoints::java_runtime_index},
      {"fabric_meta", &Endpoints::fabric_meta},
      {"modrinth", &Endpoints::modrinth},
      {"xbox_user_auth", &Endpoints::xbox_user_auth},
      {"xsts", &Endpoints::xsts},
      {"minecraft_services", &Endpoints::minecraft_services},
  }};
  // The first non-string value or unknown key fails the whole call; keys already applied are
  // dropped with the copy.
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    bool known = false;
    for (auto& [key, member] : members) {
      if (it.key() != key) continue;
      if (!it.value().is_string()) return Error(std::string("endpoint '") + key + "' must be a string");
      base.*member = it.value().get<std::string>();
      known = true;
    }
    if (!known) return Error("unknown endpoint '" + it.key() + "'");
  }
  return base;
}

}  // namespace tolvane
