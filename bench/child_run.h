// One measured run in a child process of its own: a fresh back end (it starts
// once per process) and a peak memory that is that run's alone. The result
// travels back through a pipe as bytes, so it must be trivially copyable.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>
#include <utility>

namespace bench {

// Runs fn in a forked child; returns its result, with `ok` cleared when the
// child died before handing it over, and the child's peak resident memory in MB.
template <class F>
auto in_child(F fn) {
  using Result = decltype(fn());
  static_assert(std::is_trivially_copyable_v<Result>);
  Result r{};
  int pipefd[2];
  if (pipe(pipefd) != 0) return std::pair<Result, double>{r, 0};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    Result mine = fn();
    ssize_t n = write(pipefd[1], &mine, sizeof mine);
    (void)n;
    _exit(0);
  }
  close(pipefd[1]);
  ssize_t n = read(pipefd[0], &r, sizeof r);
  close(pipefd[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (n != sizeof r) r.ok = false;
  return std::pair<Result, double>{r, usage.ru_maxrss / 1024.0};
}

}  // namespace bench
