// The uninstaller's removal of itself. Windows keeps a running program's file,
// so a hidden command interpreter waits about two seconds (three echo
// requests to the loopback address, one second apart), by when this program
// has ended, then deletes the file and removes its folder if that is empty.
#include "platform/self_removal.h"

#include <windows.h>

#include <optional>
#include <string>

namespace platform {

namespace fs = std::filesystem;

namespace {

// A text that a call writes into a buffer of the caller's size and that may
// be longer than any fixed buffer: the buffer grows until the text fits.
// `call` returns the count written, 0 on failure, or at least the buffer's
// size when the text did not fit. The first buffer holds most paths.
template <typename Call>
std::wstring grown(Call call) {
  std::wstring buffer(128, L'\0');
  // 32,767 characters is the longest path the system knows; past twice that
  // something is wrong.
  while (buffer.size() <= 65536) {
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return buffer.substr(0, n);
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

// GetSystemDirectoryW and its like return the size needed (with the zero)
// when the buffer is short, the count without it when it fits.
std::wstring system_folder() {
  return grown([](wchar_t* data, DWORD size) { return GetSystemDirectoryW(data, size); });
}

std::wstring windows_folder() {
  return grown([](wchar_t* data, DWORD size) { return GetSystemWindowsDirectoryW(data, size); });
}

struct FileIdentity {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file's volume and index, which name it whatever path leads there. With
// `own_entry` a link is itself, not what it points to.
std::optional<FileIdentity> identity(const fs::path& file, bool own_entry) {
  HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, own_entry ? FILE_FLAG_OPEN_REPARSE_POINT : 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool got = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!got || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The interpreter's command is fixed text; the paths reach it only through
// its environment. Windows' cmd expands "%NAME%" once, so whatever a folder's
// name holds ("%", "&", "^", parentheses) stays part of a quoted path and no
// name can become a command. Wine's cmd expands the value it put in again, so
// the block holds as little as a name could call on: each variable of ours
// has a "?" in its name, which no path can hold, and besides them only
// SystemRoot, which ping needs (Wine adds a few of the system's own).
// /d skips the user's AutoRun commands, /v:off the second expansion that "!"
// would start. The outer quotes are the pair cmd strips from a /c command
// that starts with a quote. When the file outlived the first delete (a slow
// exit, a loaded machine), a second one follows ten seconds later.
constexpr wchar_t kCommand[] =
    L"\"\"%TOLVANE?PING%\" -n 3 127.0.0.1 >nul & del /f /q \"%TOLVANE?FILE%\" & "
    L"(if exist \"%TOLVANE?FILE%\" (\"%TOLVANE?PING%\" -n 11 127.0.0.1 >nul & "
    L"del /f /q \"%TOLVANE?FILE%\")) & "
    L"rmdir /q \"%TOLVANE?DIR%\"\"";

// The environment block: "NAME=value" entries, each ended by a zero, sorted
// by name without regard to case as the system keeps them, and one more zero.
std::wstring environment_block(const std::wstring& windows, const std::wstring& ping,
                               const fs::path& file) {
  std::wstring block;
  for (const std::wstring& entry : {L"SystemRoot=" + windows,
                                    L"TOLVANE?DIR=" + file.parent_path().native(),
                                    L"TOLVANE?FILE=" + file.native(), L"TOLVANE?PING=" + ping}) {
    block += entry;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

}  // namespace

fs::path own_program_file() {
  // GetModuleFileNameW cuts the path at the buffer's size and returns that
  // size; only a count below it is the whole path.
  std::wstring path =
      grown([](wchar_t* data, DWORD size) { return GetModuleFileNameW(nullptr, data, size); });
  return fs::path(std::move(path));
}

void remove_self_after_exit(const fs::path& file) {
  const fs::path own = own_program_file();
  if (own.empty() || !file.is_absolute()) return;
  const std::optional<FileIdentity> running = identity(own, false);
  const std::optional<FileIdentity> named = identity(file, true);
  if (!running || !named || *running != *named) return;

  const std::wstring system = system_folder();
  const std::wstring windows = windows_folder();
  if (system.empty() || windows.empty()) return;
  // The interpreter and the wait by their full paths in the system folder,
  // never looked up along PATH or in the current folder.
  const std::wstring cmd = system + L"\\cmd.exe";
  std::wstring environment =
      environment_block(windows, system + L"\\PING.EXE", fs::path(file).make_preferred());
  std::wstring line = L"\"" + cmd + L"\" /d /v:off /c " + kCommand;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No inherited handles; a console of its own that is never shown; started
  // in the system folder, since a process's current folder cannot be removed.
  if (CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE,
                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                     system.c_str(), &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace platform
