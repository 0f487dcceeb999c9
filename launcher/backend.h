// The front end's one way to the back end: commands go out as JSON text
// through core_send; replies and events come back through core_poll, drained
// once per frame. UI thread only. A reply callback stays in the pending map
// from its send until its reply is drained; none times out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "json_fields.h"

// Hears the outcome of one command: ok with the reply's data (null when it
// had none), or not ok with its error text.
using ReplyCallback = std::function<void(bool ok, const Json& data, const std::string& error)>;
using EventHandler = std::function<void(const Json& event)>;

class Backend {
 public:
  // A frame handles at most this many messages; a backlog (a game writing
  // thousands of lines a second, one "log" event each) spreads over the
  // following frames instead of stalling one.
  static constexpr int kMaxPerPoll = 2000;

  // Starts the back end on its default data folder, on this thread; true
  // when it runs. On failure the back end has queued a "toast" saying why.
  bool start();

  // Sends {"cmd": command, ...args}; args that are not an object count as {}.
  // The callback may be empty (the reply is then dropped). When the back end
  // is not running, the callback hears "Backend not running" before this
  // returns.
  void send(const std::string& command, Json args, ReplyCallback callback);

  // Drains up to kMaxPerPoll messages: replies go to their callbacks, every
  // other object to the handler. Callbacks may send.
  void poll(const EventHandler& onEvent);

  size_t pendingCount() const { return pending_.size(); }

 private:
  std::unordered_map<uint64_t, ReplyCallback> pending_;
};
