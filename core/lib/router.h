// The command router: each command text becomes exactly one "response"
// event. The command task parses the text and runs the handler for its name;
// commands that wait on the network or a process run on the blocking pool.
#pragma once

#include <cstdint>
#include <string>

#include "ctx/state.h"

namespace tolvane {

// Runs one command to its reply. Started by core_send; never awaited.
void run_command_task(StatePtr state, uint64_t id, std::string text);

// The reply data of one command, or its error chain.
Result<Json> handle_command(CoreState& state, const std::string& name, const Json& args);

}  // namespace tolvane
