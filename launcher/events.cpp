// Events of the back end: progress of long tasks, game output, game start and
// exit, changed lists, sign-in stages and the start-failure toast. None is
// answered; a changed list sets the refresh flag, which the frame turns into
// one "get_state".
#include <chrono>

#include "app.h"
#include "uikit/toasts.h"

int64_t unixNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int32_t logLevel(const std::string& stream, const std::string& line) {
  if (stream == "launcher") return LogLauncher;
  const auto has = [&](const char* text) { return line.find(text) != std::string::npos; };
  if (has("/ERROR]") || has("/FATAL]") || has("Exception") || line.rfind("\tat ", 0) == 0)
    return LogError;
  if (has("/WARN]")) return LogWarning;
  return LogNormal;
}

void App::appendLog(const std::string& instance, LogLine line) {
  std::deque<LogLine>& lines = console[instance];
  lines.push_back(std::move(line));
  while (lines.size() > kConsoleLines) lines.pop_front();
}

namespace {

int toastKind(const std::string& kind) {
  if (kind == "error") return ui::ToastError;
  if (kind == "success") return ui::ToastSuccess;
  if (kind == "warning") return ui::ToastWarning;
  return ui::ToastInfo;
}

}  // namespace

void App::onEvent(const Json& event) {
  const std::string type = readString(event, "type");
  if (type == "progress") {
    TaskState& t = tasks[readString(event, "task")];
    if (!t.active) t.anim = 0;
    t.active = true;
    t.stage = readString(event, "stage");
    t.current = readUint64(event, "current", 0);
    t.total = readUint64(event, "total", 0);
  } else if (type == "progress_done") {
    tasks[readString(event, "task")].active = false;
  } else if (type == "log") {
    const std::string line = readString(event, "line");
    appendLog(readString(event, "instance"), {line, logLevel(readString(event, "stream"), line)});
  } else if (type == "toast") {
    ui::pushToast(toastKind(readString(event, "kind", "info")), readString(event, "message"));
  } else if (type == "game_started") {
    const std::string instance = readString(event, "instance");
    running.insert(instance);
    startTimes[instance] = unixNow();
    consoleTab = instance;
    if (settings.minimize_on_launch) requests.minimizeAfterLaunch = true;
  } else if (type == "game_exit") {
    running.erase(readString(event, "instance"));
    if (readBool(event, "crashed", false)) {
      // Any number, clamped into 32 bits; null (a code the back end could
      // not read) and other types give -1.
      const Json* code = member(event, "code");
      const int32_t value = code ? clampedInt32(*code).value_or(-1) : -1;
      ui::pushToast(ui::ToastError, "The game crashed (exit code " + std::to_string(value) +
                                        "). Check the Console for details.");
    }
    refreshPending = true;
  } else if (type == "instances_changed" || type == "accounts_changed") {
    refreshPending = true;
  } else if (type == "login_status") {
    const std::string stage = readString(event, "stage");
    if (stage == "browser") {
      login.stage = LoginBrowser;
      login.url = readString(event, "url");
    } else if (stage == "xbox") {
      login.stage = LoginXbox;
    }
  }
}
