// The child on POSIX: posix_spawn with both pipe ends moved onto its
// standard streams; the test's own ends are close-on-exec, so no other
// child started meanwhile holds them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "spawn.h"  // the platform layer's scoped posix_spawn objects
#include "support/child_io.h"

// The test's own environment, which start copies into the child's.
extern char** environ;

namespace testing_support {
namespace {

class PosixChild final : public ChildIo {
 public:
  PosixChild(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
  // Closing input first lets a child that reads to the end of its input finish, and closing output
  // lets a child still writing see a broken pipe; only then can the wait return.
  ~PosixChild() override {
    close_input();
    if (output_ >= 0) ::close(output_);
    // wait sets waited_, so a test that already called wait does not reap the pid twice.
    if (!waited_) wait();
  }

  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(input_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      // Zero or any error but EINTR gives false; bytes already written stay written.
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  void close_input() override {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  int wait() override {
    waited_ = true;
    int status = 0;
    // Retries on EINTR; any other failure, such as a pid already reaped, gives -1.
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    // For example, a child killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 protected:
  size_t read_some(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = ::read(output_, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      // End of file and any error but EINTR both give 0, which read_line takes as the end.
      return n > 0 ? static_cast<size_t>(n) : 0;
    }
  }

 private:
  pid_t pid_;
  int input_;
  int output_;
  bool waited_ = false;
};

}  // namespace

tolvane::Result<std::unique_ptr<ChildIo>> ChildIo::start(const ChildCommand& command) {
  std::vector<std::string> env;
  // Keeps each inherited entry whose name is not set by the command; the name is the text before
  // the first '=', or the whole entry when it has none.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!command.env.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  // The command's variables come after, so each appears once.
  for (const auto& [name, value] : command.env) env.push_back(name + "=" + value);

  int to_child[2], from_child[2];
  // O_CLOEXEC keeps the test's ends out of any program spawned meanwhile; the dup2 onto 0 and 1
  // gives the child copies without that flag.
  if (pipe2(to_child, O_CLOEXEC) != 0) return tolvane::Error(std::strerror(errno));
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(to_child[0]);
    ::close(to_child[1]);
    return tolvane::Error(std::strerror(error));
  }
  platform::SpawnActions actions;
  // The read end of to_child becomes the child's stdin and the write end of from_child its stdout;
  // stderr stays the test's.
  posix_spawn_file_actions_adddup2(&actions.value, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions.value, from_child[1], 1);
  const std::string program = command.program.string();
  pid_t pid = 0;
  // The argument_vector temporaries live to the end of this full expression, so their pointers
  // stay valid through the call.
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions.value, nullptr,
                  platform::argument_vector(program, command.args).data(), platform::argument_vector(env).data());
  ::close(to_child[0]);
  ::close(from_child[1]);
  // posix_spawn returns the error number instead of setting errno, hence strerror(spawned).
  if (spawned != 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    return tolvane::Error(std::strerror(spawned)).context("starting " + program);
  }
  // The test keeps the write end of to_child and the read end of from_child.
  return std::unique_ptr<ChildIo>(std::make_unique<PosixChild>(pid, to_child[1], from_child[0]));
}

}  // namespace testing_support
