/*
 * Resolves game version ids to parsed version files, preferring local copies over the network.
 * list_versions keeps the version list as a shared immutable pointer in state.manifest_cache,
 * refreshing it from the endpoint and falling back to the copy on disk. version_json reads
 * versions/<id>/<id>.json, or, when that file is absent, looks the id up in the list and downloads
 * it through fetch_cached. The accept callback passed to fetch_cached checks the digest and parses
 * the body before anything is written.
 */
#include "manifest/version_list.h"

#include "ctx/http.h"

namespace tolvane {

Result<fs::path> version_file_path(const Paths& paths, std::string_view id) {
  TRY(fs::path dir, child_path(paths.versions, id));
  return dir / path_from_utf8(std::string(id) + ".json");
}

Result<std::shared_ptr<const VersionManifest>> list_versions(CoreState& state, bool refresh) {
  using Shared = std::shared_ptr<const VersionManifest>;
  if (!refresh) {
    // The lambda returns a copy of the pointer, so the caller's list stays alive even if a later
    // refresh replaces the cached one.
    Shared cached = state.manifest_cache.with([](Shared& c) { return c; });
    if (cached) return cached;
  }
  const fs::path file = state.paths.versions / "version_manifest_v2.json";

  auto fetch = [&]() -> Result<VersionManifest> {
    TRY(HttpResponse response, state.http->get(state.endpoints.version_manifest));
    TRY(VersionManifest manifest, parse_version_manifest(response.body));
    // Written only after it parses, so a bad answer never replaces the file that serves as the
    // offline fallback below.
    TRY_STATUS(atomic_write(file, response.body));
    return manifest;
  };
  Result<VersionManifest> fetched = fetch();
  std::optional<VersionManifest> manifest;
  if (fetched) {
    manifest = std::move(fetched).value();
  } else {
    // Offline, or the answer was unusable: the last list that was good.
    auto text = read_file(file);
    if (text) {
      auto from_file = parse_version_manifest(*text);
      if (from_file) manifest = std::move(from_file).value();
    }
    if (!manifest) return std::move(fetched).error().context("version list unavailable (offline?)");
  }
  Shared shared = std::make_shared<const VersionManifest>(std::move(*manifest));
  state.manifest_cache.with([&](Shared& c) { c = shared; });
  return shared;
}

Result<std::string> fetch_cached(CoreState& state, const std::string& url, const fs::path& path,
                                 const BodyCheck& accept) {
  auto local = read_file(path);
  // A readable file is returned as is; accept only judges bodies that this function is about to
  // write.
  if (local) return std::move(local).value();
  TRY(HttpResponse response, state.http->get(url));
  if (accept) TRY_STATUS(accept(response.body));
  TRY_STATUS(atomic_write(path, response.body));
  return std::move(response.body);
}

Result<VersionJson> version_json(CoreState& state, std::string_view id) {
  TRY(fs::path path, version_file_path(state.paths, id));
  const std::string context = "parsing version " + std::string(id);
  auto local = read_file(path);
  // A file already on disk is parsed without being compared to the list's SHA-1.
  if (local) return parse_version_json(*local).context(context);

  // Uses the cached list when there is one, so an unknown id does not force a refresh.
  TRY(std::shared_ptr<const VersionManifest> manifest, list_versions(state, false));
  const ManifestVersion* entry = nullptr;
  for (const ManifestVersion& v : manifest->versions) {
    if (v.id == id) {
      entry = &v;
      break;
    }
  }
  if (!entry) return Error("Unknown Minecraft version " + std::string(id), ErrorKind::NotFound);

  // Kept only when it is the file the list names and it reads as a version:
  // a captive portal's page must not break the version for good.
  std::optional<VersionJson> parsed;
  const std::string expected = entry->sha1;
  const std::string url = entry->url;
  auto accept = [&](std::string_view body) -> Status {
    // An empty sha1 in the list skips the digest check, but the body must still parse as a version
    // file.
    if (!expected.empty()) {
      std::string got = sha1_hex(body);
      if (!same_digest(expected, got))
        return Error("checksum mismatch (expected " + expected + ", got " + got + ")", ErrorKind::Checksum)
            .context("downloading " + url);
    }
    auto v = parse_version_json(body);
    if (!v) return std::move(v).error().context(context);
    parsed = std::move(v).value();
    return ok();
  };
  TRY(std::string bytes, fetch_cached(state, url, path, accept));
  // parsed is set only when accept ran on a downloaded body; when fetch_cached returned the file's
  // bytes instead, they are parsed below.
  if (parsed) return std::move(*parsed);
  // Another task wrote the file between our read and our fetch.
  return parse_version_json(bytes).context(context);
}

}  // namespace tolvane
