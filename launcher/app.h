// The launcher's one application object: the bridge to the back end, the copy
// of its state that the pages draw, the front end's own state (page, dialogs,
// tasks, console) and the per-frame driver. One App lives for the whole run on
// the UI thread; replies and events change it only before a frame draws.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend.h"
#include "imgui.h"
#include "uikit/modal.h"

// The settings block: the back end's settings plus the front end's own "ui"
// members. Taken from the first "get_state" reply only, sent whole by
// "save_settings".
struct AppSettings {
  std::string java_path;
  std::string jvm_args;
  int32_t default_memory_mb = 4096;
  int32_t concurrent_downloads = 16;
  bool minimize_on_launch = true;
  bool show_snapshots = false;
  bool client_mod = true;
  int32_t accent = 0;  // accent preset index
  bool reduce_motion = false;
  bool particles = true;
  std::string client_id;  // shown only, never sent
};

// The front end's copy of one instance record.
struct InstanceInfo {
  std::string id, name, game_version;
  std::string loader = "vanilla";
  std::string loader_version, jvm_args, group;
  // Unsigned 32-bit as the back end stores them: a hand-edited record with a
  // value above 2^31 goes back as stored, never wrapped negative and refused.
  uint32_t memory_mb = 0, width = 0, height = 0;
  uint32_t icon = 0;                        // index of the procedural instance picture
  int64_t created_at = 0, last_played = 0;  // unix seconds
  uint64_t play_time_secs = 0;
};

// The front end's copy of one account view.
struct AccountInfo {
  std::string uuid, name;
  std::string skin_url;  // empty when the back end has none
  std::string skin_variant = "classic";
  bool expired = false, can_refresh = false;
};

struct VersionEntry {
  std::string id, type;
  std::string releaseTime;  // the date only: the first 10 characters
};

struct LoaderEntry {
  std::string version;
  bool stable = false;
};

// One long-running back-end task; a launch's task is its instance id.
struct TaskState {
  std::string stage;
  uint64_t current = 0, total = 0;
  bool active = false;
  float anim = 0;  // the fraction shown, eased toward current / total
};

enum LogLevel : int32_t { LogNormal = 0, LogWarning = 1, LogError = 2, LogLauncher = 3 };

struct LogLine {
  std::string text;
  int32_t level = LogNormal;
};

// The instance editor dialog.
struct EditorState {
  ui::ModalState modal;
  bool create = true;
  InstanceInfo work;
  std::string versionSearch;
  int filter = 0;        // 0 releases, 1 snapshots, 2 old
  int loaderChoice = 0;  // 0 Vanilla, 1 Fabric
  bool busy = false;     // a create or update is in flight
  std::string error;
};

enum LoginStage : int {
  LoginIdle = 0,
  LoginBrowser = 1,
  LoginXbox = 2,
  LoginSignedIn = 3,
  LoginFailed = 4
};

// The sign-in dialog.
struct LoginState {
  ui::ModalState modal;
  int stage = LoginIdle;
  std::string url, error, name;
  double time = 0;  // when stage 3 was reached, on the library's clock
};

struct DeleteDialog {
  ui::ModalState modal;
  std::string id, name;
};

// Set by the title bar and the event handler, acted on and cleared by the
// window loop.
struct WindowRequests {
  bool minimize = false, toggleMaximize = false, close = false;  // one frame each
  bool dragZone = false;  // the mouse is in the title bar's drag zone; rewritten every frame
  bool minimizeAfterLaunch = false;
};

enum Page : int {
  PageHome = 0,
  PageInstances = 1,
  PageBrowse = 2,
  PageAccounts = 3,
  PageConsole = 4,
  PageSettings = 5
};

// Browse page: one Modrinth search hit and one file of an instance's content.
struct SearchHit {
  std::string id, title, author, description, icon_url;
  uint64_t downloads = 0;
};

struct ContentEntry {
  std::string file, title, icon_url, project_id, version;
  bool enabled = true;
};

namespace platform {
class SkinChooser;
}

