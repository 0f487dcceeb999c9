/*
 * Runs a desktop file chooser as a child process and lets the caller poll it for the picked path.
 * startSkinChooser tries kdialog first under KDE and zenity first elsewhere, falling back to the
 * other tool. spawn runs the tool with its output on a nonblocking pipe. ChildChooser collects
 * that output and turns the exit status into Chosen, Cancelled or Failed. A chooser destroyed
 * before its child is reaped terminates and reaps it.
 */
#include "platform/skin_chooser.h"

#include "spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// HOME when it is set and not empty, else the account's home for the real user id, else the root
// folder.
std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// A substring match, so a list such as "ubuntu:KDE" also counts as KDE.
bool desktopIsKde() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop && std::strstr(desktop, "KDE") != nullptr;
}

std::vector<std::string> zenityArgs(const std::string& home) {
  return {"zenity", "--file-selection", "--title=Choose a skin",
          "--file-filter=Minecraft skin (*.png) | *.png", "--filename=" + home + "/"};
}

std::vector<std::string> kdialogArgs(const std::string& home) {
  return {"kdialog", "--title", "Choose a skin", "--getopenfilename", home,
          "Minecraft skin (*.png)"};
}

// Owns the child's pid and the read end of its output pipe; each is set to -1 once it has been
// closed or reaped.
class ChildChooser final : public SkinChooser {
 public:
  ChildChooser(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~ChildChooser() override {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  // Drains whatever the pipe holds now, and reaps the child without blocking only after the pipe
  // reaches end of file.
  State poll(std::string& path, std::string& error) override {
    while (fd_ >= 0) {
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The pipe is open but empty, so the child may still write.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return State::Running;
      close(fd_);  // end of output or a read error: the exit status decides
      fd_ = -1;
    }
    // The child was already reaped: later polls repeat the recorded result without waiting again.
    if (pid_ <= 0) return done_;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    // The output is closed but the child has not exited yet.
    if (r == 0) return State::Running;
    pid_ = -1;
    if (r < 0) {
      error = "The file chooser could not be waited for.";
      return done_ = State::Failed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      // Only one trailing newline is removed, so "/home/a/skin.png\n" gives "/home/a/skin.png".
      if (!output_.empty() && output_.back() == '\n') output_.pop_back();
      if (output_.empty()) return done_ = State::Cancelled;
      path = output_;
      return done_ = State::Chosen;
    }
    // Exit code 1 is taken as the user cancelling, not as a failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return done_ = State::Cancelled;
    error = WIFEXITED(status)
                ? "The file chooser failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")."
                : "The file chooser was stopped.";
    return done_ = State::Failed;
  }

 private:
  pid_t pid_;
  int fd_;
  std::string output_;
  State done_ = State::Failed;
};

// Starts one tool by argument vector: standard input and error on the null
// device, output to a pipe, every other descriptor closed. Null when it does
// not start (not installed: posix_spawnp reports the exec failure).
std::unique_ptr<SkinChooser> spawn(const std::vector<std::string>& args) {
  int fds[2];
  // Both ends are close-on-exec; only the dup2 onto descriptor 1 carries the write end into the
  // child.
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  // Only our end polls; the child writes to an ordinary blocking pipe.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  pid_t pid = 0;
  int rc;
  {
    SpawnActions actions;
    posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.value, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions.value, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);
    std::vector<char*> argv = argument_vector(args);
    rc = posix_spawnp(&pid, argv[0], &actions.value, nullptr, argv.data(), environ);
  }
  // The parent's copy of the write end must go, or the read end would never see end of file and
  // poll would report Running forever.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return nullptr;
  }
  return std::make_unique<ChildChooser>(pid, fds[0]);
}

}  // namespace

// error is set only when neither tool starts.
std::unique_ptr<SkinChooser> startSkinChooser(std::string& error) {
  const std::string home = homeFolder();
  const bool kde = desktopIsKde();
  const std::vector<std::string> first = kde ? kdialogArgs(home) : zenityArgs(home);
  const std::vector<std::string> second = kde ? zenityArgs(home) : kdialogArgs(home);
  if (auto chooser = spawn(first)) return chooser;
  if (auto chooser = spawn(second)) return chooser;
  error = "No file chooser found. Install zenity or kdialog.";
  return nullptr;
}

}  // namespace platform
