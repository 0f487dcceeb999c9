/*
 * Copies every argv entry, program name first, into strings unchanged.
 */
#include "platform/arguments.h"

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
