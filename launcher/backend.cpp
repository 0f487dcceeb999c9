#include "backend.h"

#include <utility>

#include "tolvane_core.h"

bool Backend::start() {
  return core_start(nullptr) == 0;
}

void Backend::send(const std::string& command, Json args, ReplyCallback callback) {
  if (!args.is_object()) args = Json::object();
  args["cmd"] = command;
  const uint64_t id = core_send(compactText(args).c_str());
  if (id == 0) {
    if (callback) callback(false, Json(), "Backend not running");
    return;
  }
  if (callback) pending_[id] = std::move(callback);
}

void Backend::poll(const EventHandler& onEvent) {
  for (int pass = 0; pass < kMaxPerPoll; ++pass) {
    char* text = core_poll();
    if (!text) return;
    const Json message = parseText(text);
    core_free_string(text);
    // The back end writes only objects; anything else (unparsable text
    // included) is dropped rather than guessed at.
    if (!message.is_object()) continue;

    if (readString(message, "type") != "response") {
      onEvent(message);
      continue;
    }
    const auto it = pending_.find(readUint64(message, "id", 0));
    if (it == pending_.end()) continue;
    // Out of the map before the call, so the callback may send (and so add
    // entries) safely.
    ReplyCallback callback = std::move(it->second);
    pending_.erase(it);
    if (readBool(message, "ok", false)) {
      const Json* data = member(message, "data");
      callback(true, data ? *data : Json(), std::string());
    } else {
      callback(false, Json(), readString(message, "error", "Unknown error"));
    }
  }
}
