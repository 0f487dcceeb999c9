// The four C functions, the start-up behind core_start and the one
// process-wide Core. Nothing thrown inside may cross these functions: they
// are noexcept, so an escaping fault ends the process instead.
#include <atomic>
#include <cstring>
#include <mutex>

#include "ctx/event_queue.h"
#include "ctx/runtime.h"
#include "lib/router.h"
#include "lib/startup.h"
#include "platform/paths.h"
#include "tolvane_core.h"

namespace tolvane {
namespace {

// The process-wide back end: the runtime that runs command tasks, the shared state every handler
// sees, and the id counter. The counter starts at 1, so 0 stays free for core_send's answer before
// any start.
struct Core {
  std::unique_ptr<Runtime> runtime;
  StatePtr state;
  std::atomic<uint64_t> next_id{1};
};

// Set once by the first successful start, never cleared.
std::atomic<Core*> g_core{nullptr};

// Guards the pending options between set_startup_options and the copy init_core takes of them.
std::mutex g_options_lock;
// Allocated once and never freed, so no destructor runs on the options at process exit.
StartupOptions& startup_options() {
  static StartupOptions* options = new StartupOptions;
  return *options;
}

Status init_core(const std::optional<std::string>& data_dir) {
  // A second call after a published start returns success and touches nothing.
  if (g_core.load()) return ok();

  fs::path root;
  // An empty data_dir is handled like a null one, and the platform's launcher folder is used
  // instead.
  if (data_dir && !data_dir->empty()) {
    root = path_from_utf8(*data_dir);
  } else {
    std::optional<fs::path> base = platform::launcher_data_dir();
    if (!base) return Error("no data dir");
    root = *base;
  }
  Paths paths = Paths::make(root);
  TRY_STATUS(paths.create_dirs());

  Settings settings = default_settings();
  // A missing or unparsable settings file keeps the defaults and does not fail the start.
  if (auto text = read_file(paths.root / "settings.json")) {
    if (auto read = settings_from_text(*text)) settings = std::move(read).value();
  }

  StartupOptions options;
  {
    std::lock_guard g(g_options_lock);
    // Copied under the lock, so a concurrent set_startup_options replaces the options either
    // wholly before this start or wholly after it.
    options = startup_options();
  }
  TRY(std::shared_ptr<HttpClient> http, HttpClient::create(options.http));

  AccountStore accounts = load_accounts(paths.root / "accounts.dat");
  std::vector<Instance> instances = scan_instances(paths.instances);
  sort_instances(instances);

  auto state = std::make_shared<CoreState>(std::move(paths), std::move(http), std::move(options.endpoints),
                                           std::move(settings), std::move(accounts), std::move(instances));
  TRY(std::unique_ptr<Runtime> runtime, Runtime::create());
  // The state only borrows the runtime; the Core built below owns it.
  state->runtime = runtime.get();

  auto core = std::make_unique<Core>();
  core->runtime = std::move(runtime);
  core->state = std::move(state);
  Core* expected = nullptr;
  if (g_core.compare_exchange_strong(expected, core.get())) core.release();
  // Otherwise another start won; this one's runtime is shut down here.
  return ok();
}

}  // namespace

Status use_endpoints_file(const std::string& file) {
  auto text = read_file(file);
  if (!text) return std::move(text).error().context("reading " + file);
  auto value = parse_json(*text);
  if (!value) return std::move(value).error().context("parsing " + file);
  auto endpoints = endpoints_from_json(*value);
  if (!endpoints) return std::move(endpoints).error().context(file);
  StartupOptions options;
  options.endpoints = std::move(endpoints).value();
  set_startup_options(std::move(options));
  return ok();
}

void set_startup_options(StartupOptions options) {
  std::lock_guard g(g_options_lock);
  startup_options() = std::move(options);
}

}  // namespace tolvane

using namespace tolvane;

extern "C" int core_start(const char* data_dir) noexcept {
  std::optional<std::string> dir;
  if (data_dir) dir = lossy_utf8(data_dir);
  Status started = init_core(dir);
  if (started.ok()) return 0;
  // A failed start is reported twice: by the return value 1 and by an error toast the front end
  // picks up through core_poll.
  push_event({{"type", "toast"},
              {"kind", "error"},
              {"message", "Backend failed to start: " + started.error().text()}});
  return 1;
}

extern "C" uint64_t core_send(const char* command_json) noexcept {
  Core* core = g_core.load();
  // Before a successful start there is no Core, and 0 is returned; no real command id can be 0.
  if (!core) return 0;
  uint64_t id = core->next_id.fetch_add(1);
  std::string text = command_json ? lossy_utf8(command_json) : std::string();
  // The task holds its own reference to the state and its own copy of the text, so the caller's
  // buffer may be reused as soon as core_send returns. The reply arrives later as an event
  // carrying the returned id.
  core->runtime->spawn([state = core->state, id, text = std::move(text)]() mutable {
    run_command_task(std::move(state), id, std::move(text));
  });
  return id;
}

extern "C" char* core_poll(void) noexcept {
  std::optional<std::string> text = pop_event();
  if (!text) return nullptr;
  // The caller owns the copy, including its terminating NUL, and must hand it back to
  // core_free_string, which pairs this new[] with delete[].
  char* out = new char[text->size() + 1];
  std::memcpy(out, text->c_str(), text->size() + 1);
  return out;
}

extern "C" void core_free_string(char* s) noexcept { delete[] s; }
