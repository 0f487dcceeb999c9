// The launch of one instance, from its record to a running game: session,
// companion mod, version, game files, assets, Java, natives, command line,
// process. Runs inside the "launch" command on the blocking pool.
#pragma once

#include <string_view>

#include "ctx/state.h"

namespace tolvane {

// {"pid": number or null}. Progress goes out with the instance id as task.
Result<Json> launch_instance(CoreState& state, std::string_view id);

}  // namespace tolvane
