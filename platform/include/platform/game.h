// Facts about this machine as the game's published metadata names them.
#pragma once

#include <string>

namespace platform {

// The operating-system name used in version rules and natives maps:
// "windows", "linux" or "osx".
const char* game_os_name();
// The processor architecture as rules name it: "x86", "x86_64", "arm64".
const char* game_arch();
// The key of this platform in Mojang's Java runtime index ("windows-x64",
// "linux", ...); on a processor Mojang builds no runtime for, a key the
// index does not hold, never another machine's.
const char* java_runtime_platform();
// Separator between class-path entries.
char class_path_separator();
// File name of the Java executable inside a runtime's bin folder.
const char* java_executable_name();

}  // namespace platform
