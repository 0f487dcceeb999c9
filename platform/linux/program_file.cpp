#include "platform/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

std::error_code last_error() {
  return {errno, std::system_category()};
}

std::error_code write_all(int fd, const std::byte* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

std::string program_file_name(std::string_view base) {
  return std::string(base);
}

std::error_code write_program_file(const std::filesystem::path& file,
                                   std::span<const std::byte> bytes, size_t chunk,
                                   const std::function<void(size_t written)>& after_chunk) {
  // Links are followed: the file may be one the user pointed elsewhere.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return last_error();
  std::error_code error;
  size_t written = 0;
  chunk = std::max<size_t>(chunk, 1);
  while (written < bytes.size() && !error) {
    size_t n = std::min(chunk, bytes.size() - written);
    error = write_all(fd, bytes.data() + written, n);
    if (error) break;
    written += n;
    if (after_chunk) after_chunk(written);
  }
  // The mode only on a regular file: a link to a device must not change it.
  struct stat info {};
  if (!error && ::fstat(fd, &info) != 0) error = last_error();
  if (!error && S_ISREG(info.st_mode) && ::fchmod(fd, 0755) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  return error;
}

bool program_busy(const std::error_code& error) {
  return error == std::errc::text_file_busy;
}

std::error_code remove_program_file(const std::filesystem::path& file) {
  // Opening for writing neither truncates nor changes the file; it only asks
  // the kernel whether some process runs it (ETXTBSY).
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno == ETXTBSY) {
    return last_error();
  }
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return last_error();
  return {};
}

}  // namespace platform
