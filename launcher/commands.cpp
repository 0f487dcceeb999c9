// Every command the front end sends, and what it does with the reply. Reply
// callbacks capture the App and copies of what they need (ids, names, the
// dialog session), never pointers into the App's lists, which a "get_state"
// reply may have replaced by then.
#include "app.h"
#include "uikit/toasts.h"

namespace {

// "──────── new session ────────": eight U+2500 on either side.
constexpr const char* kNewSession =
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94"
    "\x80 new session "
    "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94"
    "\x80";

// A reply handler that shows a failure as an error toast and ignores success.
ReplyCallback toastOnError() {
  // The handler captures nothing, so it reads no App member however late the reply arrives; a
  // fresh copy is made for each command.
  return [](bool ok, const Json&, const std::string& error) {
    if (!ok) ui::pushToast(ui::ToastError, error);
  };
}

}  // namespace

// Only the 26 ASCII capitals move, by the fixed distance between 'A' and 'a': "Fabric 1.20"
// becomes "fabric 1.20", while bytes of multi-byte UTF-8 text fall outside the range and stay as
// they are.
std::string toLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void App::launch(const std::string& id) {
  // Without any account nothing is sent and no task is touched; the user is moved to the Accounts
  // page instead.
  if (accounts.empty()) {
    ui::pushToast(ui::ToastWarning, "Add a Microsoft account to play.");
    setPage(PageAccounts);
    return;
  }
  // operator[] creates the task on an instance's first launch; a relaunch reuses the entry, so
  // stage, counts and the eased fraction are all reset here so the bar does not start where the
  // last run ended.
  TaskState& task = tasks[id];
  task.active = true;
  task.stage = "Preparing";
  task.current = task.total = 0;
  task.anim = 0;
  // The separator is logged before the send, so it comes ahead of every line the new game session
  // writes to this instance's console.
  appendLog(id, {kNewSession, LogLauncher});
  backend.send("launch", Json{{"id", id}},
               [this, id](bool ok, const Json&, const std::string& error) {
                 // The task is looked up again by the copied id, and it stops showing as active
                 // whether the launch succeeded or failed.
                 tasks[id].active = false;
                 if (!ok) ui::pushToast(ui::ToastError, error);
               });
}

void App::kill(const std::string& id) {
  backend.send("kill", Json{{"id", id}}, toastOnError());
}

void App::loadVersions(bool refresh) {
  // A call while a request is in flight is dropped along with its refresh flag.
  if (versionsLoading) return;
  versionsLoading = true;
  backend.send(
      "list_versions", Json{{"refresh", refresh}},
      [this](bool ok, const Json& data, const std::string& error) { onVersions(ok, data, error); });
}

void App::onVersions(bool ok, const Json& data, const std::string& error) {
  versionsLoading = false;
  if (!ok) {
    ui::pushToast(ui::ToastError, error);
    return;
  }
  // The old list is cleared only on success, so a failed request keeps the versions already shown.
  versions.clear();
  if (const Json* list = member(data, "versions"); list && list->is_array()) {
    for (const Json& v : *list) {
      VersionEntry entry;
      entry.id = readString(v, "id");
      entry.type = readString(v, "type");
      // substr keeps the whole string when it is shorter than 10 bytes:
      // "2023-06-07T09:00:00+00:00" becomes "2023-06-07", and a missing time stays empty.
      entry.releaseTime = readString(v, "releaseTime").substr(0, 10);
      versions.push_back(std::move(entry));
    }
  }
  const Json* latest = member(data, "latest");
  // A reply without "latest" clears latestRelease, and openEditor then gives a new instance that
  // empty game version.
  latestRelease = latest ? readString(*latest, "release") : std::string();
}

void App::loadFabric(const std::string& gameVersion) {
  if (gameVersion.empty()) return;
  // At most one request per game version per run: an answer already stored or one still in flight
  // both stop a second send.
  if (fabricLoaders.count(gameVersion) || fabricFetching.count(gameVersion)) return;
  fabricFetching.insert(gameVersion);
  backend.send("fabric_loaders", Json{{"game_version", gameVersion}},
               [this, gameVersion](bool ok, const Json& data, const std::string&) {
                 onFabricLoaders(gameVersion, ok, data);
               });
}

