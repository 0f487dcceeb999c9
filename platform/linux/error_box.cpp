#include "platform/error_box.h"

#include "spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// Starts the tool and waits until the user has closed its box. False only
// when it did not start (not installed, not executable), so the caller tries
// the next tool; how the box ended does not matter.
bool run_box(std::vector<std::string> args) {
  std::vector<char*> argv = argument_vector(args);
  SpawnActions actions;
  // The box inherits nothing but the standard streams.
  posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions.value, nullptr, argv.data(), environ);
  if (rc != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

void show_error_box(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // zenity reads its text as markup unless told not to: a "<" in an error
  // must show as typed.
  if (run_box({"zenity", "--error", "--no-markup", "--title=" + caption, "--text=" + text})) return;
  if (run_box({"kdialog", "--title", caption, "--error", text})) return;
  run_box({"xmessage", "-center", "-title", caption, text});
}

}  // namespace platform
