/*
 * Fakes the back end's C functions on one static State that the test-side helpers in fake_core
 * read and script. core_start sets started according to the scripted result. Once started,
 * core_send gives each command text the next id, parses it, records it and runs the onSend hook,
 * which may queue a reply at once. core_poll hands out queued texts one per call as new char
 * arrays tracked in live, and core_free_string deletes only pointers that are live, logging any
 * other as misuse. reset frees what remains and restores a fresh State before each test.
 */
#include "fake_core.h"

#include <cstring>
#include <deque>
#include <set>

#include "tolvane_core.h"

namespace fake_core {
namespace {

struct State {
  bool startResult = true;
  bool started = false;
  int startCalls = 0;
  bool startGotNull = false;
  uint64_t nextId = 1;
  std::deque<std::string> queue;
  std::vector<Sent> sent;
  std::function<void(const Sent&)> hook;
  // Pointers core_poll returned that have not been freed yet; liveStrings reports their number.
  std::set<char*> live;
  std::vector<std::string> misuse;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void reset() {
  // Strings still live belong to the test that ended; free them so one
  // test's leak is not reported again by the next.
  for (char* p : state().live) delete[] p;
  // Assigning a default State puts nextId back to 1 and clears the queue, the sent list, the hook
  // and misuse. It also leaves started false.
  state() = State{};
}

void setStartResult(bool ok) {
  state().startResult = ok;
}
void setStarted(bool started) {
  state().started = started;
}
int startCalls() {
  return state().startCalls;
}
bool startGotNull() {
  return state().startGotNull;
}

void queueText(std::string text) {
  state().queue.push_back(std::move(text));
}
void queue(const Json& message) {
  queueText(message.dump());
}
void replyOk(uint64_t id, const Json& data) {
  queue(Json{{"type", "response"}, {"id", id}, {"ok", true}, {"data", data}});
}
void replyError(uint64_t id, const std::string& error) {
  queue(Json{{"type", "response"}, {"id", id}, {"ok", false}, {"error", error}});
}
size_t queued() {
  return state().queue.size();
}

const std::vector<Sent>& sent() {
  return state().sent;
}
std::vector<Sent> sentOf(const std::string& cmd) {
  std::vector<Sent> out;
  for (const Sent& s : state().sent)
    if (s.cmd == cmd) out.push_back(s);
  return out;
}
size_t count(const std::string& cmd) {
  return sentOf(cmd).size();
}
Sent only(const std::string& cmd) {
  const std::vector<Sent> all = sentOf(cmd);
  EXPECT_EQ(all.size(), 1u) << "\"" << cmd << "\" sent " << all.size() << " times";
  // When the count is wrong the test goes on with a default Sent (id 0, empty cmd), or with the
  // first of several.
  return all.empty() ? Sent{} : all.front();
}

void onSend(std::function<void(const Sent&)> hook) {
  state().hook = std::move(hook);
}

size_t liveStrings() {
  return state().live.size();
}
const std::vector<std::string>& misuse() {
  return state().misuse;
}

}  // namespace fake_core

using fake_core::state;

int core_start(const char* data_dir) noexcept {
  ++state().startCalls;
  state().startGotNull = data_dir == nullptr;
  // A false startResult does not clear started. Once started, by an earlier call or by setStarted,
  // core_start keeps returning 0.
  if (state().startResult) state().started = true;
  return state().started ? 0 : 1;
}

uint64_t core_send(const char* command_json) noexcept {
  // Sends before start return 0 and are not recorded, so recorded ids always begin at 1.
  if (!state().started) return 0;
  fake_core::Sent s;
  s.id = state().nextId++;
  s.text = command_json;
  // Parsing without exceptions turns invalid text into a discarded value. cmd stays empty unless
  // the text is an object with a string cmd.
  s.json = nlohmann::json::parse(s.text, nullptr, false);
  if (s.json.is_object() && s.json.contains("cmd") && s.json["cmd"].is_string())
    s.cmd = s.json["cmd"].get<std::string>();
  state().sent.push_back(s);
  if (state().hook) state().hook(state().sent.back());
  return s.id;
}

char* core_poll() noexcept {
  if (state().queue.empty()) return nullptr;
  const std::string& text = state().queue.front();
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  state().queue.pop_front();
  state().live.insert(copy);
  return copy;
}

void core_free_string(char* s) noexcept {
  if (!s) return;
  // erase returns 0 for a pointer not in live. A second free, or a free of a pointer never handed
  // out, is logged and not deleted.
  if (state().live.erase(s) == 0) {
    state().misuse.push_back("a string freed twice, or never handed out");
    return;
  }
  delete[] s;
}
