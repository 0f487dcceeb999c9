#include "launch/game.h"

#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "ctx/event_queue.h"
#include "ctx/text.h"
#include "lib/args.h"
#include "lib/commands.h"
#include "platform/thread.h"

namespace tolvane {

// One game's kill signal. `listening` turns false once, when the watcher
// has seen the game end or the signal; after that no send succeeds.
struct KillChannel {
  std::mutex lock;
  bool listening = true;
  bool fired = false;
  std::shared_ptr<platform::Child> child;  // woken on a send; released when listening stops
};

KillSender::KillSender(std::shared_ptr<KillChannel> channel) : channel_(std::move(channel)) {}
KillSender::KillSender(KillSender&& other) noexcept = default;
KillSender& KillSender::operator=(KillSender&& other) noexcept {
  if (this != &other) {
    close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}
KillSender::~KillSender() {
  close();
}

bool KillSender::send() && {
  std::shared_ptr<KillChannel> channel = std::move(channel_);
  if (!channel) return false;
  std::lock_guard g(channel->lock);
  if (!channel->listening) return false;
  channel->fired = true;
  channel->child->wake();
  return true;
}

void KillSender::close() noexcept {
  if (channel_) (void)std::move(*this).send();
}

KillReceiver::~KillReceiver() {
  if (channel_) stop_listening();
}

bool KillReceiver::stop_listening() {
  std::lock_guard g(channel_->lock);
  channel_->listening = false;
  channel_->child.reset();
  return channel_->fired;
}

std::pair<KillSender, KillReceiver> make_kill_signal(std::shared_ptr<platform::Child> child) {
  auto channel = std::make_shared<KillChannel>();
  channel->child = std::move(child);
  return {KillSender(channel), KillReceiver(channel)};
}

namespace {

constexpr std::string_view kTokenMask = "<access token>";

// Starts a thread that nobody joins. std::thread throws only when the
// system has no thread to give; that becomes an error here.
template <class Job>
Status start_detached(const char* name, Job job) {
  try {
    std::thread([name, job = std::move(job)]() mutable {
      platform::set_current_thread_name(name);
      job();
    }).detach();
  } catch (const std::system_error& e) {
    return Error(e.code().message());
  }
  return ok();
}

void start_pump(const char* thread_name, const std::string& instance_id,
                const std::string& access_token, std::unique_ptr<platform::OutputPipe> pipe,
                const char* stream) {
  // Without a thread the pipe closes with the job: the game's writes to that
  // stream fail and the game itself runs on, so the failure is only dropped output.
  (void)start_detached(thread_name, [instance_id, access_token, pipe = std::move(pipe), stream] {
    pump_game_output(instance_id, access_token, *pipe, stream);
  });
}

Json pid_value(std::optional<uint32_t> pid) {
  return pid ? Json(*pid) : Json(nullptr);
}

}  // namespace

std::string game_output_line(std::string_view bytes, std::string_view access_token) {
  std::string line = lossy_utf8(bytes);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return replace_all(std::move(line), access_token, kTokenMask);
}

void pump_game_output(const std::string& instance_id, const std::string& access_token,
                      platform::OutputPipe& pipe, std::string_view stream) {
  std::string bytes;
  while (pipe.read_line(bytes) == platform::OutputPipe::Read::Line) {
    emit_log(instance_id, stream, game_output_line(bytes, access_token));
  }
}

Result<std::optional<uint32_t>> start_game(CoreState& state, GameStart start) {
  const std::string id = start.instance.id;
  const std::string java = display(start.java);
  emit_progress(id, "Starting game", 0, 0);

  // The argument list holds the access token: it goes to the system and to
  // nothing else (no event, log line or error names it).
  platform::SpawnResult spawned =
      platform::spawn_child({start.java, std::move(start.arguments), start.game_dir});
  if (!spawned.child) return Error(std::move(spawned.error)).context("starting " + java);
  std::shared_ptr<platform::Child> child = std::move(spawned.child);
  std::optional<uint32_t> pid = child->id();
  std::unique_ptr<platform::OutputPipe> out = child->take_stdout();
  std::unique_ptr<platform::OutputPipe> err = child->take_stderr();
  std::pair<KillSender, KillReceiver> kill = make_kill_signal(child);

  // The watcher's thread is made before anything is announced and held
  // until the record exists: a game that cannot be watched is ended here and
  // fails like a start. Should this function unwind before opening the gate,
  // the watcher starts all the same: a game whose record was never made (its
  // kill signal dropped unsent) is ended, one with a record is watched.
  std::promise<uint64_t> gate;
  Status watcher = start_detached(
      "tolvane-game",
      [&state, id, child, receiver = std::move(kill.second), opened = gate.get_future()]() mutable {
        uint64_t started_at = 0;
        try {
          started_at = opened.get();
        } catch (const std::future_error&) {
          started_at = unix_now();
        }
        watch_game_exit(state, id, std::move(child), std::move(receiver), started_at);
      });
  if (!watcher) {
    if (child->kill()) (void)child->wait();
    return std::move(watcher).error().context("starting " + java);
  }

  emit_log(id, "launcher",
           "Launching " + start.instance.name + " (" + start.version_id + ") as " +
               start.player_name + " with " + java);
  start_pump("tolvane-stdout", id, start.access_token, std::move(out), "stdout");
  start_pump("tolvane-stderr", id, start.access_token, std::move(err), "stderr");

  uint64_t started_at = unix_now();
  state.running.with([&](std::unordered_map<std::string, RunningGame>& map) {
    // A record already there is dropped, and its unsent kill signal with it.
    map.insert_or_assign(id, RunningGame{std::move(kill.first), pid, started_at});
  });
  mark_played(state, id, static_cast<int64_t>(started_at));
  push_event({{"type", "game_started"}, {"instance", id}, {"pid", pid_value(pid)}});
  gate.set_value(started_at);
  return pid;
}

void watch_game_exit(CoreState& state, const std::string& instance_id,
                     std::shared_ptr<platform::Child> child, KillReceiver kill,
                     uint64_t started_at) {
  // Either the end or the signal woke the wait; what counts is whether a
  // send succeeded before the watcher stopped listening. A kill that was
  // answered with success is therefore always reported as a kill.
  (void)child->wait_or_wake();
  std::optional<int32_t> code;
  if (kill.stop_listening()) {
    // SIGKILL cannot be caught, so the end follows at once. When the kill is
    // refused the end is reported all the same and the process may run on.
    if (child->kill()) (void)child->wait();
  } else {
    code = child->wait();
  }
  uint64_t now = unix_now();
  uint64_t elapsed = now > started_at ? now - started_at : 0;  // a clock moved back adds nothing

  // Never both locks at once: the running map is released before the list is taken.
  state.running.with(
      [&](std::unordered_map<std::string, RunningGame>& map) { map.erase(instance_id); });
  state.instances.with([&](std::vector<Instance>& list) {
    if (Instance* inst = find_instance_mut(list, instance_id)) {
      inst->play_time_secs += elapsed;
      (void)save_instance(state.paths, *inst);
    }
  });
  push_event({{"type", "instances_changed"}});
  emit_log(instance_id, "launcher",
           "Game exited with code " + (code ? std::to_string(*code) : std::string("killed")));
  push_event({{"type", "game_exit"},
              {"instance", instance_id},
              {"code", code ? Json(*code) : Json(nullptr)},
              {"crashed", code.has_value() && *code != 0}});
}

void mark_played(CoreState& state, std::string_view instance_id, int64_t when) {
  state.instances.with([&](std::vector<Instance>& list) {
    if (Instance* inst = find_instance_mut(list, instance_id)) {
      inst->last_played = when;
      (void)save_instance(state.paths, *inst);
    }
  });
  push_event({{"type", "instances_changed"}});
}

Status kill_instance(CoreState& state, std::string_view instance_id) {
  std::optional<KillSender> sender = state.running.with(
      [&](std::unordered_map<std::string, RunningGame>& map) -> std::optional<KillSender> {
        auto it = map.find(std::string(instance_id));
        if (it == map.end() || !it->second.kill) return std::nullopt;
        std::optional<KillSender> taken = std::move(it->second.kill);
        it->second.kill.reset();
        return taken;
      });
  if (!sender) return Error("Instance isn't running");
  return send_kill(std::move(*sender));
}

Status send_kill(KillSender sender) {
  if (!std::move(sender).send()) return Error("Game already exited.");
  return ok();
}

Result<Json> cmd_kill(CoreState& state, const Json& args) {
  TRY(std::string id, arg_str(args, "id"));
  TRY_STATUS(kill_instance(state, id));
  return Json(nullptr);
}

}  // namespace tolvane