void App::onFabricLoaders(const std::string& gameVersion, bool ok, const Json& data) {
  fabricFetching.erase(gameVersion);
  // The entry exists from the first reply on, failed or not, so a version
  // the service does not answer for is not asked again in this run.
  std::vector<LoaderEntry>& list = fabricLoaders[gameVersion];
  // A failed or non-array reply leaves the empty entry in place, and drawing code sees no loaders
  // for that version.
  if (!ok || !data.is_array()) return;
  for (const Json& v : data)
    list.push_back({readString(v, "version"), readBool(v, "stable", false)});
}

void App::startLogin() {
  // The bump comes first, so any reply to an earlier sign-in attempt no longer matches
  // loginSession.
  ++loginSession;
  login.stage = LoginIdle;
  login.url.clear();
  login.error.clear();
  login.name.clear();
  login.time = 0;
  login.modal.open = true;
  login.modal.focusPending = true;
  const uint64_t session = loginSession;
  backend.send("login_start", nullptr,
               [this, session](bool ok, const Json& data, const std::string& error) {
                 onLoginResult(session, ok, data, error);
               });
}

void App::cancelLogin() {
  backend.send("login_cancel", nullptr, nullptr);
}

void App::onLoginResult(uint64_t session, bool ok, const Json& data, const std::string& error) {
  // A stale success still toasts and refreshes, but only the current session moves the dialog to
  // signed-in or failed.
  const bool current = session == loginSession;
  if (ok) {
    const std::string name = readString(data, "name");
    if (current) {
      login.stage = LoginSignedIn;
      login.name = name;
      login.time = ImGui::GetTime();
    }
    ui::pushToast(ui::ToastSuccess, "Signed in as " + name);
    refreshState();
    return;
  }
  // The user cancelled: the dialog is already closed.
  if (error.find("cancelled") != std::string::npos) return;
  if (current) {
    login.stage = LoginFailed;
    login.error = error;
  }
}

void App::openEditor(const InstanceInfo* instance) {
  ++editorSession;
  // The whole editor is reset, so search text, filter, busy flag and error from its last opening
  // are gone.
  editor = EditorState{};
  editor.create = instance == nullptr;
  if (instance) {
    // The editor works on a copy, so the listed instance is unchanged until a later state refresh
    // replaces it.
    editor.work = *instance;
  } else {
    editor.work.game_version = latestRelease;
    // New instances cycle through 8 icons by count: with 3 instances the new one gets icon 3, with
    // 8 it gets icon 0.
    editor.work.icon = static_cast<uint32_t>(instances.size() % 8);
  }
  editor.loaderChoice = editor.work.loader == "fabric" ? 1 : 0;
  // The version list is asked for only when none is loaded; loadVersions itself also skips a
  // second request in flight.
  if (versions.empty()) loadVersions(false);
  editor.modal.open = true;
  editor.modal.focusPending = true;
}

void App::submitEditor() {
  InstanceInfo& work = editor.work;
  // Any loaderChoice other than 1 means vanilla.
  work.loader = editor.loaderChoice == 1 ? "fabric" : "vanilla";
  // A vanilla instance never keeps a loader version, even one left over from switching away from
  // Fabric.
  if (work.loader == "vanilla") work.loader_version.clear();
  if (work.name.empty())
    work.name = (work.loader == "fabric" ? "Fabric " : "Minecraft ") + work.game_version;
  editor.busy = true;
  editor.error.clear();
  const bool create = editor.create;
  // create and the session are copied now, because the editor may be reopened for another instance
  // before the reply arrives.
  const uint64_t session = editorSession;
  backend.send(create ? "create_instance" : "update_instance",
               Json{{"instance", editorPayload(work)}},
               [this, session, create](bool ok, const Json& data, const std::string& error) {
                 onEditorSaved(session, create, ok, data, error);
               });
}

