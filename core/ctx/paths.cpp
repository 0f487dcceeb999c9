#include "ctx/paths.h"

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>

#include "platform/paths.h"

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
  std::string name = target.filename().string();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    name += ".tmp";
  } else {
    name = name.substr(0, dot) + ".tmp";
  }
  return target.parent_path() / name;
}

namespace {
// Writers of one target take the same stripe, so their temporary files
// never mix; different targets rarely share one.
std::mutex& write_stripe(const fs::path& target) {
  static std::array<std::mutex, 64> stripes;
  return stripes[std::hash<std::string>{}(target.lexically_normal().string()) % stripes.size()];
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

bool is_safe_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
  }
  return true;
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
  fs::path rel(std::string(relative), fs::path::format::generic_format);
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return refuse();
  fs::path out = root;
  for (const fs::path& part : rel) {
    std::string s = part.string();
    if (s == "..") return refuse();
    if (s.empty() || s == ".") continue;
    // A drive-like first component ("C:") is a root name elsewhere.
    if (s.find(':') != std::string::npos) return refuse();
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
  return true;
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

std::string display(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace tolvane
