/*
 * Fetches Fabric loader lists and launch profiles from the configured Fabric meta endpoint and
 * combines a profile with its game version. resolve_version is the entry point. It loads the game
 * version and picks a loader version through fabric_loaders when none is given. It then fetches
 * the profile through fabric_profile, which fetch_cached keeps on disk, and hands both versions to
 * merge_version. merge_version uses library_key to decide which parent libraries the profile
 * replaces.
 */
#include "manifest/fabric.h"

#include <unordered_set>

#include "ctx/form.h"
#include "ctx/http.h"
#include "manifest/version_list.h"

namespace tolvane {

Result<std::vector<FabricLoader>> fabric_loaders(CoreState& state, std::string_view game_version) {
  std::string url = state.endpoints.fabric_meta + "/versions/loader/" + url_segment(game_version);
  TRY(HttpResponse response, state.http->get(url));
  auto entries = parse_fabric_loaders(response.body);
  if (!entries) return std::move(entries).error().context("error decoding response body from " + url);
  std::vector<FabricLoader> out;
  out.reserve(entries->size());
  for (Entry& e : *entries) out.push_back(std::move(e.loader));
  return out;
}

Result<VersionJson> fabric_profile(CoreState& state, std::string_view game_version, std::string_view loader_version) {
  std::string id = "fabric-loader-" + std::string(loader_version) + "-" + std::string(game_version);
  std::string url = state.endpoints.fabric_meta + "/versions/loader/" + url_segment(game_version) + "/" +
                    url_segment(loader_version) + "/profile/json";
  auto path = version_file_path(state.paths, id);
  if (!path) return std::move(path).error().context("downloading Fabric profile");
  // Only a profile that reads is cached.
  std::optional<VersionJson> parsed;
  std::optional<Error> unreadable;
  // The check runs on the fetched body before fetch_cached accepts it. It keeps the real parse
  // error in unreadable, because the error fetch_cached passes back carries only the short text.
  auto accept = [&](std::string_view body) -> Status {
    auto v = parse_version_json(body);
    if (!v) {
      unreadable = std::move(v).error();
      return Error("unreadable profile");
    }
    parsed = std::move(v).value();
    return ok();
  };
  auto bytes = fetch_cached(state, url, *path, accept);
  // A body the check rejected reports its parse error, and any other failure counts as a download
  // error. If bytes came back but parsed is still empty, accept did not run, and the bytes are
  // parsed here instead.
  if (!bytes && unreadable) return std::move(*unreadable).context("parsing Fabric profile");
  if (!bytes) return std::move(bytes).error().context("downloading Fabric profile");
  if (parsed) return std::move(*parsed);
  return parse_version_json(*bytes).context("parsing Fabric profile");
}

Result<VersionJson> resolve_version(CoreState& state, std::string_view game_version, std::string_view loader,
                                    std::string_view loader_version) {
  TRY(VersionJson vanilla, version_json(state, game_version));
  // Any loader other than exactly "fabric", the empty string included, launches the plain game
  // version.
  if (loader != "fabric") return vanilla;
  std::string chosen(loader_version);
  if (chosen.empty()) {
    TRY(std::vector<FabricLoader> loaders, fabric_loaders(state, game_version));
    if (loaders.empty()) return Error("Fabric doesn't support " + std::string(game_version));
    // The first stable loader in the service's order wins, and the first listed one is used only
    // when none is stable. For example, [0.16.1 unstable, 0.16.0 stable] picks 0.16.0.
    chosen = loaders.front().version;
    for (const FabricLoader& l : loaders) {
      if (l.stable) {
        chosen = l.version;
        break;
      }
    }
  }
  TRY(VersionJson profile, fabric_profile(state, game_version, chosen));
  return merge_version(std::move(profile), std::move(vanilla));
}

VersionJson merge_version(VersionJson child, VersionJson parent) {
  // The parent is the base, and the child's id always wins. inherits_from is cleared because the
  // result is already merged.
  VersionJson out = std::move(parent);
  out.id = std::move(child.id);
  out.inherits_from.reset();
  // An empty child mainClass is treated as not set, so the parent's value stays.
  if (!child.main_class.empty()) out.main_class = std::move(child.main_class);
  if (child.minecraft_arguments) out.minecraft_arguments = std::move(child.minecraft_arguments);
  if (child.arguments) {
    // Child arguments are appended after the parent's, so the parent's arguments keep their places
    // at the front.
    Arguments merged = out.arguments.value_or(Arguments{});
    for (ArgValue& a : child.arguments->game) merged.game.push_back(std::move(a));
    for (ArgValue& a : child.arguments->jvm) merged.jvm.push_back(std::move(a));
    out.arguments = std::move(merged);
  }
  std::unordered_set<std::string> child_keys;
  for (const Library& l : child.libraries) child_keys.insert(library_key(l.name));
  // Child libraries come first, then each parent library whose key the child does not already
  // provide. For example, a parent org.ow2.asm:asm:9.3 is dropped when the child lists
  // org.ow2.asm:asm:9.6.
  std::vector<Library> libraries = std::move(child.libraries);
  for (Library& l : out.libraries) {
    if (!child_keys.count(library_key(l.name))) libraries.push_back(std::move(l));
  }
  out.libraries = std::move(libraries);
  return out;
}

std::string library_key(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t colon = name.find(':', start);
    parts.push_back(name.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  auto part = [&](size_t i) { return std::string(parts[i]); };
  // Four or more parts keep the group, the artifact and the fourth part, so a:b:1.0:natives-linux
  // gives a:b:natives-linux. Three parts drop the version, so a:b:1.0 gives a:b.
  if (parts.size() >= 4) return part(0) + ":" + part(1) + ":" + part(3);
  if (parts.size() == 3) return part(0) + ":" + part(1);
  return std::string(name);
}

}  // namespace tolvane
