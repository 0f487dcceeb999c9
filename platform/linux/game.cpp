#include "platform/game.h"

namespace platform {

const char* game_os_name() { return "linux"; }

const char* game_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "x86";
#else
  return "unknown";
#endif
}

// Mojang publishes Linux runtimes for x86-64 ("linux") and 32-bit x86
// ("linux-i386") only. Any other processor gets a key the index never holds,
// so the launch ends with "Mojang has no {} runtime for linux-unsupported"
// instead of fetching a runtime this machine cannot run.
const char* java_runtime_platform() {
#if defined(__x86_64__)
  return "linux";
#elif defined(__i386__)
  return "linux-i386";
#else
  return "linux-unsupported";
#endif
}

char class_path_separator() { return ':'; }

const char* java_executable_name() { return "java"; }

}  // namespace platform
