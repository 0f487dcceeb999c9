// Program files on Windows: a running program's file is held by the system
// against writing and removal (a sharing violation), so no check of our own
// is needed before either.
#include "platform/program_file.h"

#include <windows.h>

#include <algorithm>

#include "error_code.h"

namespace platform {

namespace {

class File {
 public:
  explicit File(HANDLE handle) : handle_(handle) {}
  ~File() { close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // CloseHandle's own result, once.
  std::error_code close() {
    if (!valid()) return {};
    const bool closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? std::error_code() : last_windows_error();
  }

 private:
  HANDLE handle_;
};

std::error_code write_all(HANDLE file, const std::byte* data, size_t size) {
  while (size > 0) {
    // WriteFile counts in 32 bits; 1 GiB per call stays well inside.
    const DWORD part = static_cast<DWORD>(std::min<size_t>(size, size_t{1} << 30));
    DWORD written = 0;
    if (!WriteFile(file, data, part, &written, nullptr)) return last_windows_error();
    if (written == 0) return windows_error(ERROR_WRITE_FAULT);
    data += written;
    size -= written;
  }
  return {};
}

}  // namespace

std::string program_file_name(std::string_view base) {
  return std::string(base) + ".exe";
}

std::error_code write_program_file(const std::filesystem::path& file,
                                   std::span<const std::byte> bytes, size_t chunk,
                                   const std::function<void(size_t written)>& after_chunk) {
  // No sharing while it is written: nobody starts a half-written program.
  // CREATE_ALWAYS truncates an existing file; a running program's file
  // refuses with a sharing violation.
  File out(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.valid()) return last_windows_error();
  std::error_code error;
  size_t written = 0;
  chunk = std::max<size_t>(chunk, 1);
  while (written < bytes.size()) {
    const size_t n = std::min(chunk, bytes.size() - written);
    error = write_all(out.get(), bytes.data() + written, n);
    if (error) break;
    written += n;
    if (after_chunk) after_chunk(written);
  }
  // Windows has no execute bit to set: any file named .exe starts.
  std::error_code closed = out.close();
  return error ? error : closed;
}

bool program_busy(const std::error_code& error) {
  if (error.category() != windows_category() && error.category() != std::system_category()) {
    return false;
  }
  return error.value() == ERROR_SHARING_VIOLATION || error.value() == ERROR_USER_MAPPED_FILE;
}

std::error_code remove_program_file(const std::filesystem::path& file) {
  // Windows refuses to remove a running program's file, but says so with an
  // access denial that a read-only file gives as well; asking to open it for
  // writing first tells the two apart (a sharing violation). The open writes
  // nothing and changes nothing.
  File probe(CreateFileW(file.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!probe.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_USER_MAPPED_FILE) {
      return windows_error(error);
    }
  }
  probe.close();
  if (!DeleteFileW(file.c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return windows_error(error);
  }
  return {};
}

}  // namespace platform