Json App::editorPayload(const InstanceInfo& work) {
  // created_at, last_played and play_time_secs are not part of the payload; only the editable
  // fields go out.
  return Json{
      {"id", work.id},
      {"name", work.name},
      {"game_version", work.game_version},
      {"loader", work.loader},
      {"loader_version", work.loader_version},
      {"jvm_args", work.jvm_args},
      {"group", work.group},
      {"memory_mb", work.memory_mb},
      {"width", work.width},
      {"height", work.height},
      {"icon", work.icon},
  };
}

void App::onEditorSaved(uint64_t session, bool create, bool ok, const Json& data,
                        const std::string& error) {
  // Only the dialog's own session clears busy and closes it or shows the error; an older session's
  // reply leaves the dialog alone.
  if (session == editorSession) {
    editor.busy = false;
    if (ok) {
      editor.modal.open = false;
    } else {
      editor.error = error;
    }
  }
  if (!ok) return;
  if (create) {
    selectedInstanceId = readString(data, "id");
    ui::pushToast(ui::ToastSuccess, "Created " + readString(data, "name", "instance"));
  }
  refreshState();
}

void App::deleteInstance(const std::string& id, const std::string& name) {
  backend.send("delete_instance", Json{{"id", id}},
               [this, name](bool ok, const Json&, const std::string& error) {
                 if (ok) {
                   ui::pushToast(ui::ToastInfo, "Deleted " + name);
                 } else {
                   ui::pushToast(ui::ToastError, error);
                 }
                 // The state is refreshed on failure as well as success, so the list matches what
                 // the back end holds either way.
                 refreshState();
               });
}

void App::openFolder(const std::string& target, const std::string& id) {
  Json args = {{"target", target}};
  // The id goes out only for the "instance" target; "data" sends the target alone.
  if (target == "instance") args["id"] = id;
  backend.send("open_folder", std::move(args), toastOnError());
}

void App::selectAccount(const std::string& uuid) {
  // The local choice changes at once, without waiting; the reply is dropped, so a failure shows
  // nothing.
  selectedAccountUuid = uuid;
  backend.send("select_account", Json{{"uuid", uuid}}, nullptr);
}

void App::removeAccount(const std::string& uuid, const std::string& name) {
  backend.send("remove_account", Json{{"uuid", uuid}},
               [this, name](bool ok, const Json&, const std::string& error) {
                 if (ok) {
                   ui::pushToast(ui::ToastInfo, "Removed " + name);
                 } else {
                   ui::pushToast(ui::ToastError, error);
                 }
                 refreshState();
               });
}

void App::openSkinDialog(const AccountInfo& account) {
  ++skinSession;
  skinModal = ui::ModalState{};
  skinUuid = account.uuid;
  // Any variant other than "slim" is treated as classic.
  skinModel = account.skin_variant == "slim" ? 1 : 0;
  skinBusy = false;
  skinError.clear();
  skinModal.open = true;
  skinModal.focusPending = true;
}

void App::uploadSkin(const std::string& path) {
  // When the back end is not running, send runs the callback before returning, so busy is cleared
  // again within this call.
  skinBusy = true;
  skinError.clear();
  const uint64_t session = skinSession;
  backend.send(
      "skin_upload",
      Json{{"uuid", skinUuid}, {"path", path}, {"variant", skinModel == 1 ? "slim" : "classic"}},
      [this, session](bool ok, const Json&, const std::string& error) {
        onSkinReply(session, false, ok, error);
      });
}

void App::resetSkin() {
  skinBusy = true;
  skinError.clear();
  const uint64_t session = skinSession;
  backend.send("skin_reset", Json{{"uuid", skinUuid}},
               [this, session](bool ok, const Json&, const std::string& error) {
                 onSkinReply(session, true, ok, error);
               });
}

void App::onSkinReply(uint64_t session, bool reset, bool ok, const std::string& error) {
  if (session == skinSession) {
    skinBusy = false;
    if (!ok) skinError = error;
  }
  // A failure is shown only in the dialog that sent it; a stale one shows nothing, while a stale
  // success still toasts and refreshes.
  if (!ok) return;
  if (reset) {
    ui::pushToast(ui::ToastInfo, "Skin reset to default");
  } else {
    ui::pushToast(ui::ToastSuccess, "Skin updated");
  }
  refreshState();
}
