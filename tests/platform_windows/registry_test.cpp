// The uninstall entry in the current user's registry hive, read back with the
// registry's own calls: every value's name, type, data and stored size, and
// removal of the key with what lies below it. Each test
// uses a key of its own, so the install tests' entry is never touched.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "installer_support.h"
#include "platform/uninstall_entry.h"

namespace {

namespace fs = std::filesystem;
using installer_test::utf8;

// A key name no other test uses, removed at the end whatever happened.
class EntryKey {
 public:
  // The process id in the name keeps concurrent test processes from sharing a key. Any tree left
  // under the same name by an earlier run is deleted first.
  explicit EntryKey(const std::string& purpose)
      : name_("TolvaneTest-" + purpose + "-" + std::to_string(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, path().c_str());
  }
  // RegDeleteTreeW removes the key with its subkeys and values. Its result is ignored, so a key
  // that is already gone causes no trouble.
  ~EntryKey() { RegDeleteTreeW(HKEY_CURRENT_USER, path().c_str()); }
  const std::string& name() const { return name_; }
  std::wstring path() const { return installer_test::uninstallKey(name_); }
  bool exists() const { return installer_test::registryKeyExists(path()); }

 private:
  std::string name_;
};

std::optional<installer_test::RegistryValue> readValue(const EntryKey& key, const wchar_t* name) {
  return installer_test::readRegistryValue(key.path(), name);
}

std::vector<std::wstring> valueNames(const EntryKey& key) {
  return installer_test::registryValueNames(key.path());
}

// Builds an entry whose nine registry values are the ones expected below: texts from the fields,
// paths from folder, and the size in KiB as EstimatedSize.
platform::UninstallEntry entryFor(const EntryKey& key, const fs::path& folder) {
  platform::UninstallEntry entry;
  entry.key = key.name();
  entry.title = "Uninstall Tolvane";
  entry.display_name = "Tolvane Launcher";
  entry.display_version = "4.0.0";
  entry.publisher = "Tolvane";
  entry.install_location = folder;
  entry.display_icon = folder / "TolvaneLauncher.exe";
  entry.uninstaller = folder / "uninstall.exe";
  entry.uninstall_switch = "/uninstall";
  entry.estimated_size_kib = 8626;
  return entry;
}

TEST(UninstallEntry, NineValuesReadBack) {
  // Folder names that would change meaning if a value were expanded or split.
  const struct {
    const char* name;
    const wchar_t* folder;  // as given
    const wchar_t* stored;  // as the values hold it
  } rows[] = {
      {"plain", L"C:\\Users\\Alex\\AppData\\Local\\Programs\\Tolvane",
       L"C:\\Users\\Alex\\AppData\\Local\\Programs\\Tolvane"},
      {"spaces and letters beyond ASCII", L"D:\\Spiele f\u00fcr \u00c5sa\\\u30c6\u30b9\u30c8",
       L"D:\\Spiele f\u00fcr \u00c5sa\\\u30c6\u30b9\u30c8"},
      {"environment lookalike and shell characters", L"C:\\Games\\%PATH% & ^ (x) !y!",
       L"C:\\Games\\%PATH% & ^ (x) !y!"},
      {"typed with forward slashes", L"C:/Games/Tolvane", L"C:\\Games\\Tolvane"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh key for each row: it is cleared before the write and deleted at the end of the
    // iteration.
    EntryKey key("values");
    const fs::path folder(row.folder);
    ASSERT_FALSE(platform::write_uninstall_entry(entryFor(key, folder), {}));

    // stored differs from folder only in the slash row, where each '/' becomes '\'.
    const std::wstring f = row.stored;
    const struct {
      const wchar_t* name;
      DWORD type;
      std::wstring text;
      DWORD number;
    } expected[] = {
        {L"DisplayName", REG_SZ, L"Tolvane Launcher", 0},
        {L"DisplayVersion", REG_SZ, L"4.0.0", 0},
        {L"Publisher", REG_SZ, L"Tolvane", 0},
        {L"InstallLocation", REG_SZ, f, 0},
        {L"DisplayIcon", REG_SZ, f + L"\\TolvaneLauncher.exe", 0},
        {L"UninstallString", REG_SZ, L"\"" + f + L"\\uninstall.exe\" /uninstall", 0},
        {L"NoModify", REG_DWORD, L"", 1},
        {L"NoRepair", REG_DWORD, L"", 1},
        {L"EstimatedSize", REG_DWORD, L"", 8626},
    };
    std::vector<std::wstring> names;
    for (const auto& want : expected) {
      SCOPED_TRACE(utf8(std::wstring(want.name)));
      names.emplace_back(want.name);
      const auto got = readValue(key, want.name);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->type, want.type);
      if (want.type == REG_SZ) {
        EXPECT_EQ(utf8(got->text), utf8(want.text));
        // The size of a REG_SZ value is in bytes and includes the terminating zero: "4.0.0" has 5
        // characters, so (5 + 1) * 2 = 12 bytes.
        EXPECT_EQ(got->size, (want.text.size() + 1) * sizeof(wchar_t)) << "counts the zero";
      } else {
        // The DWORD values are 1 for NoModify and NoRepair and 8626 for EstimatedSize, each stored
        // in 4 bytes.
        EXPECT_EQ(got->number, want.number);
        EXPECT_EQ(got->size, sizeof(DWORD));
      }
    }
    // The registry lists values in an order of its own (Wine's sorts them).
    std::vector<std::wstring> listed = valueNames(key);
    // Sorting both lists makes the check independent of listing order while still catching any
    // extra or missing value.
    std::sort(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listed, names) << "these nine and no others";
  }
}

TEST(UninstallEntry, RewritingReplacesEveryValue) {
  EntryKey key("rewrite");
  platform::UninstallEntry entry = entryFor(key, L"C:\\Old");
  ASSERT_FALSE(platform::write_uninstall_entry(entry, {}));
  // The second write uses the same key with a new folder and size, and every value built from them
  // must change.
  entry = entryFor(key, L"C:\\New Place");
  entry.estimated_size_kib = 200;
  ASSERT_FALSE(platform::write_uninstall_entry(entry, {}));
  EXPECT_EQ(utf8(readValue(key, L"InstallLocation")->text), "C:\\New Place");
  EXPECT_EQ(utf8(readValue(key, L"UninstallString")->text),
            "\"C:\\New Place\\uninstall.exe\" /uninstall");
  EXPECT_EQ(readValue(key, L"EstimatedSize")->number, 200u);
  // Still nine values, so the rewrite left no stale value beside the new ones.
  EXPECT_EQ(valueNames(key).size(), 9u);
}

TEST(UninstallEntry, RemovalTakesTheKeyWithEverythingBelow) {
  EntryKey key("remove");
  ASSERT_FALSE(platform::write_uninstall_entry(entryFor(key, L"C:\\T"), {}));
  HKEY below = nullptr;
  // This subkey is created outside the entry, so removal must delete a whole tree rather than an
  // empty key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key.path() + L"\\Below").c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &below, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(below);

  // A false result means the removal succeeded.
  EXPECT_FALSE(platform::remove_uninstall_entry(key.name(), {}));
  EXPECT_FALSE(key.exists());
  EXPECT_FALSE(platform::remove_uninstall_entry(key.name(), {})) << "a missing entry is no failure";
}

TEST(UninstallEntry, RefusesAKeyThatIsNotOneName) {
  // A neighbour that a key reaching outside its own name would hit.
  EntryKey neighbour("neighbour");
  ASSERT_FALSE(platform::write_uninstall_entry(entryFor(neighbour, L"C:\\T"), {}));
  // The names are empty, dot names, a path climbing to the neighbour, separators of both kinds, an
  // embedded zero byte, and bytes that are not valid UTF-8. Both write and remove must refuse each
  // one with invalid_argument.
  const std::string keys[] = {"", ".", "..", "..\\" + neighbour.name(), "a\\b", "a/b",
                              std::string("a\0b", 3), "\xff\xfe"};
  for (const std::string& name : keys) {
    SCOPED_TRACE(name);
    // Starts from a complete, valid entry so that only the key name can cause the refusal.
    platform::UninstallEntry entry = entryFor(neighbour, L"C:\\T");
    entry.key = name;
    EXPECT_EQ(platform::write_uninstall_entry(entry, {}), std::errc::invalid_argument);
    EXPECT_EQ(platform::remove_uninstall_entry(name, {}), std::errc::invalid_argument);
  }
  // The neighbour still has all nine values, so no refused name reached it.
  EXPECT_TRUE(neighbour.exists());
  EXPECT_EQ(valueNames(neighbour).size(), 9u);
}

TEST(UninstallEntry, UninstallStringQuotesThePath) {
  platform::UninstallEntry entry;
  entry.uninstaller = fs::path(L"C:\\Program Files \u00e9\\uninstall.exe");
  entry.uninstall_switch = "/uninstall";
  // The path is quoted because it holds spaces, and the result is UTF-8, so é appears as the bytes
  // C3 A9.
  EXPECT_EQ(platform::uninstall_string(entry),
            "\"C:\\Program Files \xc3\xa9\\uninstall.exe\" /uninstall");
  // On this platform the entry is held in the registry, so no entry file path is returned.
  EXPECT_TRUE(platform::uninstall_entry_file(L"C:\\Menu", "TolvaneLauncher").empty())
      << "the registry holds it, no file";
}

}  // namespace
