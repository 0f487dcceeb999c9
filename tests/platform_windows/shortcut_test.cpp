// Shell links read back through the shell's own link object: target, working
// folder, description and flags, for folder names that a path text would
// treat as environment variables; written whole over an older link.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include "installer_support.h"
#include "platform/shortcut.h"

namespace {

namespace fs = std::filesystem;
using installer_test::readBytes;
using installer_test::utf8;
using installer_test::writeBytes;
using platform_test::TempFolder;

// Holds what readLink could read. loaded is false when the link object could not be created or the
// file could not be loaded, and the text fields then stay empty.
struct LinkFields {
  bool loaded = false;
  std::string target, working_dir, description;
  DWORD flags = 0;
};

// Loads the link as the shell does and reads its fields.
LinkFields readLink(const fs::path& file) {
  LinkFields fields;
  // CoCreateInstance needs COM. S_FALSE (already initialised on this thread) also counts as
  // success and must be balanced, while a failure such as a different apartment mode must not be.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  // The shell's own link object is created in-process, so the file is parsed the way the shell
  // parses it.
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* persist = nullptr;
    IShellLinkDataList* data = nullptr;
    // Either QueryInterface call may leave its pointer null, and both pointers are checked before
    // use and release.
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    link->QueryInterface(IID_IShellLinkDataList, reinterpret_cast<void**>(&data));
    // Load opens the file read-only; fields stay empty unless it succeeds.
    if (persist && SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
      fields.loaded = true;
      wchar_t text[INFOTIPSIZE];
      // SLGP_RAWPATH returns the target as stored, without expanding environment strings, so a
      // stored "%TEMP%" would show as written. INFOTIPSIZE is the buffer length in characters for
      // all three reads.
      if (SUCCEEDED(link->GetPath(text, INFOTIPSIZE, nullptr, SLGP_RAWPATH))) fields.target = utf8(std::wstring(text));
      if (SUCCEEDED(link->GetWorkingDirectory(text, INFOTIPSIZE))) fields.working_dir = utf8(std::wstring(text));
      if (SUCCEEDED(link->GetDescription(text, INFOTIPSIZE))) fields.description = utf8(std::wstring(text));
      // Flags are read only if the data-list interface was obtained; otherwise they stay 0.
      if (data) data->GetFlags(&fields.flags);
    }
    // Interfaces are released in reverse order of acquisition, and COM is closed only if this call
    // opened it.
    if (data) data->Release();
    if (persist) persist->Release();
    link->Release();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return fields;
}

TEST(Shortcut, FileNameEndsInLnk) {
  EXPECT_EQ(platform::shortcut_file(L"C:\\Menu", "Tolvane Launcher"),
            fs::path(L"C:\\Menu\\Tolvane Launcher.lnk"));
  // The name is given as UTF-8, and its bytes C3 A9 must become the single wide é in the file
  // name.
  EXPECT_EQ(platform::shortcut_file(L"C:\\Menu", "T\xc3\xa9st"), fs::path(L"C:\\Menu\\T\u00e9st.lnk"));
}

TEST(Shortcut, FieldsReadBack) {
  const struct {
    const char* name;
    const wchar_t* folder;
  } rows[] = {
      {"plain", L"Tolvane"},
      // Wine's ID lists keep a name only as the ANSI code page spells it, so
      // the letters stay within Latin-1 here.
      {"spaces and letters beyond ASCII", L"Spiele f\u00fcr \u00c5sa \u00e9t\u00e9"},
      // As a path text "%TEMP%" would be stored to expand at every start.
      {"environment lookalike", L"%TEMP% %USERPROFILE%"},
      {"shell characters", L"a & b ^ (c) !d!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder temp;
    const fs::path folder = temp / row.folder;
    const fs::path target = folder / L"TolvaneLauncher.exe";
    writeBytes(target, "MZ");
    // shortcut_file only builds the path. The Menu folder is created because write_shortcut fails
    // in a folder that does not exist, as the last check of FailureKeepsTheOlderLink shows.
    const fs::path file = platform::shortcut_file(temp / L"Menu", "Tolvane Launcher");
    fs::create_directories(file.parent_path());

    const platform::Shortcut shortcut{target, folder, "Tolvane Launcher", "Tolvane Launcher", {"Game"}};
    ASSERT_FALSE(platform::write_shortcut(file, shortcut));
    const LinkFields fields = readLink(file);
    ASSERT_TRUE(fields.loaded);
    // Target and working folder must read back exactly, with no part of a folder name such as
    // "%TEMP%" turned into a variable.
    EXPECT_EQ(fields.target, utf8(target));
    EXPECT_EQ(fields.working_dir, utf8(folder));
    EXPECT_EQ(fields.description, "Tolvane Launcher");
    EXPECT_EQ(fields.flags & SLDF_HAS_EXP_SZ, 0u) << "no part of the target is expanded later";
    // After a successful write, no .tmp file may remain beside the link.
    EXPECT_FALSE(fs::exists(fs::path(file.native() + L".tmp"))) << "the partial file was moved";
  }
}

TEST(Shortcut, ReplacesAnOlderLink) {
  TempFolder temp;
  const fs::path file = temp / L"Tolvane Launcher.lnk";
  writeBytes(temp / L"old\\TolvaneLauncher.exe", "MZ");
  writeBytes(temp / L"new\\TolvaneLauncher.exe", "MZ");
  // The first link points into old, so every field read later must come from the second write.
  ASSERT_FALSE(platform::write_shortcut(
      file, {temp / L"old\\TolvaneLauncher.exe", temp / L"old", "Tolvane Launcher", "old", {}}));
  // Given with "/" as a user may type a folder; stored with the shell's "\\".
  ASSERT_FALSE(platform::write_shortcut(
      file, {temp / L"new/TolvaneLauncher.exe", temp / L"new/", "Tolvane Launcher", "new", {}}));
  const LinkFields fields = readLink(file);
  // The forward slashes of the second write read back as backslashes, and the working folder keeps
  // its trailing separator.
  EXPECT_EQ(fields.target, utf8(temp / L"new\\TolvaneLauncher.exe"));
  EXPECT_EQ(fields.working_dir, utf8(temp / L"new\\"));
  EXPECT_EQ(fields.description, "new");
}

TEST(Shortcut, FailureKeepsTheOlderLink) {
  TempFolder temp;
  const fs::path file = temp / L"Tolvane Launcher.lnk";
  writeBytes(temp / L"TolvaneLauncher.exe", "MZ");
  ASSERT_FALSE(platform::write_shortcut(
      file, {temp / L"TolvaneLauncher.exe", temp.path(), "Tolvane Launcher", "kept", {}}));
  // The bytes of the good link, compared after each failed write.
  const std::string before = readBytes(file);

  const struct {
    const char* name;
    fs::path target;
  } rows[] = {
      {"missing target", temp / L"gone.exe"},
      {"relative target", L"TolvaneLauncher.exe"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // EXPECT_TRUE because a set error_code means failure. A target that does not exist or is not
    // absolute is refused, the older link keeps every byte, and no .tmp is left.
    EXPECT_TRUE(platform::write_shortcut(file, {row.target, temp.path(), "Tolvane Launcher", "x", {}}));
    EXPECT_EQ(readBytes(file), before);
    EXPECT_FALSE(fs::exists(fs::path(file.native() + L".tmp")));
  }
  // Writing a link into a folder that does not exist also fails.
  EXPECT_TRUE(platform::write_shortcut(
      temp / L"no such folder/Tolvane Launcher.lnk",
      {temp / L"TolvaneLauncher.exe", temp.path(), "Tolvane Launcher", "x", {}}));
}

}  // namespace
