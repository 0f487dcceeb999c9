#include "launch/zip.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include "ctx/paths.h"

namespace tolvane {

namespace {

// The text of a libzip error, which is then released.
Error archive_error(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return Error(std::move(text));
}

// The archive's last error; the archive forgets it so the next one is fresh.
Error archive_error(zip_t* archive) {
  std::string text = zip_error_strerror(zip_get_error(archive));
  zip_error_clear(archive);
  return Error(std::move(text));
}

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

Result<ZipReader> ZipReader::open(const fs::path& path) {
  const std::string shown = display(path);
  // The file is opened here rather than by libzip so that a file the system
  // refuses and a file that is no archive give different errors.
  std::error_code ec;
  if (fs::is_directory(path, ec))
    return os_error(std::make_error_code(std::errc::is_a_directory)).context("opening " + shown);
  std::FILE* file = open_file(path, "rb");
  if (!file)
    return os_error(std::error_code(errno, std::generic_category())).context("opening " + shown);

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
  if (!source) {
    std::fclose(file);
    return archive_error(&error).context("reading archive " + shown);
  }
  // From here the source owns the file.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    zip_source_free(source);
    return archive_error(&error).context("reading archive " + shown);
  }
  zip_error_fini(&error);

  std::vector<ZipEntry> entries;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count > 0) entries.reserve(static_cast<size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      Error failure = archive_error(archive).context("reading archive " + shown);
      zip_discard(archive);
      return failure;
    }
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
      zip_discard(archive);
      return Error("entry " + std::to_string(i) + " has no name or size")
          .context("reading archive " + shown);
    }
    ZipEntry entry;
    entry.name = st.name;
    entry.is_directory =
        !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
    entry.size = st.size;
    entries.push_back(std::move(entry));
  }
  return ZipReader(path, archive, std::move(entries));
}

ZipReader::ZipReader(ZipReader&& other) noexcept
    : path_(std::move(other.path_)),
      archive_(std::exchange(other.archive_, nullptr)),
      entries_(std::move(other.entries_)) {}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
  if (this != &other) {
    if (archive_) zip_discard(archive_);
    path_ = std::move(other.path_);
    archive_ = std::exchange(other.archive_, nullptr);
    entries_ = std::move(other.entries_);
  }
  return *this;
}

ZipReader::~ZipReader() {
  // Opened read-only: nothing to write back.
  if (archive_) zip_discard(archive_);
}

Status ZipReader::read(size_t index, const ZipSink& sink) {
  if (index >= entries_.size())
    return Error("no entry " + std::to_string(index) + " in " + display(path_));
  const ZipEntry& entry = entries_[index];
  auto where = [&] { return "reading " + entry.name + " in " + display(path_); };

  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, index, 0));
  if (!file) return archive_error(archive_).context(where());
  std::vector<char> buffer(kZipChunk);
  uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return archive_error(zip_file_get_error(file.get())).context(where());
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // The recorded size is what callers bounded; an entry that inflates past
    // it is damaged or hostile and is cut off before its bytes are passed on.
    if (total > entry.size)
      return Error("more data than the recorded " + std::to_string(entry.size) + " bytes")
          .context(where());
    TRY_STATUS(sink(std::string_view(buffer.data(), static_cast<size_t>(n))));
  }
  if (total != entry.size)
    return Error("data ends after " + std::to_string(total) + " of " + std::to_string(entry.size) +
                 " bytes")
        .context(where());
  // Closing reports a checksum failure found at the end of the data.
  int closed = zip_fclose(file.release());
  if (closed != 0) {
    zip_error_t error;
    zip_error_init_with_code(&error, closed);
    return archive_error(&error).context(where());
  }
  return ok();
}

}  // namespace tolvane
