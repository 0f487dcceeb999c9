// The Fabric mod loader: its loader list and launch profiles from the Fabric
// meta service, and the merge of a profile over its game version. Runs
// inside command and launch tasks; keeps no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ctx/state.h"
#include "manifest/version.h"

namespace tolvane {

// The service's loaders for a game version, in its order; never cached.
Result<std::vector<FabricLoader>> fabric_loaders(CoreState& state, std::string_view game_version);

// The profile "fabric-loader-{loader}-{game}", cached in versions/ once fetched.
Result<VersionJson> fabric_profile(CoreState& state, std::string_view game_version, std::string_view loader_version);

// The version an instance is launched with: its game version, with the Fabric
// profile merged over it when the loader is exactly "fabric" (the instance's
// loader version, or the first stable one the service lists, or its first).
Result<VersionJson> resolve_version(CoreState& state, std::string_view game_version, std::string_view loader,
                                    std::string_view loader_version);

// The child (profile) over the parent (game version).
VersionJson merge_version(VersionJson child, VersionJson parent);

// group:artifact[:classifier] of a Maven name; the name itself below three parts.
std::string library_key(std::string_view name);

}  // namespace tolvane
