#include "platform/game.h"

namespace platform {

const char* game_os_name() { return "windows"; }

// The launcher is an x64 program, and every Windows machine that runs it runs
// x64 code: natively, or emulated on ARM64, where an x64 Java runs the same
// way. So the game's rules and the Java runtime are always the x64 ones.
// Mojang's index has no "jre-legacy" (game 1.8-1.16) for "windows-arm64",
// so naming the machine's own processor would leave those versions unable
// to start there.
const char* game_arch() { return "x86_64"; }

const char* java_runtime_platform() { return "windows-x64"; }

char class_path_separator() { return ';'; }

const char* java_executable_name() { return "java.exe"; }

}  // namespace platform
