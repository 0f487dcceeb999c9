#include "platform/game.h"

#include <windows.h>

namespace platform {
namespace {

using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);

// The processor of the machine itself, not the one this program was built
// for: an x64 build runs emulated on ARM64 Windows, where the game and its
// Java must be ARM64 ones. IsWow64Process2 (Windows 10 1709) says so; older
// systems run no emulation, so the native system information is the answer.
USHORT native_machine() {
  static const USHORT machine = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto query = reinterpret_cast<IsWow64Process2Fn>(reinterpret_cast<void*>(
        kernel ? GetProcAddress(kernel, "IsWow64Process2") : nullptr));
    USHORT process = 0, native = 0;
    if (query && query(GetCurrentProcess(), &process, &native) && native != 0) return native;
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
      case PROCESSOR_ARCHITECTURE_AMD64:
        return static_cast<USHORT>(IMAGE_FILE_MACHINE_AMD64);
      case PROCESSOR_ARCHITECTURE_INTEL:
        return static_cast<USHORT>(IMAGE_FILE_MACHINE_I386);
      case PROCESSOR_ARCHITECTURE_ARM64:
        return static_cast<USHORT>(IMAGE_FILE_MACHINE_ARM64);
      default:
        return static_cast<USHORT>(IMAGE_FILE_MACHINE_UNKNOWN);
    }
  }();
  return machine;
}

}  // namespace

const char* game_os_name() { return "windows"; }

const char* game_arch() {
  switch (native_machine()) {
    case IMAGE_FILE_MACHINE_AMD64:
      return "x86_64";
    case IMAGE_FILE_MACHINE_ARM64:
      return "arm64";
    case IMAGE_FILE_MACHINE_I386:
      return "x86";
    default:
      return "unknown";
  }
}

// Mojang publishes Windows runtimes for x64, 32-bit x86 and ARM64. Any other
// processor gets a key the index never holds, so the launch ends with "Mojang
// has no {} runtime for windows-unsupported" instead of fetching a runtime
// this machine cannot run.
const char* java_runtime_platform() {
  switch (native_machine()) {
    case IMAGE_FILE_MACHINE_AMD64:
      return "windows-x64";
    case IMAGE_FILE_MACHINE_ARM64:
      return "windows-arm64";
    case IMAGE_FILE_MACHINE_I386:
      return "windows-x86";
    default:
      return "windows-unsupported";
  }
}

char class_path_separator() { return ';'; }

const char* java_executable_name() { return "java.exe"; }

}  // namespace platform
