// Child processes started from an argument vector, never through a shell, in
// a session of their own (they outlive the launcher), without a console
// window, stdin from the null device and both output streams piped. One
// thread reads each pipe, one waits on the child; wake() comes from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The read end of one of a child's output pipes; closed when destroyed.
class OutputPipe {
 public:
  virtual ~OutputPipe() = default;
  enum class Read { Line, End, Failed };
  // Replaces `line` with the bytes up to and including the next line feed;
  // when the stream ends first, with the bytes left over (a last line
  // without a line feed is still a Line). End: the stream ended with no byte
  // left. Failed: a read error other than an interruption (interrupted reads
  // are retried and lose nothing). Lines have no length limit.
  virtual Read read_line(std::string& line) = 0;
};

class Child {
 public:
  virtual ~Child() = default;  // releases the handles; the process runs on

  // The system's process id, when it reported one.
  virtual std::optional<uint32_t> id() const = 0;
  // Each pipe is handed out once; null afterwards.
  virtual std::unique_ptr<OutputPipe> take_stdout() = 0;
  virtual std::unique_ptr<OutputPipe> take_stderr() = 0;

  enum class Waited { Exited, Woken };
  // Blocks until the child has ended or wake() has been called (before or
  // during this wait), whichever comes first. Collects nothing: wait() does.
  virtual Waited wait_or_wake() = 0;
  // Makes the current or next wait_or_wake return Woken; any thread, any
  // number of times.
  virtual void wake() = 0;
  // Blocks until the child has ended and collects it: its exit code as a
  // signed 32-bit number; a POSIX death by signal n gives 128 + n, as shells
  // report it; nothing when waiting failed. Call once.
  virtual std::optional<int32_t> wait() = 0;
  // Ends the child at once: SIGKILL to the child and to the process group
  // it leads, so that processes it started end with it (a wrapper script's
  // JVM); TerminateProcess of the child on Windows. Reaches only this child
  // and its group, never a later process that got the same id. False when
  // the system refused, or the child was already collected.
  virtual bool kill() = 0;
};

struct ProcessCommand {
  // A program name without a folder is looked up in PATH; a relative path
  // with a folder is taken from the launcher's current folder.
  std::filesystem::path program;
  std::vector<std::string> args;  // each passed as one argument; the program is not one of them
  std::filesystem::path working_dir;
  // The environment is the launcher's, unchanged.
};

struct SpawnResult {
  std::unique_ptr<Child> child;
  std::string
      error;  // when there is no child: the system's message, e.g. "No such file or directory"
};

// The child inherits no handle of the launcher besides its three standard
// streams.
SpawnResult spawn_child(const ProcessCommand& command);

}  // namespace platform
