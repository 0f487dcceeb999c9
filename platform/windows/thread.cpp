// SetThreadDescription arrived with Windows 10 1607 and is missing from
// older systems and some Wine versions, so it is looked up when first used;
// without it threads simply stay unnamed.
#include "platform/thread.h"

#include <windows.h>

#include "wide.h"

namespace platform {
namespace {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFn set_thread_description() {
  static const SetThreadDescriptionFn fn = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
    return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(found));
  }();
  return fn;
}

}  // namespace

void set_current_thread_name(const char* name) {
  if (SetThreadDescriptionFn fn = set_thread_description())
    fn(GetCurrentThread(), widen(name).c_str());
}

}  // namespace platform
