/*
 * Keeps one process-wide first-in, first-out list of compact JSON texts behind a mutex. push_event
 * turns a value into text and appends it, pop_event takes the oldest, and the emit_ helpers build
 * the progress, progress_done and log event shapes.
 */
#include "ctx/event_queue.h"

#include <deque>
#include <mutex>

#include "ctx/json.h"

namespace tolvane {
namespace {

struct EventQueue {
  std::mutex lock;
  std::deque<std::string> entries;
};

// Never destroyed: threads of the back end may still push while the process exits.
EventQueue& queue() {
  // Allocated on first use and never deleted, so no destructor runs at exit.
  static EventQueue* q = new EventQueue;
  return *q;
}

}  // namespace

void push_event(const nlohmann::json& event) {
  // Turning the value into text before locking keeps the locked section down to the append.
  std::string text = compact_text(event);
  EventQueue& q = queue();
  std::lock_guard guard(q.lock);
  q.entries.push_back(std::move(text));
}

std::optional<std::string> pop_event() {
  EventQueue& q = queue();
  std::lock_guard guard(q.lock);
  if (q.entries.empty()) return std::nullopt;
  // The text is moved out before pop_front destroys the element.
  std::string front = std::move(q.entries.front());
  q.entries.pop_front();
  return front;
}

void emit_progress(std::string_view task, std::string_view stage, uint64_t current, uint64_t total) {
  push_event({{"type", "progress"},
              {"task", task},
              {"stage", stage},
              {"current", current},
              {"total", total}});
}

void emit_progress_done(std::string_view task) {
  push_event({{"type", "progress_done"}, {"task", task}});
}

void emit_log(std::string_view instance, std::string_view stream, std::string_view line) {
  push_event({{"type", "log"}, {"instance", instance}, {"stream", stream}, {"line", line}});
}

}  // namespace tolvane
