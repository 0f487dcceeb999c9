// The user's folders from the shell, and the private folder made there.
#include "platform/paths.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform_test::TempFolder;

// The variable's value as a path, or an empty path when it is unset.
fs::path environment_folder(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? fs::path(value) : fs::path();
}

TEST(Paths, FoldersAreTheShellsRoamingAndLocalApplicationData) {
  // All three must be known; a missing one ends the test before the comparisons dereference it.
  const std::optional<fs::path> data = platform::user_data_dir();
  const std::optional<fs::path> config = platform::user_config_dir();
  const std::optional<fs::path> launcher = platform::launcher_data_dir();
  ASSERT_TRUE(data && config && launcher);
  // The profile's own variables name the same folders.
  EXPECT_TRUE(fs::equivalent(*data, environment_folder(L"APPDATA"))) << data->string();
  // fs::equivalent compares the folders on disk, so a different spelling of the same folder still
  // passes.
  EXPECT_TRUE(fs::equivalent(*config, environment_folder(L"LOCALAPPDATA"))) << config->string();
  // The launcher's folder is compared as path text: exactly the roaming folder plus one fixed
  // name.
  EXPECT_EQ(*launcher, *data / "TolvaneLauncher");
  EXPECT_TRUE(data->is_absolute());
}

// The SIDs the folder's DACL allows, sorted.
std::vector<std::wstring> allowed(const fs::path& folder) {
  std::vector<std::wstring> out;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  // If the security information can't be read, the list stays empty, which never equals the two
  // expected SIDs.
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return out;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    // Only allow entries are collected; deny entries and any other entry types are skipped.
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE)
      continue;
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(&ace->SidStart, &sid)) {
      out.push_back(sid);
      LocalFree(sid);
    }
  }
  LocalFree(descriptor);
  // Sorted so the comparison doesn't depend on the order of the entries in the DACL.
  std::sort(out.begin(), out.end());
  return out;
}

std::wstring current_user_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  // The first call, with no buffer, only reports the size the token's user needs.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  wchar_t* sid = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid);
  // Empty when the conversion failed.
  std::wstring out = sid ? sid : L"";
  LocalFree(sid);
  return out;
}

TEST(Paths, PrivateFolderAdmitsTheUserAndTheSystemOnly) {
  TempFolder temp;
  // Three levels below the temporary folder, one with a non-ASCII name and none existing yet, so
  // every missing parent must be made.
  const fs::path dir = temp / L"Tolvane \u00e9" / "deeper" / "private";
  // A false result means no error.
  ASSERT_FALSE(platform::create_private_dirs(dir));
  ASSERT_TRUE(fs::is_directory(dir));
  // Nothing inherited from the profile remains (its administrators, or
  // Everyone where Wine reads the rights from the Unix mode).
  std::vector<std::wstring> expected = {current_user_sid(), L"S-1-5-18"};
  // Sorted the same way as allowed() sorts its list, so the two compare equal.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(allowed(dir), expected);
  fs::create_directories(temp / "ordinary");
  EXPECT_NE(allowed(temp / "ordinary"), expected) << "the check tells the two apart";
}

TEST(Paths, ExistingFolderIsSuccessAndAFileInTheWayIsNot) {
  TempFolder temp;
  ASSERT_FALSE(platform::create_private_dirs(temp / "data"));
  // Calling again on a folder that already exists is still success.
  EXPECT_FALSE(platform::create_private_dirs(temp / "data")) << "made before";
  std::ofstream(temp / "file") << "x";
  // A file where the folder should be is reported as an error, as is any path below that file.
  EXPECT_TRUE(platform::create_private_dirs(temp / "file"));
  EXPECT_TRUE(platform::create_private_dirs(temp / "file" / "below"));
}

}  // namespace
