// The Java step of a launch: the user's own Java, or Mojang's runtime for the
// version's component kept in runtimes/<component> and fetched on first use.
// Runs inside the launch task and blocks until its requests and downloads end.
#pragma once

#include <string_view>

#include "ctx/state.h"
#include "manifest/version.h"

namespace tolvane {

// Written into a runtime folder only after every file of its manifest is in
// place; a folder with this file and the executable is never looked at again.
inline constexpr std::string_view kRuntimeMarkerName = ".tolvane-complete-v2";
// The component of versions that name none.
inline constexpr std::string_view kDefaultJavaComponent = "jre-legacy";

// The Java executable to start. A non-blank settings.java_path is returned
// trimmed when something exists there ("Custom Java not found: {}" otherwise),
// without progress. Else runtimes/<component>/bin/<java>, fetched from the
// runtime index at state.endpoints.java_runtime_index when the folder is not
// complete, with progress events for `task`: "Preparing Java", then "Fetching
// Java runtime list" and "Downloading Java runtime" when fetching.
Result<fs::path> prepare_java(CoreState& state, const Settings& settings,
                              const VersionJson& version, std::string_view task);

}  // namespace tolvane