class App {
 public:
  static constexpr size_t kConsoleLines = 6000;  // per instance; older lines are dropped
  static constexpr double kSaveDelay = 0.6;      // seconds after the last settings change

  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- start-up, frame, state ----------------------------------------------

  // Starts the back end and asks for the state and the version list; false
  // when the back end did not start (nothing is sent then).
  bool init();
  // One frame: drains the back end, sends what is due, draws everything.
  void frame(bool maximized);
  void refreshState();
  void applyState(const Json& data);
  // Sends the settings block; nothing before the block came from a
  // "get_state" reply, which would write the initial values over every
  // stored setting.
  void saveSettings();
  // Arms the save timer: the block goes out kSaveDelay after the last change.
  void settingsChanged();
  void selectInstance(const std::string& id);
  const InstanceInfo* selectedInstance() const;  // valid until the next applyState
  const AccountInfo* selectedAccount() const;
  void setPage(int page);  // stamps the page time only when the page changes

  // --- close ---------------------------------------------------------------

  // Handles what is queued, without drawing.
  void drain();
  // Sends a pending settings change at once.
  void flushSettings();
  // flushSettings, then drains until every "save_settings" in flight has
  // replied or the limit has passed; true when none is left in flight.
  bool flushAtClose(std::chrono::milliseconds limit);

  // --- events --------------------------------------------------------------

  void onEvent(const Json& event);
  void appendLog(const std::string& instance, LogLine line);

  // --- commands ------------------------------------------------------------

  void launch(const std::string& id);
  void kill(const std::string& id);
  void loadVersions(bool refresh);
  void loadFabric(const std::string& gameVersion);
  void startLogin();
  // Closes the sign-in dialog's session in the back end; the reply is not
  // looked at.
  void cancelLogin();
  void openEditor(const InstanceInfo* instance);
  void submitEditor();
  static Json editorPayload(const InstanceInfo& work);
  // The delete dialog's "Delete"; the toast names the instance as it was
  // called when the command went out.
  void deleteInstance(const std::string& id, const std::string& name);
  // "instance" with an id, or "data"; a failure shows its error as a toast,
  // so a click never silently does nothing.
  void openFolder(const std::string& target, const std::string& id = {});
  void selectAccount(const std::string& uuid);
  void removeAccount(const std::string& uuid, const std::string& name);
  void openSkinDialog(const AccountInfo& account);
  void uploadSkin(const std::string& path);
  void resetSkin();

  // Reply handlers. `session` is the dialog session that sent the request:
  // a reply from an older one still toasts and refreshes but leaves the
  // dialog as it is now.
  void onVersions(bool ok, const Json& data, const std::string& error);
  void onFabricLoaders(const std::string& gameVersion, bool ok, const Json& data);
  void onLoginResult(uint64_t session, bool ok, const Json& data, const std::string& error);
  void onEditorSaved(uint64_t session, bool create, bool ok, const Json& data,
                     const std::string& error);
  void onSkinReply(uint64_t session, bool reset, bool ok, const std::string& error);

  // --- drawing (pages/) ----------------------------------------------------

  void drawPages();
  void drawTitleBar(bool maximized);
  void drawDock();
  void drawEditor();
  void drawLoginModal();
  void drawConfirmDelete();
  void drawSkinModal();
  void drawSplash();
  void pageHome(ImVec2 min, ImVec2 max);
  void pageInstances();
  void pageBrowse();
  void pageAccounts();
  void pageConsole();
  void pageSettings();

  // Home and Instances pages: the play/stop button with the launch progress
  // (null: dimmed and inert) and one instance card, true when the card itself
  // was clicked.
  void drawPlayButton(const InstanceInfo* instance, ImVec2 size);
  bool drawInstanceCard(const InstanceInfo& instance, ImVec2 size, float entrance);

  // --- state ---------------------------------------------------------------

  Backend backend;
  WindowRequests requests;
  bool refreshPending = false;  // several events in one frame make one "get_state"
  bool settingsLoaded = false;
  int savesInFlight = 0;  // "save_settings" sent and not yet answered

