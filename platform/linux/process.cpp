#include "platform/process.h"

#include "spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

extern char** environ;

namespace platform {
namespace {

// waitid's id type for a pidfd (Linux 5.4); glibc 2.36 does not name it yet.
constexpr idtype_t kByPidfd = static_cast<idtype_t>(3);

// The pidfd calls go straight to the kernel (Linux 5.3): glibc 2.36's
// <sys/pidfd.h> declares its wrappers without C linkage for C++.
int open_pidfd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U));
}
bool send_signal(int pidfd, int sig) {
  return syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0U) == 0;
}

std::string os_message(int code) {
  return std::system_category().message(code);
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The spawn actions rewrite the child's descriptors 0, 1 and 2 in turn; a
// pipe end that landed on one of them (the launcher's own standard streams
// were closed) would be overwritten before it is used, so it moves up first.
bool lift_above_standard(Fd& fd) {
  if (fd.get() > 2) return true;
  int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  fd.reset(moved);
  return true;
}

class PipeReader final : public OutputPipe {
 public:
  explicit PipeReader(Fd fd) : fd_(std::move(fd)) {}

  Read read_line(std::string& line) override {
    line.clear();
    for (;;) {
      if (pos_ == len_) {
        ssize_t n = read(fd_.get(), buf_, sizeof buf_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Read::Failed;
        if (n == 0) return line.empty() ? Read::End : Read::Line;
        pos_ = 0;
        len_ = static_cast<size_t>(n);
      }
      const char* start = buf_ + pos_;
      const void* feed = std::memchr(start, '\n', len_ - pos_);
      size_t take =
          feed ? static_cast<size_t>(static_cast<const char*>(feed) - start) + 1 : len_ - pos_;
      line.append(start, take);
      pos_ += take;
      if (feed) return Read::Line;
    }
  }

 private:
  Fd fd_;
  char buf_[8192];  // one read's worth; bytes after a line feed wait for the next call
  size_t pos_ = 0;
  size_t len_ = 0;
};

// Every signal to the child and every wait go through the pidfd, which stays
// bound to this one process: once it is collected the kernel answers ESRCH
// instead of reaching whoever got the id next. The kill also reaches the
// child's process group by id, and only while the child is not collected.
class PosixChild final : public Child {
 public:
  PosixChild(pid_t pid, Fd pidfd, Fd wake, Fd out, Fd err)
      : pid_(pid),
        pidfd_(std::move(pidfd)),
        wake_(std::move(wake)),
        out_(std::move(out)),
        err_(std::move(err)) {}

  std::optional<uint32_t> id() const override { return static_cast<uint32_t>(pid_); }

  std::unique_ptr<OutputPipe> take_stdout() override { return take(out_); }
  std::unique_ptr<OutputPipe> take_stderr() override { return take(err_); }

  Waited wait_or_wake() override {
    pollfd fds[2] = {{pidfd_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    for (;;) {
      int n = poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      // poll fails here only for want of memory; wait() then blocks until
      // the end, which is still reported.
      if (n < 0 || fds[0].revents != 0) return Waited::Exited;
      return Waited::Woken;
    }
  }

  void wake() override {
    // The counter is never read, so the descriptor stays readable once written.
    uint64_t one = 1;
    while (write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  std::optional<int32_t> wait() override {
    // Waits for the end without collecting, then collects under the lock
    // that kill() holds: the group is signalled by the child's id, which
    // names the child's group only until the child is collected.
    siginfo_t info{};
    while (waitid(kByPidfd, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) return collected_anyway();
    }
    {
      std::lock_guard g(reap_lock_);
      siginfo_t reaped{};
      while (waitid(kByPidfd, static_cast<id_t>(pidfd_.get()), &reaped, WEXITED | WNOHANG) != 0) {
        if (errno != EINTR) break;
      }
      reaped_ = true;
    }
    switch (info.si_code) {
      case CLD_EXITED:
        return info.si_status;
      case CLD_KILLED:
      case CLD_DUMPED:
        return 128 + info.si_status;
      default:
        return std::nullopt;
    }
  }

  // The whole group the child leads: a Java path that is a script running
  // the JVM as its own child (no exec) would otherwise leave the JVM
  // running. The child itself is signalled through the pidfd as well, in
  // case it left its group.
  bool kill() override {
    std::lock_guard g(reap_lock_);
    if (reaped_) return false;
    bool group = ::kill(-pid_, SIGKILL) == 0;
    bool child = send_signal(pidfd_.get(), SIGKILL);
    return group || child;
  }

 private:
  // A failed wait: whatever happened to the child, its id is not ours to
  // signal any more.
  std::optional<int32_t> collected_anyway() {
    std::lock_guard g(reap_lock_);
    reaped_ = true;
    return std::nullopt;
  }

  static std::unique_ptr<OutputPipe> take(Fd& fd) {
    if (!fd) return nullptr;
    return std::make_unique<PipeReader>(std::move(fd));
  }

  pid_t pid_;  // also the id of the child's session and process group
  Fd pidfd_;
  Fd wake_;
  std::mutex reap_lock_;
  bool reaped_ = false;  // collected: pid_ may name another process now
  Fd out_;
  Fd err_;
};

}  // namespace

SpawnResult spawn_child(const ProcessCommand& command) {
  auto fail = [](int code) { return SpawnResult{nullptr, os_message(code)}; };

  // The child changes folder before it runs the program, so a relative path
  // is fixed against the launcher's folder first.
  std::filesystem::path program = command.program;
  bool search_path = !program.has_parent_path();
  if (!search_path && program.is_relative()) {
    std::error_code ec;
    program = std::filesystem::absolute(program, ec);
    if (ec) return SpawnResult{nullptr, ec.message()};
  }

  // Every descriptor made here is close-on-exec; the child gets the write
  // ends only through the dup2 actions below.
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return fail(errno);
  Fd out_read(out[0]), out_write(out[1]);
  if (pipe2(err, O_CLOEXEC) != 0) return fail(errno);
  Fd err_read(err[0]), err_write(err[1]);
  Fd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return fail(errno);
  if (!lift_above_standard(out_write) || !lift_above_standard(err_write)) return fail(errno);

  SpawnActions actions;
  int rc = posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions.value, out_write.get(), 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions.value, err_write.get(), 2);
  if (rc == 0)
    rc = posix_spawn_file_actions_addchdir_np(&actions.value, command.working_dir.c_str());
  // Whatever another thread opened without close-on-exec stays behind too.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);
  if (rc != 0) return fail(rc);

  // A session of its own: no terminal hang-up or group signal aimed at the
  // launcher reaches the game. Signal mask and dispositions start from the
  // defaults, not from whatever the launcher blocks or ignores.
  SpawnAttributes attributes;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  rc = posix_spawnattr_setsigmask(&attributes.value, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes.value, &all);
  if (rc == 0) {
    rc = posix_spawnattr_setflags(
        &attributes.value, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (rc != 0) return fail(rc);

  std::string path = program.string();
  std::vector<char*> argv = argument_vector(path, command.args);

  // glibc reports a failed folder change or exec here, from the child.
  pid_t pid = 0;
  rc = search_path ? posix_spawnp(&pid, path.c_str(), &actions.value, &attributes.value,
                                  argv.data(), environ)
                   : posix_spawn(&pid, path.c_str(), &actions.value, &attributes.value, argv.data(),
                                 environ);
  if (rc != 0) return fail(rc);
  out_write.reset();
  err_write.reset();

  Fd pidfd(open_pidfd(pid));  // close-on-exec by definition
  if (!pidfd) {
    int code = errno;
    // A child that cannot be watched safely is not left running. It is not
    // collected yet, so its id still names it alone.
    ::kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fail(code);
  }
  return SpawnResult{std::make_unique<PosixChild>(pid, std::move(pidfd), std::move(wake),
                                                  std::move(out_read), std::move(err_read)),
                     {}};
}

}  // namespace platform
