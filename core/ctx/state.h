// The back end's one shared state: built once by the start-up, shared by
// every task through a shared pointer, each mutable member behind its own
// lock. Where two locks are held at once, accounts comes before settings;
// the event queue's lock is always innermost.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "auth/account.h"
#include "ctx/endpoints.h"
#include "ctx/http.h"
#include "ctx/paths.h"
#include "ctx/settings.h"
#include "instances/instance.h"

namespace tolvane {

class Runtime;
struct VersionManifest;

// A value with the mutex that guards it; the value is reached only under it.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard g(lock_);
    return f(value_);
  }

 private:
  std::mutex lock_;
  T value_;
};

// The settings behind a reader-writer lock.
class SharedSettings {
 public:
  explicit SharedSettings(Settings s) : value_(std::move(s)) {}
  Settings copy() const {
    std::shared_lock g(lock_);
    return value_;
  }
  template <class F>
  decltype(auto) write(F&& f) {
    std::unique_lock g(lock_);
    return f(value_);
  }

 private:
  mutable std::shared_mutex lock_;
  Settings value_;
};

// The sending half of a game's one-shot kill signal, which carries no
// value; the receiving half belongs to the game's exit watcher. Both are
// made and implemented with the watcher (launch/game.h). Move-only.
struct KillChannel;
class KillSender {
 public:
  explicit KillSender(std::shared_ptr<KillChannel> channel);
  KillSender(KillSender&& other) noexcept;
  KillSender& operator=(KillSender&& other) noexcept;
  // Dropped unsent, it still ends the watcher's wait, which then kills the game.
  ~KillSender();
  // Fires the signal; false when the watcher no longer listens because it
  // has already seen the game end.
  bool send() &&;

 private:
  void close() noexcept;
  std::shared_ptr<KillChannel> channel_;
};

// One started game, keyed by instance id in `running`, from its start until
// its exit watcher has seen it end.
struct RunningGame {
  std::optional<KillSender> kill;  // present until a kill is requested
  std::optional<uint32_t> pid;     // absent when the system reported none
  uint64_t started_at = 0;         // Unix seconds at the start of the process
};

// The flag an interactive sign-in watches; setting it asks the sign-in to stop.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct CoreState {
  CoreState(Paths p, std::shared_ptr<HttpClient> client, Endpoints ep, Settings s, AccountStore a,
            std::vector<Instance> list)
      : paths(std::move(p)),
        http(std::move(client)),
        endpoints(std::move(ep)),
        settings(std::move(s)),
        accounts(std::move(a)),
        instances(std::move(list)) {}

  const Paths paths;
  const std::shared_ptr<HttpClient> http;
  const Endpoints endpoints;
  SharedSettings settings;
  Guarded<AccountStore> accounts;
  Guarded<std::vector<Instance>> instances;
  Guarded<std::unordered_map<std::string, RunningGame>> running;
  Guarded<std::unordered_set<std::string>> launching;
  Guarded<CancelFlag> login_cancel;
  Guarded<std::shared_ptr<const VersionManifest>> manifest_cache;
  // One lock per content folder, keyed "<instance id>/<kind>": an install
  // and a removal in one folder never interleave their file and index work.
  Guarded<std::unordered_map<std::string, std::shared_ptr<std::mutex>>> content_locks;
  // Set by the start-up before the state is shared; never changes after.
  Runtime* runtime = nullptr;
  // Held across taking a copy of the settings and writing settings.json, so
  // the file always ends with the latest settings.
  std::mutex settings_file_lock;
};

using StatePtr = std::shared_ptr<CoreState>;

std::optional<Instance> find_instance(CoreState& state, std::string_view id);
Json state_snapshot(CoreState& state);
// Writes the live settings to settings.json; the caller holds no settings lock.
Status write_settings(CoreState& state);

}  // namespace tolvane
