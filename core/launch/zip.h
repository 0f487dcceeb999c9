// Reads ZIP archives (jars): the central directory once at open, then one
// entry at a time as a stream of chunks, so no entry is ever held in memory.
// A reader belongs to one thread and keeps its file open until it goes away.
// Built on libzip here; a port may put another archive library behind it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ctx/result.h"

struct zip;  // libzip's archive handle

namespace tolvane {

namespace fs = std::filesystem;

struct ZipEntry {
  // As the central directory holds it; names not flagged UTF-8 are taken as
  // UTF-8 when they are valid UTF-8, else as code page 437.
  std::string name;
  // The name ends in "/" or "\": an entry that holds no file.
  bool is_directory = false;
  // Uncompressed length as recorded; read() never delivers more than this.
  uint64_t size = 0;
};

// Receives an entry's bytes in order, at most kZipChunk at a time. An error
// stops the read and is returned by read() as it is.
using ZipSink = std::function<Status(std::string_view chunk)>;
inline constexpr size_t kZipChunk = 64 * 1024;

class ZipReader {
 public:
  // Errors: "opening {path}" around the system's message when the file cannot
  // be opened (NotFound when it is missing); "reading archive {path}" around
  // the archive library's message when it is not a readable ZIP archive.
  static Result<ZipReader> open(const fs::path& path);

  ZipReader(ZipReader&& other) noexcept;
  ZipReader& operator=(ZipReader&& other) noexcept;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ~ZipReader();

  const fs::path& path() const { return path_; }
  // In central directory order; read() takes an index into this list.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // Decompresses entry `index` into the sink. Errors of the archive (damaged
  // data, unsupported method, checksum, more or fewer bytes than recorded)
  // read "reading {name} in {path}" around the cause.
  Status read(size_t index, const ZipSink& sink);

 private:
  ZipReader(fs::path path, ::zip* archive, std::vector<ZipEntry> entries)
      : path_(std::move(path)), archive_(archive), entries_(std::move(entries)) {}

  fs::path path_;
  ::zip* archive_ = nullptr;
  std::vector<ZipEntry> entries_;
};

}  // namespace tolvane
