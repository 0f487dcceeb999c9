#include "ctx/paths.h"

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>

#include "platform/paths.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "ctx/json.h"
#endif

namespace tolvane {

Paths Paths::make(fs::path root) {
  Paths p;
  p.instances = root / "instances";
  p.versions = root / "versions";
  p.libraries = root / "libraries";
  p.assets = root / "assets";
  p.runtimes = root / "runtimes";
  p.root = std::move(root);
  return p;
}

Status Paths::create_dirs() const {
  for (const fs::path* dir : {&root, &instances, &versions, &libraries, &assets, &runtimes}) {
    std::error_code ec;
    // The root holds tokens and worlds: it is made private to the user.
    if (dir == &root) {
      ec = platform::create_private_dirs(*dir);
    } else {
      fs::create_directories(*dir, ec);
    }
    if (ec) return os_error(ec).context("creating " + display(*dir));
  }
  return ok();
}

fs::path temp_sibling(const fs::path& target) {
  // The last extension gives way; a name with none (or a dot file) gains one.
  fs::path name = target.filename();
  name.replace_extension(".tmp");
  return target.parent_path() / name;
}

namespace {
// Writers of one target take the same stripe, so their temporary files
// never mix; different targets rarely share one.
std::mutex& write_stripe(const fs::path& target) {
  static std::array<std::mutex, 64> stripes;
  return stripes[std::hash<fs::path::string_type>{}(target.lexically_normal().native()) % stripes.size()];
}
}  // namespace

Status atomic_write(const fs::path& target, std::string_view bytes, std::optional<fs::perms> mode) {
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return os_error(ec);
  }
  fs::path tmp = temp_sibling(target);
  std::lock_guard guard(write_stripe(target));
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return os_error(std::error_code(errno, std::generic_category()));
    if (mode) {
      fs::permissions(tmp, *mode, fs::perm_options::replace, ec);
      if (ec) return os_error(ec);
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return os_error(std::error_code(errno ? errno : EIO, std::generic_category()));
  }
  fs::rename(tmp, target, ec);
  if (ec) return os_error(ec).context("writing " + display(target));
  return ok();
}

namespace {

// Names Windows reads as something else: it drops a trailing dot or space
// from a component (".. " would climb out), and the device names stand for
// devices in any folder and with any extension ("nul.txt"). Elsewhere a
// name is what it says.
bool renamed_by_system([[maybe_unused]] std::string_view component) {
#ifdef _WIN32
  if (!component.empty() && (component.back() == '.' || component.back() == ' ')) return true;
  std::string stem(component.substr(0, component.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return true;
  // COM1-COM9 and LPT1-LPT9, also with the superscript digits 1, 2 and 3.
  if (stem.size() >= 4 && (stem.starts_with("COM") || stem.starts_with("LPT"))) {
    std::string_view digit = std::string_view(stem).substr(3);
    if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
    if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") return true;
  }
#endif
  return false;
}

}  // namespace

bool is_safe_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
  }
  return !renamed_by_system(name);
}

Result<fs::path> safe_join(const fs::path& root, std::string_view relative) {
  auto refuse = [&] {
    std::string shown(relative);
    for (char& c : shown)
      if (c == '\0') c = '?';
    return Error("unsafe path '" + shown + "'", ErrorKind::BadPath);
  };
  if (relative.empty() || relative.front() == '/') return refuse();
  if (relative.find('\\') != std::string_view::npos || relative.find('\0') != std::string_view::npos)
    return refuse();
  fs::path rel = path_from_utf8(relative);
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return refuse();
  fs::path out = root;
  for (const fs::path& part : rel) {
    std::string s = display(part);
    if (s == "..") return refuse();
    if (s.empty() || s == ".") continue;
    // A drive-like first component ("C:") is a root name elsewhere.
    if (s.find(':') != std::string::npos) return refuse();
    if (renamed_by_system(s)) return refuse();
    out /= part;
  }
  if (out == root) return refuse();
  return out;
}

Result<fs::path> child_path(const fs::path& folder, std::string_view name) {
  if (!is_safe_component(name)) {
    std::string shown(name);
    for (char& c : shown)
      if (c == '\0') c = '?';
    return Error("unsafe path '" + shown + "'", ErrorKind::BadPath);
  }
  return safe_join(folder, name);
}

bool is_valid_instance_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    if (c == '.' || c == '/' || c == '\\' || c == '\0') return false;
  }
  return !renamed_by_system(id);
}

uint64_t unix_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

Result<std::string> read_file(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return os_error(std::make_error_code(std::errc::is_a_directory));
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code err(errno ? errno : ENOENT, std::generic_category());
    return Error(err.message(), err == std::errc::no_such_file_or_directory ? ErrorKind::NotFound
                                                                             : ErrorKind::Other);
  }
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return os_error(std::error_code(EIO, std::generic_category()));
  return out;
}

Error os_error(const std::error_code& ec) {
  std::string msg = ec.message();
  if (ec.category() == std::generic_category() || ec.category() == std::system_category())
    msg += " (os error " + std::to_string(ec.value()) + ")";
  return Error(msg, ec == std::errc::no_such_file_or_directory ? ErrorKind::NotFound : ErrorKind::Other);
}

fs::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
  // The library's UTF-8 reader throws on bytes that are not UTF-8 and
  // lets encoded surrogates through; lossy_utf8 leaves it neither.
  std::string checked = lossy_utf8(text);
  return fs::path(std::u8string(checked.begin(), checked.end()));
#else
  return fs::path(std::string(text));
#endif
}

std::string display(const fs::path& path) {
#ifdef _WIN32
  // Windows allows a name with an unpaired surrogate, which has no UTF-8
  // spelling and makes the library's writer throw.
  fs::path::string_type wide = path.native();
  for (size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      wide[i] = 0xFFFD;
    }
  }
  auto u8 = fs::path(std::move(wide)).u8string();
#else
  auto u8 = path.u8string();
#endif
  return std::string(u8.begin(), u8.end());
}

std::FILE* open_file(const fs::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wide_mode;
  for (const char* c = mode; *c; ++c)
    if (*c != 'x') wide_mode += static_cast<wchar_t>(*c);
  if (wide_mode.size() == std::char_traits<char>::length(mode)) return _wfopen(path.c_str(), wide_mode.c_str());
  // msvcrt.dll's fopen ignores "x" and opens an existing file; the
  // exclusive create goes through the descriptor call instead.
  int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _wfdopen(fd, wide_mode.c_str());
  if (!file) _close(fd);
  return file;
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace tolvane
