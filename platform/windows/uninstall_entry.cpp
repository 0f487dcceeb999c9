// The uninstall entry in the current user's registry hive, where Apps &
// Features lists it. Written without elevation: HKEY_CURRENT_USER only.
#include "platform/uninstall_entry.h"

#include <windows.h>

#include <optional>

#include "error_code.h"
#include "wide.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// A path as Apps & Features shows and runs it: with the system's own "\\"
// even where the user typed "/".
std::wstring shown_path(const fs::path& path) {
  return fs::path(path).make_preferred().native();
}

}  // namespace

std::string uninstall_string(const UninstallEntry& entry) {
  return "\"" + narrow(shown_path(entry.uninstaller)) + "\" " + entry.uninstall_switch;
}

fs::path uninstall_entry_file(const fs::path&, const std::string&) {
  return {};
}

namespace {

constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The entry's key below the root; nothing when `key` is not one key name (a
// backslash would reach another key, an empty one the root itself).
std::optional<std::wstring> entry_key(const std::string& key) {
  std::optional<std::wstring> name = widen_strict(key);
  if (!name || name->empty() || *name == L"." || *name == L".." ||
      name->find_first_of(L"\\/", 0) != std::wstring::npos ||
      name->find(L'\0') != std::wstring::npos) {
    return std::nullopt;
  }
  return kUninstallRoot + *name;
}

class Key {
 public:
  explicit Key(HKEY key) : key_(key) {}
  ~Key() { RegCloseKey(key_); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

// REG_SZ: UTF-16 with its size counting the terminating zero.
LSTATUS set_string(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS set_dword(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

}  // namespace

// Every value is written even after one fails (a later install rewrites them
// all); the first failure is the result.
std::error_code write_uninstall_entry(const UninstallEntry& entry, const fs::path&) {
  const std::optional<std::wstring> subkey = entry_key(entry.key);
  if (!subkey) return std::make_error_code(std::errc::invalid_argument);
  const std::optional<std::wstring> display_name = widen_strict(entry.display_name);
  const std::optional<std::wstring> display_version = widen_strict(entry.display_version);
  const std::optional<std::wstring> publisher = widen_strict(entry.publisher);
  const std::optional<std::wstring> uninstall_switch = widen_strict(entry.uninstall_switch);
  if (!display_name || !display_version || !publisher || !uninstall_switch) {
    return std::make_error_code(std::errc::illegal_byte_sequence);
  }
  // uninstall_string's text, built from the path itself: a name Windows
  // allows may have no UTF-8 spelling.
  const std::wstring command =
      L"\"" + shown_path(entry.uninstaller) + L"\" " + *uninstall_switch;
  for (const std::wstring* text : {&*display_name, &*display_version, &*publisher, &command}) {
    // A zero inside would end the value early for every reader.
    if (text->find(L'\0') != std::wstring::npos) {
      return std::make_error_code(std::errc::invalid_argument);
    }
  }

  HKEY raw = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, subkey->c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &raw, nullptr);
  if (rc != ERROR_SUCCESS) return windows_error(rc);
  Key key(raw);

  LSTATUS first = ERROR_SUCCESS;
  auto keep = [&first](LSTATUS status) {
    if (first == ERROR_SUCCESS) first = status;
  };
  keep(set_string(key.get(), L"DisplayName", *display_name));
  keep(set_string(key.get(), L"DisplayVersion", *display_version));
  keep(set_string(key.get(), L"Publisher", *publisher));
  keep(set_string(key.get(), L"InstallLocation", shown_path(entry.install_location)));
  keep(set_string(key.get(), L"DisplayIcon", shown_path(entry.display_icon)));
  keep(set_string(key.get(), L"UninstallString", command));
  keep(set_dword(key.get(), L"NoModify", entry.no_modify ? 1 : 0));
  keep(set_dword(key.get(), L"NoRepair", entry.no_repair ? 1 : 0));
  keep(set_dword(key.get(), L"EstimatedSize", entry.estimated_size_kib));
  return first == ERROR_SUCCESS ? std::error_code() : windows_error(first);
}

std::error_code remove_uninstall_entry(const std::string& key, const fs::path&) {
  const std::optional<std::wstring> subkey = entry_key(key);
  if (!subkey) return std::make_error_code(std::errc::invalid_argument);
  // The key with everything below it.
  const LSTATUS rc = RegDeleteTreeW(HKEY_CURRENT_USER, subkey->c_str());
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return {};
  return windows_error(rc);
}

}  // namespace platform
