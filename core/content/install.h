// Installing a Modrinth project into an instance's content folder, with the
// projects a mod requires, depth first. Blocks on the network; runs inside
// a command or a launch and holds the folder's lock for its whole run.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "ctx/state.h"

namespace tolvane {

// The lock of one content folder, shared by every caller that writes it.
std::shared_ptr<std::mutex> content_folder_lock(CoreState& state, std::string_view id, std::string_view kind);

// {"installed": [titles]}: the requested project first, then each required
// dependency installed, in installation order.
Result<Json> install_project(CoreState& state, std::string_view id, std::string_view kind,
                             std::string_view project_id);

}  // namespace tolvane
