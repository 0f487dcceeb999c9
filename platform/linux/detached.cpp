#include "platform/detached.h"

#include "spawn.h"

#include <fcntl.h>
#include <signal.h>

extern char** environ;

namespace platform {

std::error_code start_detached(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& working_dir) {
  // A relative program would be looked up after the change of folder.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(program, ec);
  if (ec) return ec;

  SpawnActions actions;
  // All three standard streams on the null device: a program that outlives
  // this one must not hold on to its terminal or to pipes its caller reads.
  int rc = posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions.value, 1, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions.value, 2, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addchdir_np(&actions.value, working_dir.c_str());
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);
  if (rc != 0) return {rc, std::system_category()};

  // Its own session: the terminal's hang-up or a signal to this program's
  // group does not reach it. Signals start from their defaults.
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
  if (rc != 0) return {rc, std::system_category()};

  std::string path = absolute.string();
  std::vector<char*> argv = argument_vector(path, args);
  pid_t pid = 0;
  rc = posix_spawn(&pid, path.c_str(), &actions.value, &attributes.value, argv.data(), environ);
  if (rc != 0) return {rc, std::system_category()};
  return {};
}

}  // namespace platform
