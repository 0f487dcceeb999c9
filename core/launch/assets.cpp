/*
 * Fetches a version's asset index and every object it lists into the shared assets folder, then
 * copies objects to per-name paths when the index asks for that. The index is downloaded and
 * verified on its own first. Each object is stored as objects/<first two hex digits>/<hash>.
 * Copies run only after all downloads succeed, so their sources exist.
 */
#include "launch/assets.h"

#include <vector>

#include "download/download.h"
#include "manifest/version_list.h"

namespace tolvane {
namespace {

// An object is stored under its SHA-1; anything else would be a path.
bool is_sha1_hex(std::string_view hash) {
  if (hash.size() != 40) return false;
  for (char c : hash) {
    bool digit = c >= '0' && c <= '9', lower = c >= 'a' && c <= 'f', upper = c >= 'A' && c <= 'F';
    if (!digit && !lower && !upper) return false;
  }
  return true;
}

struct Copy {
  fs::path from;
  fs::path to;
};

}  // namespace

Result<AssetPaths> download_assets(CoreState& state, const VersionJson& version, const fs::path& game_dir,
                                   std::string_view task) {
  AssetPaths out;
  out.assets_root = state.paths.assets;
  // A version with no index reference downloads nothing, and both asset paths point at the shared
  // folder.
  if (!version.asset_index) {
    out.game_assets = state.paths.assets;
    out.assets_index_name = "legacy";
    return out;
  }
  const AssetIndexRef& ref = *version.asset_index;
  TRY(fs::path index_path, child_path(state.paths.assets / "indexes", ref.id + ".json"));
  // Only checks that the index id is one safe child name; the result is discarded, because the
  // virtual folder is later joined from the id directly.
  TRY_STATUS(child_path(state.paths.assets / "virtual", ref.id));

  TRY_STATUS(download_all(*state.http, 1, std::nullopt,
                          {DownloadItem::make(ref.url, index_path, ref.sha1, ref.size)}));
  auto text = read_file(index_path);
  if (!text) return std::move(text).error().context("reading " + display(index_path));
  auto parsed = parse_asset_index(*text);
  if (!parsed) {
    // Not kept: the next launch fetches it again instead of failing forever.
    std::error_code ignored;
    fs::remove(index_path, ignored);
    return std::move(parsed).error().context("parsing " + display(index_path));
  }
  const AssetIndex& index = *parsed;

  std::optional<fs::path> copy_dir;
  // map_to_resources wins when an index sets both flags.
  if (index.map_to_resources) {
    copy_dir = game_dir / "resources";
  } else if (index.is_virtual) {
    copy_dir = state.paths.assets / "virtual" / ref.id;
  }

  const fs::path objects = state.paths.assets / "objects";
  std::vector<DownloadItem> items;
  std::vector<Copy> copies;
  items.reserve(index.objects.size());
  for (const auto& [name, object] : index.objects) {
    // One bad hash fails the whole step before any object is fetched.
    if (!is_sha1_hex(object.hash))
      return Error("unsafe asset hash '" + object.hash + "' for " + name, ErrorKind::BadPath);
    // Example: hash ab12… is stored at objects/ab/ab12… and fetched from <assets
    // endpoint>/ab/ab12….
    std::string prefix = object.hash.substr(0, 2);
    fs::path target = objects / prefix / object.hash;
    if (copy_dir) {
      TRY(fs::path to, safe_join(*copy_dir, name));
      copies.push_back({target, std::move(to)});
    }
    items.push_back(DownloadItem::make(state.endpoints.assets + "/" + prefix + "/" + object.hash, std::move(target),
                                       object.hash, object.size));
  }

  uint64_t concurrency = state.settings.copy().concurrent_downloads;
  TRY_STATUS(download_all(*state.http, concurrency, ProgressTarget{std::string(task), "Downloading assets"},
                          std::move(items)));

  // Existing targets are skipped, so a rerun only fills in the names that are still missing.
  for (const Copy& c : copies) {
    std::error_code ec;
    fs::file_status there = fs::status(c.to, ec);
    if (!ec && fs::exists(there)) continue;  // something is there already: never compared or replaced
    fs::create_directories(c.to.parent_path(), ec);
    if (ec) return os_error(ec);
    fs::copy_file(c.from, c.to, fs::copy_options::skip_existing, ec);
    if (ec) return os_error(ec);
  }

  out.game_assets = copy_dir ? *copy_dir : state.paths.assets;
  out.assets_index_name = ref.id;
  return out;
}

}  // namespace tolvane
