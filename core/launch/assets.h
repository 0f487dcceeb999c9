// The asset step of a launch: a version's asset index and its objects in
// assets/, and the named copies that old indexes ask for. Runs inside the
// launch task and blocks until the downloads end.
#pragma once

#include <string>
#include <string_view>

#include "ctx/state.h"
#include "manifest/version.h"

namespace tolvane {

// What the game's command line needs: ${assets_root}, ${game_assets} and
// ${assets_index_name}.
struct AssetPaths {
  fs::path assets_root;
  fs::path game_assets;
  std::string assets_index_name;
};

// Fetches the index (alone, no progress), then the objects with progress
// (task, "Downloading assets"), then makes the copies: into
// <game_dir>/resources for "map_to_resources", else into
// assets/virtual/<index id> for "virtual". Every name and hash from the
// index is checked before anything becomes a path.
Result<AssetPaths> download_assets(CoreState& state, const VersionJson& version, const fs::path& game_dir,
                                   std::string_view task);

}  // namespace tolvane
