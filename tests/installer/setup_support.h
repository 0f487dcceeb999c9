// Helpers of the installer's tests: a temporary home with the XDG variables
// under the test's control, files as bytes, snapshots of a folder tree,
// programs run by argument vector and processes found by their program file.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace setuptest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with its
// contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets or unsets environment variables for the life of the object and puts
// the old values back afterwards.
class EnvGuard {
 public:
  EnvGuard() = default;
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// A home of its own: HOME points into a temporary folder, the XDG data,
// config and desktop variables are unset, and the cache goes outside the
// home (graphics drivers and font caches write there).
class TempHome {
 public:
  TempHome();
  const fs::path& home() const { return home_; }
  const fs::path& root() const { return root_.path(); }
  EnvGuard& env() { return env_; }

 private:
  TempDir root_;
  fs::path home_;
  EnvGuard env_;
};

std::string readBytes(const fs::path& file);
void writeBytes(const fs::path& file, const std::string& bytes);
// Deterministic bytes that no compression or pattern makes special.
std::string pseudoRandomBytes(size_t count, unsigned seed);
// The permission bits of a file (not following a link).
unsigned modeOf(const fs::path& file);
ino_t inodeOf(const fs::path& file);

// Every path below the folder, relative, with "/" after folders; links are
// listed, not followed.
std::vector<std::string> snapshot(const fs::path& folder);

struct RunResult {
  int code = -1;       // the exit code; 128 + n for signal n; -1 when it could not run
  std::string output;  // standard output and standard error, in that order
};
// Runs a program to its end (at most `limit`, then it is killed).
RunResult run(const fs::path& program, const std::vector<std::string>& args,
              std::chrono::seconds limit = std::chrono::seconds(120));

// desktop-file-validate's verdict on a file: its exit code and what it said.
RunResult validateDesktopFile(const fs::path& file);

// The first process whose program file is `program`, if any runs.
std::optional<pid_t> findProcess(const fs::path& program);

void pauseBriefly();

// Polls the condition until it holds or the limit passes; true when it held.
// The limit is generous: it only ends a test that would otherwise hang.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    pauseBriefly();
  }
}

// Makes orphans of this test's children (a launcher started by a setup that
// has ended) its own children, so they can be ended and collected.
void becomeSubreaper();
// Ends a process that is this process's child and collects it.
void killAndReap(pid_t pid);

// Splits a desktop entry into its key=value lines (values as written).
std::map<std::string, std::string> desktopKeys(const std::string& text);
// The Exec value read back as a reader does: the string escapes undone, then
// the arguments split and unquoted, "%%" as "%".
std::vector<std::string> execArguments(const std::string& value);
// A string value with its escapes undone.
std::string unescapeString(const std::string& value);

}  // namespace setuptest
