/*
 * Test helpers for the installer's tests, each standing alone. TempHome builds on TempDir and
 * EnvGuard: its home_ is computed from root_ in the initialiser list, which relies on root_ being
 * declared first. Because env_ is declared last it is destroyed first, so the variables are
 * restored before the temporary tree is removed. run() spawns a child and reads its two output
 * pipes on their own threads while a third thread waits for it, killing it at the time limit. The
 * desktop-entry functions turn a file's text into keys, unescaped strings and Exec argument
 * vectors.
 */
#include "setup_support.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <thread>

#include "platform/process.h"

namespace setuptest {

// Draws random suffixes until create_directory returns true. It returns false when the name
// already exists, so a collision just tries another name; any other failure throws out of the
// constructor.
TempDir::TempDir() {
  std::random_device rd;
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    path_ = base / ("tolvane-setup-test-" + std::to_string(rd()));
    if (fs::create_directory(path_)) break;
  }
}

// The error_code overload keeps the destructor from throwing; a tree that cannot be removed is
// left behind silently.
TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Each remembered value goes back through setenv; a name that had no value (nullopt) is unset
// again.
EnvGuard::~EnvGuard() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

// Only the first call for a name records it, so the value from before the first change comes back.
// Example: with HOME=/a, set("HOME","/b") then set("HOME","/c") still restores /a.
void EnvGuard::remember(const std::string& name) {
  if (saved_.count(name)) return;
  const char* old = std::getenv(name.c_str());
  saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

void EnvGuard::set(const std::string& name, const std::string& value) {
  remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void EnvGuard::unset(const std::string& name) {
  remember(name);
  unsetenv(name.c_str());
}

TempHome::TempHome() : home_(root_.path() / "home") {
  fs::create_directories(home_);
  fs::create_directories(root_.path() / "cache");
  env_.set("HOME", home_.string());
  env_.set("XDG_CACHE_HOME", (root_.path() / "cache").string());
  env_.unset("XDG_DATA_HOME");
  env_.unset("XDG_CONFIG_HOME");
  env_.unset("XDG_DESKTOP_DIR");
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string rather than an
// error.
std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parent folders are created first; trunc replaces any earlier content.
void writeBytes(const fs::path& file, const std::string& bytes) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The same seed and count always yield the same bytes: the low 8 bits of each 32-bit engine
// output.
std::string pseudoRandomBytes(size_t count, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(engine() & 0xFF);
  return bytes;
}

// lstat reports the link itself. The 07777 mask keeps the permission, setuid, setgid and sticky
// bits and drops the file-type bits. A failed lstat returns 0, which cannot be told apart from
// mode 0.
unsigned modeOf(const fs::path& file) {
  struct stat info {};
  if (lstat(file.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// stat follows links, so a link reports its target's inode; 0 on failure.
ino_t inodeOf(const fs::path& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return 0;
  return info.st_ino;
}

// The iterator does not descend into linked folders. A link to a folder passes is_directory but
// also is_symlink, so it gets no trailing "/". The sort makes results comparable whatever order
// the folder yields entries in; a missing folder throws.
std::vector<std::string> snapshot(const fs::path& folder) {
  std::vector<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    std::string name = fs::relative(it->path(), folder).string();
    if (it->is_directory() && !it->is_symlink()) name += '/';
    paths.push_back(name);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The pipes are drained concurrently with the wait so the child never blocks on a full pipe. On
// spawn failure code stays -1 and output holds the spawn error.
RunResult run(const fs::path& program, const std::vector<std::string>& args,
              std::chrono::seconds limit) {
  platform::SpawnResult spawned = platform::spawn_child({program, args, fs::current_path()});
  RunResult result;
  if (!spawned.child) {
    result.output = spawned.error;
    return result;
  }
  platform::Child& child = *spawned.child;
  auto drain = [](std::unique_ptr<platform::OutputPipe> pipe) {
    std::string all, line;
    while (pipe && pipe->read_line(line) == platform::OutputPipe::Read::Line) all += line;
    return all;
  };
  auto out = std::async(std::launch::async, drain, child.take_stdout());
  auto err = std::async(std::launch::async, drain, child.take_stderr());
  auto waited = std::async(std::launch::async, [&child] { return child.wait(); });
  // After kill, get() still blocks until the wait thread has collected the child.
  if (waited.wait_for(limit) != std::future_status::ready) child.kill();
  std::optional<int32_t> code = waited.get();
  // A wait that yields no code is reported as -1.
  result.code = code ? *code : -1;
  // Standard output comes wholly before standard error, not interleaved as written.
  result.output = out.get() + err.get();
  return result;
}

RunResult validateDesktopFile(const fs::path& file) {
  return run("desktop-file-validate", {file.string()});
}

// Only all-digit /proc entries are processes. Entries whose exe link cannot be read, such as
// exited processes, are skipped through ec. The first match in directory order wins.
std::optional<pid_t> findProcess(const fs::path& program) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe == program) return static_cast<pid_t>(std::stoi(name));
  }
  return std::nullopt;
}

void pauseBriefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// After this call, orphaned descendants are re-parented to this process, so waitpid can collect
// them.
void becomeSubreaper() {
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

// waitpid is retried only on EINTR; any other error, such as a pid that is not a child, ends the
// loop.
void killAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Section headers and lines without "=" are skipped. The value is everything after the first "=",
// so "Exec=a=b" gives key "Exec" and value "a=b". A key repeated in any section overwrites the
// earlier one.
std::map<std::string, std::string> desktopKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line.starts_with("[")) continue;
    keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

// A trailing lone backslash is copied as is. An unknown escape keeps its backslash, so "\\\""
// survives for execArguments' quote handling. Example: "a\\sb" becomes "a b".
std::string unescapeString(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        out += '\\';
        out += value[i];
    }
  }
  return out;
}

// Inside quotes a backslash takes the next character literally; outside, it is kept. An opening
// quote sets inArg, so a quoted "" still yields an empty argument. Example: "\"x y\" 50%%" splits
// into "x y" and "50%%", and the last pass turns that into "50%".
std::vector<std::string> execArguments(const std::string& value) {
  const std::string line = unescapeString(value);
  std::vector<std::string> args;
  std::string arg;
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        arg += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        arg += c;
      }
    } else if (c == '"') {
      quoted = inArg = true;
    } else if (c == ' ') {
      if (inArg) args.push_back(arg);
      arg.clear();
      inArg = false;
    } else {
      arg += c;
      inArg = true;
    }
  }
  if (inArg) args.push_back(arg);
  for (std::string& a : args) {
    std::string out;
    for (size_t i = 0; i < a.size(); ++i) {
      out += a[i];
      if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
    }
    a = out;
  }
  return args;
}

}  // namespace setuptest
