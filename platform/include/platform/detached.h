// Starting a program that outlives this one, such as the launcher an installer
// opens when it finishes. Stateless; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// Starts `program` by argument vector (never through a shell) in `working_dir`,
// in a session of its own, with its standard streams on the null device and
// none of this program's other descriptors. It is not waited for. An error
// when it could not be started (the program is missing, not executable, or the
// folder cannot be entered).
std::error_code start_detached(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& working_dir);

}  // namespace platform
