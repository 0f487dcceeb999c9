// The version list (kept in memory in CoreState and on disk as
// versions/version_manifest_v2.json) and the version files cached beside it.
// Runs inside command and launch tasks; blocks on the network.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ctx/paths.h"
#include "ctx/state.h"
#include "download/download.h"
#include "manifest/version.h"

namespace tolvane {

// From memory unless `refresh` or nothing is cached yet; else fetched (and
// written to its file); else read from its file; else "version list
// unavailable (offline?)" over the fetch's error.
Result<std::shared_ptr<const VersionManifest>> list_versions(CoreState& state, bool refresh);

// The file's bytes when it can be read; otherwise the address is fetched
// (any status outside 200-299 fails), `accept` judges the body, and only an
// accepted body is written to the file and returned.
using BodyCheck = std::function<Status(std::string_view body)>;
Result<std::string> fetch_cached(CoreState& state, const std::string& url, const fs::path& path,
                                 const BodyCheck& accept = {});

// The version file of a game version: versions/<id>/<id>.json, fetched
// through the version list the first time and checked against its SHA-1.
Result<VersionJson> version_json(CoreState& state, std::string_view id);

// versions/<id>/<id>.json for a version or Fabric profile id.
Result<fs::path> version_file_path(const Paths& paths, std::string_view id);

}  // namespace tolvane
