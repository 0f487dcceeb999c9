// What the installer-topic tests share: files as bytes, UTF-8 spellings of
// paths, the stand-in program (installer_helper.exe beside the test program)
// copied and started, registry values as stored, and waits for a condition,
// never for a time.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "wide.h"  // the platform layer's UTF-16 to UTF-8

namespace installer_test {

namespace fs = std::filesystem;

inline std::string utf8(const std::wstring& text) { return platform::narrow(text); }
inline std::string utf8(const fs::path& path) { return utf8(path.native()); }

inline std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The stand-in program, copied to `file` (its folders made).
inline void copyHelper(const fs::path& file) {
  fs::create_directories(file.parent_path());
  fs::copy_file(platform_test::program_folder() / "installer_helper.exe", file,
                fs::copy_options::overwrite_existing);
}

// A started program; ended and collected with the object unless it ended.
class Program {
 public:
  // Arguments are simple here (no quotes): each goes in quotes whole.
  Program(const fs::path& file, const std::vector<std::wstring>& args) {
    std::wstring line = L"\"" + file.native() + L"\"";
    for (const std::wstring& arg : args) line += L" \"" + arg + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
  }
  ~Program() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return process_ != nullptr; }
  // The exit code once it has ended by itself; -1 when it never started.
  long waitForExit() {
    if (!process_) return -1;
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

 private:
  HANDLE process_ = nullptr;
};

// The uninstall entries' key in the current user's hive, and a key below it.
inline const std::wstring kUninstallRoot =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline std::wstring uninstallKey(const std::string& name) {
  return kUninstallRoot + std::wstring(name.begin(), name.end());
}

inline bool registryKeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

struct RegistryValue {
  DWORD type = REG_NONE;
  std::wstring text;  // REG_SZ, without its terminating zero
  DWORD number = 0;   // REG_DWORD
  DWORD size = 0;     // the stored size in bytes
};

// A value under HKEY_CURRENT_USER as stored: its type, data and size.
inline std::optional<RegistryValue> readRegistryValue(const std::wstring& path,
                                                      const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  RegistryValue value;
  std::vector<BYTE> data;
  LSTATUS rc = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &value.size);
  if (rc == ERROR_SUCCESS) {
    data.resize(value.size);
    rc = RegQueryValueExW(key, name, nullptr, &value.type, data.data(), &value.size);
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  if (value.type == REG_SZ) {
    value.text.assign(reinterpret_cast<const wchar_t*>(data.data()), value.size / sizeof(wchar_t));
    if (!value.text.empty() && value.text.back() == L'\0') value.text.pop_back();
  } else if (value.type == REG_DWORD && value.size == sizeof(DWORD)) {
    std::memcpy(&value.number, data.data(), sizeof(DWORD));
  }
  return value;
}

// The names of a key's values, in the registry's own order.
inline std::vector<std::wstring> registryValueNames(const std::wstring& path) {
  std::vector<std::wstring> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return names;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}

// Polls the condition until it holds or the limit passes; true when it held.
// The limit only ends a test that would otherwise hang.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(90)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(20);
  }
}

}  // namespace installer_test
