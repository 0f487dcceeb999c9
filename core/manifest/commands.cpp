// The router's two metadata commands: "list_versions" and "fabric_loaders".
#include "lib/args.h"
#include "lib/commands.h"
#include "manifest/fabric.h"
#include "manifest/version_list.h"

namespace tolvane {

Result<Json> cmd_list_versions(CoreState& state, const Json& args) {
  // The second argument is true only when "refresh" holds the literal true.
  TRY(std::shared_ptr<const VersionManifest> manifest, list_versions(state, arg_true_flag(args, "refresh")));
  Json latest = Json::object();
  for (const auto& [key, value] : manifest->latest) latest[key] = value;
  Json versions = Json::array();
  for (const ManifestVersion& v : manifest->versions) {
    // Each manifest entry is sent back under the manifest's own camel-case key for its release
    // time.
    versions.push_back({{"id", v.id}, {"type", v.type}, {"url", v.url}, {"releaseTime", v.release_time},
                        {"sha1", v.sha1}});
  }
  return Json{{"latest", std::move(latest)}, {"versions", std::move(versions)}};
}

Result<Json> cmd_fabric_loaders(CoreState& state, const Json& args) {
  TRY(std::string game_version, arg_str(args, "game_version"));
  TRY(std::vector<FabricLoader> loaders, fabric_loaders(state, game_version));
  Json out = Json::array();
  // Only the version and the stable flag go out, in the order fabric_loaders returned them.
  for (const FabricLoader& l : loaders) out.push_back({{"version", l.version}, {"stable", l.stable}});
  return out;
}

}  // namespace tolvane
