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

const char* java_runtime_platform() {
#if defined(__i386__)
  return "linux-i386";
#else
  return "linux";
#endif
}

char class_path_separator() { return ':'; }

const char* java_executable_name() { return "java"; }

}  // namespace platform
