#include "launch/natives.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include "ctx/paths.h"
#include "launch/zip.h"

namespace tolvane {

namespace {

// The largest native library known to ship in a version's jars is a few
// megabytes; anything past this is a damaged or hostile jar, refused before
// a byte reaches the disk.
constexpr uint64_t kMaxNativeSize = uint64_t{512} << 20;
// A clash of temporary names needs the same random prefix and counter; this
// many tries only guards against a leftover of a crashed writer.
constexpr int kTempAttempts = 8;
// Windows refuses to replace a file while another handle has it open; such
// holds last milliseconds, so the rename is tried again this many times.
[[maybe_unused]] constexpr int kReplaceAttempts = 20;

// stdio does not promise errno on every failure; EIO stands in then.
Error errno_error(int err) {
  return os_error(std::error_code(err ? err : EIO, std::generic_category()));
}

bool has_native_suffix(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string_view l = lower;
  return l.ends_with(".dll") || l.ends_with(".so") || l.ends_with(".dylib") ||
         l.ends_with(".jnilib");
}

// The file name an entry is unpacked under, or nothing for an entry that
// stays in the jar. The name is still untrusted: it may hold ":" and the
// caller checks it as a path component.
std::optional<std::string_view> native_file_name(const ZipEntry& entry,
                                                 const std::vector<std::string>& exclude) {
  std::string_view name = entry.name;
  if (entry.is_directory) return std::nullopt;
  if (name.starts_with("META-INF/")) return std::nullopt;
  for (const std::string& prefix : exclude)
    if (name.starts_with(prefix)) return std::nullopt;
  if (!has_native_suffix(name)) return std::nullopt;
  size_t slash = name.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (file.empty()) return std::nullopt;
  return file;
}

// A length that cannot be read counts as 0, so such a file is written again.
uint64_t length_or_zero(const fs::path& file) {
  std::error_code ec;
  uintmax_t n = fs::file_size(file, ec);
  return ec ? 0 : static_cast<uint64_t>(n);
}

// A suffix no other writer uses: random per process (launcher instances
// share the folder), counted per writer within it.
std::string unique_suffix() {
  static const uint64_t process_tag = [] {
    std::random_device device;
    uint64_t tag = (uint64_t{device()} << 32) ^ device();
    // Some random_device implementations are deterministic; the clock
    // still tells two processes apart.
    return tag ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  static std::atomic<uint64_t> counter{0};
  char text[48];
  std::snprintf(text, sizeof text, "%016llx-%llu", static_cast<unsigned long long>(process_tag),
                static_cast<unsigned long long>(counter.fetch_add(1)));
  return text;
}

// Renames the finished temporary file over the target. On Windows the
// rename is refused while a reader has the target open, or while a second
// launch renames its own copy there at the same moment: it is tried again
// after a short pause, and a target that meanwhile holds the entry's length
// was put there whole by another writer, so it counts as done, exactly as
// it would have before writing. The temporary file is then removed here.
std::error_code replace_target(const fs::path& temp, const fs::path& target, uint64_t size) {
  std::error_code ec;
  fs::rename(temp, target, ec);
#ifdef _WIN32
  for (int attempt = 1; ec == std::errc::permission_denied && attempt < kReplaceAttempts; ++attempt) {
    std::error_code exists_ec;
    if (fs::exists(target, exists_ec) && length_or_zero(target) == size) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5 * attempt, 50)));
    fs::rename(temp, target, ec);
  }
#else
  (void)size;
#endif
  return ec;
}

// Streams entry `index` into "<target>.<unique>.tmp", then renames that over
// the target. A game that has the old file loaded keeps its copy, and a
// reader of the target sees either the old file or the whole new one, never
// a mix of two writers. On failure the temporary file is removed and the
// target is as it was.
Status write_entry(ZipReader& jar, size_t index, const fs::path& target, uint64_t size) {
  fs::path temp;
  std::FILE* out = nullptr;
  for (int attempt = 1; !out; ++attempt) {
    temp = target;
    temp += "." + unique_suffix() + ".tmp";
    out = open_file(temp, "wbx");  // must not exist yet: fails with EEXIST
    if (!out && (errno != EEXIST || attempt == kTempAttempts)) return errno_error(errno);
  }
  // The reader hands over 64 KiB chunks: each goes to the file in one write.
  std::setvbuf(out, nullptr, _IONBF, 0);
  Status written = jar.read(index, [out](std::string_view chunk) -> Status {
    if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) return errno_error(errno);
    return ok();
  });
  bool closed = std::fclose(out) == 0;
  if (written && !closed) written = errno_error(errno);
  if (written) {
    std::error_code ec = replace_target(temp, target, size);
    if (ec) written = os_error(ec);
  }
  if (!written) {
    std::error_code ignored;
    fs::remove(temp, ignored);
  }
  return written;
}

Status extract_jar(const NativeJar& jar, const fs::path& natives_dir) {
  TRY(ZipReader reader, ZipReader::open(jar.path));
  const std::vector<ZipEntry>& entries = reader.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    std::optional<std::string_view> name = native_file_name(entry, jar.exclude);
    if (!name) continue;
    auto where = [&] { return "unpacking " + entry.name + " from " + display(jar.path); };
    Result<fs::path> target = child_path(natives_dir, *name);
    if (!target) return std::move(target).error().context(where());
    // Same length counts as unchanged: a second launch writes nothing, and
    // a launch beside a running game leaves its files alone.
    std::error_code ec;
    if (fs::exists(*target, ec) && length_or_zero(*target) == entry.size) continue;
    if (entry.size > kMaxNativeSize)
      return Error("larger than 512 MiB (" + std::to_string(entry.size) + " bytes)")
          .context(where());
    TRY_STATUS(write_entry(reader, i, *target, entry.size));
  }
  return ok();
}

}  // namespace

Status extract_natives(const std::vector<NativeJar>& jars, const fs::path& natives_dir) {
  std::error_code ec;
  fs::create_directories(natives_dir, ec);
  if (ec) return os_error(ec);
  for (const NativeJar& jar : jars) TRY_STATUS(extract_jar(jar, natives_dir));
  return ok();
}

}  // namespace tolvane
