// Hands a folder or an address to the desktop's default application.
#pragma once

#include <string>

namespace platform {

struct OpenResult {
  bool ok = true;
  std::string error;  // why the opener could not be started or failed
};

// Blocks until the opener has handed the target over. The target is passed
// as one argument, never through a shell.
OpenResult open_with_default_app(const std::string& target);

}  // namespace platform
