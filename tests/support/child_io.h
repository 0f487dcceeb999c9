// A program the tests talk to line by line (the headless driver): started
// from an argument vector with extra environment variables, a pipe to its
// standard input and one from its standard output; its standard error is
// the test's. Used by one thread; destroying it closes both pipes and waits
// for the program.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctx/result.h"

namespace testing_support {

struct ChildCommand {
  std::filesystem::path program;
  std::vector<std::string> args;  // UTF-8, each arrives whole; the program's own name is not one
  // Set on top of the test's own environment (names compared as the system
  // does: case-blind on Windows).
  std::map<std::string, std::string> env;
};

class ChildIo {
 public:
  static tolvane::Result<std::unique_ptr<ChildIo>> start(const ChildCommand& command);
  virtual ~ChildIo() = default;

  // Writes all bytes to the child's input; false once it no longer reads.
  virtual bool write(std::string_view bytes) = 0;
  // Ends the child's input: it reads the end of its input.
  virtual void close_input() = 0;
  // The next line of the child's output without its line end (LF, or CR LF
  // as a Windows program writes it); nothing once the output has ended. A
  // last line without a line end still counts.
  std::optional<std::string> read_line();
  // Waits for the child's end: its exit code; a POSIX death by signal n
  // gives 128 + n, as shells report it. Call once, after the output ended.
  virtual int wait() = 0;

 protected:
  // At most `size` bytes of the child's output; 0 at its end (or on a
  // failed read, which ends the output just the same).
  virtual size_t read_some(char* buffer, size_t size) = 0;

 private:
  std::string pending_;  // bytes read past the last line handed out
  bool ended_ = false;
};

}  // namespace testing_support
