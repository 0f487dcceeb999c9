// The game process: starting it, its output as "log" events with the access
// token masked, its record in the running-games map, and its end or kill.
// Each game has three threads of its own (two output pumps, one exit
// watcher) that end with it; the state must outlive them (the back end's does).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ctx/state.h"
#include "platform/process.h"

namespace tolvane {

// What the launch hands over once the command line is built.
struct GameStart {
  fs::path java;                       // the Java executable
  std::vector<std::string> arguments;  // each one argument; the program is not one of them
  fs::path game_dir;                   // the working folder
  Instance instance;                   // a copy: its id keys every event, its name is logged
  std::string version_id;              // the resolved version's id
  std::string player_name;
  std::string access_token;  // replaced in every output line; never logged
};

// Starts the game and leaves it to its pumps and watcher. Queues, in order:
// progress "Starting game" (0, 0), the log "Launching {} ({}) as {} with {}",
// "instances_changed" (mark_played) and "game_started". Result: the process
// id when the system gave one; a start failure is "starting {java}" around
// the system's message, and then nothing but the progress was queued.
Result<std::optional<uint32_t>> start_game(CoreState& state, GameStart start);

// One output line as it is sent: invalid UTF-8 replaced by U+FFFD, every
// carriage return and line feed at the end removed, each occurrence of a
// non-empty token replaced by "<access token>" (left to right, no overlap).
std::string game_output_line(std::string_view bytes, std::string_view access_token);

// Sends every line of one output stream ("stdout" or "stderr") as a "log"
// event, also an empty one, until the stream ends or a read fails; ends
// silently.
void pump_game_output(const std::string& instance_id, const std::string& access_token,
                      platform::OutputPipe& pipe, std::string_view stream);

// The watcher's half of the kill signal.
class KillReceiver {
 public:
  explicit KillReceiver(std::shared_ptr<KillChannel> channel) : channel_(std::move(channel)) {}
  KillReceiver(KillReceiver&&) noexcept = default;
  KillReceiver& operator=(KillReceiver&&) noexcept = default;
  ~KillReceiver();  // stops listening
  // From now on a send fails. True when the signal was sent (or its sender
  // dropped) before.
  bool stop_listening();

 private:
  std::shared_ptr<KillChannel> channel_;
};

// A fresh kill signal for the child: sending it wakes the child's waiter.
std::pair<KillSender, KillReceiver> make_kill_signal(std::shared_ptr<platform::Child> child);

// Blocks until the game ends or the kill signal completes, then removes the
// running entry, adds the play time to the instance (saved; a save failure
// is ignored) and queues "instances_changed", the log "Game exited with code
// {}" and "game_exit" {instance, code, crashed}, in this order. A game ended
// by the kill is "killed" with code null and not crashed; any other end with
// a code other than 0 is crashed (a death by signal n has code 128 + n).
void watch_game_exit(CoreState& state, const std::string& instance_id,
                     std::shared_ptr<platform::Child> child, KillReceiver kill,
                     uint64_t started_at);

// Sets the instance's last_played and saves it (a failure is ignored), then
// queues "instances_changed", also when no instance has the id.
void mark_played(CoreState& state, std::string_view instance_id, int64_t when);

// Takes the game's kill signal out of its entry and fires it; does not wait
// for the end. "Instance isn't running" without an entry or when a kill was
// already requested; "Game already exited." as send_kill says.
Status kill_instance(CoreState& state, std::string_view instance_id);
// Fires a kill signal taken out of its entry: "Game already exited." when
// the watcher has already seen the game end.
Status send_kill(KillSender sender);

}  // namespace tolvane
