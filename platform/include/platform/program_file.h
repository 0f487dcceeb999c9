// A program's file as an installer writes and removes it: written in chunks,
// every chunk, the mode change and the close checked; never written or removed
// while that program runs. Stateless; any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The file name of a program called `base`: "<base>.exe" on Windows, `base` here.
std::string program_file_name(std::string_view base);

// Creates the file or truncates an existing one, writes the bytes in chunks of
// `chunk` bytes (the last one holds the rest) calling `after_chunk` with the
// count written so far after each, then makes the file executable by everyone
// and writable by its owner (0755, whatever the umask) and closes it. The
// first failure ends the write and is returned: a running program's file
// refuses to open (program_busy tells that apart), a full disk fails a chunk.
std::error_code write_program_file(const std::filesystem::path& file,
                                   std::span<const std::byte> bytes, size_t chunk,
                                   const std::function<void(size_t written)>& after_chunk);

// True for the error a running program's file gives when it is opened for
// writing or removed (ETXTBSY here, a sharing violation on Windows).
bool program_busy(const std::error_code& error);

// Removes a program's file unless the program runs: Windows refuses by itself;
// this platform would unlink a running program, so the file is first opened
// for writing, which a running program's file refuses. A missing file is no
// failure.
std::error_code remove_program_file(const std::filesystem::path& file);

}  // namespace platform
