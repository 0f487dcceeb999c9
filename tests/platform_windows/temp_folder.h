// A fresh folder for one test under the user's temporary folder, with a
// space and non-ASCII letters in its name so that every path a test builds
// from it crosses the UTF-8 to UTF-16 edge; removed with everything inside.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace platform_test {

class TempFolder {
 public:
  TempFolder() {
    static unsigned serial = 0;
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    path_ = std::filesystem::path(base) /
            (L"tolvane test \u00fc\u00df " + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++serial));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& below) const { return path_ / below; }

 private:
  std::filesystem::path path_;
};

// The folder of the running test program, where its helper programs are built.
inline std::filesystem::path program_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform_test
