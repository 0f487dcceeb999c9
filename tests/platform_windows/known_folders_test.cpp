// The shell's known folders for the current user, checked against the
// variables Windows sets for the same folders at log-on.
#include <windows.h>

#include <gtest/gtest.h>

#include "installer_support.h"
#include "platform/known_folders.h"

namespace {

namespace fs = std::filesystem;
using installer_test::utf8;
using platform::KnownFolder;

fs::path variable(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD n = GetEnvironmentVariableW(name, value, 32768);
  return n > 0 && n < 32768 ? fs::path(std::wstring(value, n)) : fs::path();
}

TEST(KnownFolders, TheUsersOwnFolders) {
  const struct {
    const char* name;
    KnownFolder folder;
    fs::path expected;  // empty: only that it exists
  } rows[] = {
      {"home", KnownFolder::Home, variable(L"USERPROFILE")},
      {"local data", KnownFolder::LocalData, variable(L"LOCALAPPDATA")},
      {"menu", KnownFolder::Menu,
       variable(L"APPDATA") / L"Microsoft\\Windows\\Start Menu\\Programs"},
      {"desktop", KnownFolder::Desktop, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path found = platform::known_folder(row.folder);
    EXPECT_TRUE(found.is_absolute()) << utf8(found);
    EXPECT_TRUE(fs::is_directory(found)) << utf8(found);
    if (!row.expected.empty()) {
      EXPECT_EQ(utf8(found), utf8(row.expected));
    }
  }
}

}  // namespace
