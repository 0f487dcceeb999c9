// A program's command-line arguments. Stateless; any thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments main() was given, in UTF-8, the program's own name first.
// This system hands them over as bytes and they are taken as they are; on
// Windows they are read from the UTF-16 command line, so no argument passes
// through the ANSI code page.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace platform