  // Snapshot of the back end's state.
  std::vector<InstanceInfo> instances;
  std::vector<AccountInfo> accounts;
  std::set<std::string> running;
  std::string selectedInstanceId, selectedAccountUuid;
  std::string dataDir;
  std::string clientModVersions;  // joined with ", "

  std::vector<VersionEntry> versions;
  std::string latestRelease;
  bool versionsLoading = false;

  std::map<std::string, std::vector<LoaderEntry>> fabricLoaders;  // by game version
  std::set<std::string> fabricFetching;

  std::map<std::string, TaskState> tasks;
  std::map<std::string, std::deque<LogLine>> console;  // by instance id, oldest first
  std::map<std::string, int64_t> startTimes;           // unix seconds of "game_started"

  AppSettings settings;
  double settingsChangedAt = -1;  // library clock of the last unsaved change; -1 none

  int page = PageHome;
  double pageChangedAt = 0;
  float sceneDim = 0;

  // Page state.
  std::string heroId;
  double heroChangedAt = 0;
  std::string instanceSearch;
  std::string consoleTab, consoleFilter;
  bool autoScroll = true;
  std::set<std::string> installing;  // project ids whose install is in flight

  DeleteDialog deleteDialog;
  EditorState editor;
  LoginState login;
  ui::ModalState skinModal;
  std::string skinUuid;
  int skinModel = 0;  // 0 classic, 1 slim
  bool skinBusy = false;
  std::string skinError;

  // Dialog sessions, bumped each time the dialog opens.
  uint64_t editorSession = 0, loginSession = 0, skinSession = 0;

  double startTime = 0;  // library clock at the end of init, for the splash

  // --- pictures, accounts, sign-in, skin dialog, Browse ---------------------

  // The circular avatar of an account: its skin's face when the texture is
  // there, else the letter avatar (dock, home, accounts page).
  void drawAvatar(ImDrawList* dl, ImVec2 centre, float radius, const AccountInfo& account);

  // Browse page: sends one "content_search"; reset starts a new list,
  // otherwise the next page is appended at the current count.
  void browseSearch(bool reset);
  // Asks for the target's content of the current kind; nothing without one.
  void browseLoadInstalled();
  // Replies; one for an older serial or key changes nothing.
  void onSearchResults(int64_t serial, bool ok, const Json& data, const std::string& error);
  void onContentList(const std::string& key, bool ok, const Json& data, const std::string& error);
  void onContentInstalled(const std::string& project, const std::string& title, bool ok,
                          const Json& data, const std::string& error);
  void browseInstall(const SearchHit& hit);
  void browseToggle(ContentEntry& entry, bool enabled);
  void browseRemove(const ContentEntry& entry);

  int32_t browseKind = 0;  // 0 "mod", 1 "resourcepack"
  int32_t browseView = 0;  // 0 Discover, 1 Installed
  int32_t browseSort = 0;  // 0 relevance, 1 downloads, 2 newest, 3 updated
  std::string browseQuery, browseTarget;
  std::string browseLastKey;      // the key of the last search sent
  double queryEditedAt = -1;      // library clock of an edit not yet searched; -1 none
  int64_t searchSerial = 0;
  bool searching = false;
  int32_t searchTotal = 0;
  std::vector<SearchHit> results;
  std::vector<ContentEntry> installedContent;
  std::string installedKey;  // target + "|" + kind of the list last asked for

  // Skin dialog: the file chooser running beside the frame loop, and the
  // dialog session that started it (only that session takes its result).
  std::shared_ptr<platform::SkinChooser> skinChooser;
  uint64_t skinChooserSession = 0;
};

InstanceInfo parseInstance(const Json& object);
// 0 normal, 1 warning, 2 error, 3 launcher; case-sensitive byte tests.
int32_t logLevel(const std::string& stream, const std::string& line);
// Seconds since 1970-01-01 UTC, rounded toward zero.
int64_t unixNow();
// ASCII letters lower-cased; every other byte kept.
std::string toLower(std::string text);
