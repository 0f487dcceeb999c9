/*
 * Runs the launcher window's frames and keeps its copy of the backend's state. Requests go out
 * through backend.send with a reply callback, and drain hands queued events to onEvent. applyState
 * parses get_state replies into instances, accounts, running IDs and, once, the stored settings. A
 * setting edit only records a time, and frame saves after kSaveDelay, so a burst of edits makes
 * one request; flushAtClose sends a pending save and waits a bounded time for replies.
 */
#include "app.h"

#include <thread>

#include "uikit/clock.h"
#include "uikit/theme.h"
#include "uikit/toasts.h"

// Nothing is sent when the backend fails to start; otherwise the state request goes out before the
// first frame.
bool App::init() {
  if (!backend.start()) return false;
  refreshState();
  loadVersions(false);
  startTime = ImGui::GetTime();
  return true;
}

// Events are drained before anything is drawn, so this frame shows what they changed;
// refreshPending lets any code ask for a new get_state, which goes out here at most once per
// frame.
void App::frame(bool maximized) {
  ui::beginFrame(ImGui::GetIO().DeltaTime, settings.reduce_motion);
  drain();
  if (refreshPending) refreshState();
  // settingsChangedAt is -1 when no edit is pending; after an edit at 10.0 s, the save goes out on
  // the first frame past 10.0 plus kSaveDelay, and each newer edit moves that point.
  if (settingsChangedAt >= 0 && ImGui::GetTime() - settingsChangedAt > kSaveDelay) {
    saveSettings();
    settingsChangedAt = -1;
  }

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::Begin("##root", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  sceneDim = ui::anim(ImGui::GetID("##scenedim"), page != PageHome ? 1.0f : 0.0f, 6);
  drawPages();
  // The title bar comes after the pages in the same window, so it is drawn over them.
  drawTitleBar(maximized);
  ImGui::End();

  drawDock();
  drawEditor();
  drawLoginModal();
  drawConfirmDelete();
  drawSkinModal();
  ui::drawToasts();
  drawSplash();
}

void App::refreshState() {
  // The flag is cleared before sending, so a request raised while this one is pending schedules
  // another.
  refreshPending = false;
  backend.send("get_state", nullptr, [this](bool ok, const Json& data, const std::string& error) {
    // A failed reply leaves the current lists as they are and shows the error as a toast.
    if (ok) {
      applyState(data);
    } else {
      ui::pushToast(ui::ToastError, error);
    }
  });
}

// Missing members take defaults: vanilla for the loader, 0 for the numbers.
InstanceInfo parseInstance(const Json& object) {
  InstanceInfo info;
  info.id = readString(object, "id");
  info.name = readString(object, "name");
  info.game_version = readString(object, "game_version");
  info.loader = readString(object, "loader", "vanilla");
  info.loader_version = readString(object, "loader_version");
  info.jvm_args = readString(object, "jvm_args");
  info.group = readString(object, "group");
  info.memory_mb = readUint32(object, "memory_mb", 0);
  info.width = readUint32(object, "width", 0);
  info.height = readUint32(object, "height", 0);
  info.icon = readUint32(object, "icon", 0);
  info.created_at = readInt64(object, "created_at", 0);
  info.last_played = readInt64(object, "last_played", 0);
  info.play_time_secs = readUint64(object, "play_time_secs", 0);
  return info;
}

namespace {

// The elements of an array member; none when it is absent or not an array.
const Json& arrayOf(const Json& object, const char* key) {
  static const Json empty = Json::array();
  const Json* v = member(object, key);
  return v && v->is_array() ? *v : empty;
}

const Json& objectOf(const Json& object, const char* key) {
  static const Json empty = Json::object();
  const Json* v = member(object, key);
  return v && v->is_object() ? *v : empty;
}

AccountInfo parseAccount(const Json& object) {
  AccountInfo info;
  info.uuid = readString(object, "uuid");
  info.name = readString(object, "name");
  info.skin_url = readString(object, "skin_url");  // null reads as empty too
  info.skin_variant = readString(object, "skin_variant", "classic");
  info.expired = readBool(object, "expired", false);
  info.can_refresh = readBool(object, "can_refresh", false);
  return info;
}

}  // namespace

// Each list is rebuilt from the reply, skipping elements of the wrong type; the client mod
// versions become one text, so ["1.2", "1.3"] gives "1.2, 1.3".
void App::applyState(const Json& data) {
  instances.clear();
  for (const Json& element : arrayOf(data, "instances"))
    if (element.is_object()) instances.push_back(parseInstance(element));

  accounts.clear();
  for (const Json& element : arrayOf(data, "accounts"))
    if (element.is_object()) accounts.push_back(parseAccount(element));

  running.clear();
  for (const Json& element : arrayOf(data, "running"))
    if (element.is_string()) running.insert(element.get<std::string>());

  dataDir = readString(data, "data_dir");

  clientModVersions.clear();
  for (const Json& element : arrayOf(data, "client_mod_versions")) {
    if (!element.is_string()) continue;
    if (!clientModVersions.empty()) clientModVersions += ", ";
    clientModVersions += element.get_ref<const std::string&>();
  }

  const Json& stored = objectOf(data, "settings");
  selectedInstanceId = readString(stored, "selected_instance");
  selectedAccountUuid = readString(stored, "selected_account");
  // A stored instance ID that names no instance falls back to the first instance; the account ID
  // gets no such check.
  if (!selectedInstance() && !instances.empty()) selectedInstanceId = instances.front().id;

  // The block is taken once, and only from a reply that carries one: a reply
  // without it must not pass for the stored settings, which the first save
  // would then overwrite with the initial values.
  const Json* block = member(data, "settings");
  if (settingsLoaded || !block || !block->is_object()) return;
  const AppSettings initial;
  // Each setting missing from the block keeps its AppSettings default.
  settings.java_path = readString(stored, "java_path", initial.java_path);
  settings.jvm_args = readString(stored, "jvm_args", initial.jvm_args);
  settings.default_memory_mb = readInt32(stored, "default_memory_mb", initial.default_memory_mb);
  settings.concurrent_downloads =
      readInt32(stored, "concurrent_downloads", initial.concurrent_downloads);
  settings.minimize_on_launch = readBool(stored, "minimize_on_launch", initial.minimize_on_launch);
  settings.show_snapshots = readBool(stored, "show_snapshots", initial.show_snapshots);
  settings.client_mod = readBool(stored, "client_mod", initial.client_mod);
  const Json& uiBlock = objectOf(stored, "ui");
  settings.accent = readInt32(uiBlock, "accent", initial.accent);
  settings.reduce_motion = readBool(uiBlock, "reduce_motion", initial.reduce_motion);
  settings.particles = readBool(uiBlock, "particles", initial.particles);
  settings.client_id = readString(objectOf(stored, "auth"), "client_id");
  // The loaded accent is handed to the theme at once.
  ui::setAccent(settings.accent);
  settingsLoaded = true;
}

void App::saveSettings() {
  // Until a settings block has been taken there is nothing to save over, so a save due before then
  // sends nothing.
  if (!settingsLoaded) return;
  const AppSettings& s = settings;
  Json block = {
      {"java_path", s.java_path},
      {"jvm_args", s.jvm_args},
      {"default_memory_mb", s.default_memory_mb},
      {"concurrent_downloads", s.concurrent_downloads},
      {"minimize_on_launch", s.minimize_on_launch},
      {"show_snapshots", s.show_snapshots},
      {"client_mod", s.client_mod},
      {"ui",
       {{"accent", s.accent}, {"reduce_motion", s.reduce_motion}, {"particles", s.particles}}},
  };
  // Counts saves whose reply has not come; flushAtClose waits for it to return to zero.
  ++savesInFlight;
  backend.send("save_settings", Json{{"settings", std::move(block)}},
               [this](bool ok, const Json&, const std::string& error) {
                 --savesInFlight;
                 if (!ok) ui::pushToast(ui::ToastError, "Couldn't save settings: " + error);
               });
}

void App::settingsChanged() {
  // Only marks the time; frame sends the save once the delay has passed.
  settingsChangedAt = ImGui::GetTime();
}

void App::selectInstance(const std::string& id) {
  selectedInstanceId = id;
  // The local choice changes at once; with a null callback, the reply is not examined.
  backend.send("select_instance", Json{{"id", id}}, nullptr);
}

// The pointers point into the vectors, so they last only until the next applyState clears them.
const InstanceInfo* App::selectedInstance() const {
  for (const InstanceInfo& i : instances)
    if (i.id == selectedInstanceId) return &i;
  return nullptr;
}

const AccountInfo* App::selectedAccount() const {
  for (const AccountInfo& a : accounts)
    if (a.uuid == selectedAccountUuid) return &a;
  return nullptr;
}

void App::setPage(int newPage) {
  if (newPage == page) return;
  page = newPage;
  pageChangedAt = ImGui::GetTime();
}

void App::drain() {
  backend.poll([this](const Json& event) { onEvent(event); });
}

void App::flushSettings() {
  if (settingsChangedAt < 0) return;
  // The mark is cleared first, so frame does not send the same save again.
  settingsChangedAt = -1;
  saveSettings();
}

// True once every save has been answered, false when the limit passes first; a 100 ms limit allows
// at most about 20 rounds of draining.
bool App::flushAtClose(std::chrono::milliseconds limit) {
  flushSettings();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    drain();
    if (savesInFlight <= 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The C interface has no blocking poll; this short wait happens once, at
    // close, while the window is already hidden.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
