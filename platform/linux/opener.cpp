/*
 * Runs xdg-open on a path or URL and waits for it to end. The result reports whether it could be
 * started, waited for, and whether it exited with code zero.
 */
#include "platform/opener.h"

#include "spawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace platform {

OpenResult open_with_default_app(const std::string& target) {
  SpawnActions actions;
  // The opener inherits nothing but the standard streams.
  posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);
  const std::string program = "xdg-open";
  const std::vector<std::string> args = {target};
  std::vector<char*> argv = argument_vector(program, args);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions.value, nullptr, argv.data(), environ);
  if (rc != 0) return {false, "could not start xdg-open: " + std::string(std::strerror(rc))};
  int status = 0;
  // Only EINTR repeats the wait; any other error is reported.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {false, "waiting for xdg-open: " + std::string(std::strerror(errno))};
  }
  // Exit code zero is success; a non-zero code or a signal becomes the message.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) {
    return {false, "xdg-open exited with code " + std::to_string(WEXITSTATUS(status))};
  }
  return {false, "xdg-open ended by signal " + std::to_string(WTERMSIG(status))};
}

}  // namespace platform
