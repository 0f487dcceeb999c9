// Thread names as debuggers read them back.
#include "platform/thread.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

TEST(Thread, NameIsTheThreadsDescription) {
  // GetThreadDescription is looked up at run time instead of linked, so the test still starts
  // where kernel32 lacks it; a null pointer leads to the skip below.
  auto get = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  std::wstring name;
  std::thread worker([&] {
    platform::set_current_thread_name("tolvane-downloads");  // longer than Linux keeps
    PWSTR description = nullptr;
    // Read inside the worker, because GetCurrentThread stands for the calling thread.
    if (get && SUCCEEDED(get(GetCurrentThread(), &description)) && description) name = description;
    LocalFree(description);
  });
  worker.join();
  if (!get) GTEST_SKIP() << "this system has no thread descriptions; naming did nothing";
  EXPECT_EQ(name, L"tolvane-downloads");
}

}  // namespace
