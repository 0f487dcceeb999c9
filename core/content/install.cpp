#include "content/install.h"

#include <unordered_set>
#include <vector>

#include "content/index.h"
#include "ctx/form.h"
#include "download/download.h"

namespace tolvane {
namespace {

std::string project_url(const CoreState& state, std::string_view project_id) {
  return state.endpoints.modrinth + "/project/" + url_segment(project_id);
}

// The project's versions for the instance, newest first as Modrinth lists
// them: filtered by loader (mods) and game version on the service's side.
Result<Json> version_list(CoreState& state, std::string_view project_id, bool mod, const std::string& game_version) {
  FormPairs query;
  if (mod) query.emplace_back("loaders", "[\"fabric\"]");
  query.emplace_back("game_versions", compact_text(Json::array({game_version})));
  std::string url = project_url(state, project_id) + "/version?" + form_encode(query);
  TRY(HttpResponse response, state.http->get(url));
  auto body = parse_json(response.body);
  if (!body) return std::move(body).error().context("error decoding response body from " + url);
  if (!body->is_array()) {
    return Error("invalid type: " + std::string(body->type_name()) + ", expected a sequence")
        .context("error decoding response body from " + url);
  }
  return std::move(body).value();
}

// The project record, for its title and icon. Its status is not examined:
// an error page or a body that is not JSON reads as null.
Result<Json> project_record(CoreState& state, std::string_view project_id) {
  auto response = state.http->get(project_url(state, project_id));
  if (!response) {
    if (response.error().kind() == ErrorKind::Status) return Json(nullptr);
    return std::move(response).error();
  }
  auto body = parse_json(response->body);
  return body ? std::move(body).value() : Json(nullptr);
}

// The file of a version: the first marked primary, else the first.
Result<Json> chosen_file(const Json& version) {
  const Json* files = json_member(version, "files");
  if (!files || !files->is_array() || files->empty()) return Error("version has no files");
  for (const Json& f : *files) {
    const Json* primary = json_member(f, "primary");
    if (primary && primary->is_boolean() && primary->get<bool>()) return f;
  }
  return files->front();
}

// A name from Modrinth becomes a file in the folder only as a content file
// name (check_file_name, the rule of toggle and remove) that is not hidden:
// the list leaves hidden names out.
Status check_download_name(const std::string& name) {
  if (name.starts_with('.') || !check_file_name(name)) {
    return Error("refusing unsafe file name " + name, ErrorKind::BadPath);
  }
  return ok();
}

DownloadItem download_item(const Json& file, const fs::path& target) {
  std::string url = json_text(file, "url").value_or("");
  std::string sha1;
  if (const Json* hashes = json_member(file, "hashes")) sha1 = json_text(*hashes, "sha1").value_or("");
  uint64_t size = 0;
  if (const Json* s = json_member(file, "size")) {
    if (s->is_number_unsigned()) {
      size = s->get<uint64_t>();
    } else if (s->is_number_integer() && s->get<int64_t>() >= 0) {
      size = static_cast<uint64_t>(s->get<int64_t>());
    }
  }
  return DownloadItem::make(std::move(url), target, std::move(sha1), size);
}

// Deletes what the index recorded for a project that was just reinstalled as
// `written`: each old file and its ".disabled" twin, never the new file.
// Names that are not one plain component stay on disk untouched.
void drop_old_files(ContentIndex& index, const fs::path& folder, const std::string& project_id,
                    const std::string& written) {
  for (auto it = index.begin(); it != index.end();) {
    if (it->second.project_id != project_id) {
      ++it;
      continue;
    }
    const std::string& name = it->first;
    if (check_file_name(name)) {
      std::error_code ec;
      if (name != written) fs::remove(folder / path_from_utf8(name), ec);
      fs::remove(folder / path_from_utf8(name + std::string(kDisabledSuffix)), ec);
    }
    it = index.erase(it);
  }
}

}  // namespace

std::shared_ptr<std::mutex> content_folder_lock(CoreState& state, std::string_view id, std::string_view kind) {
  std::string key = std::string(id) + "/" + std::string(kind);
  return state.content_locks.with([&](auto& locks) {
    std::shared_ptr<std::mutex>& lock = locks[key];
    if (!lock) lock = std::make_shared<std::mutex>();
    return lock;
  });
}

Result<Json> install_project(CoreState& state, std::string_view id, std::string_view kind,
                             std::string_view project_id) {
  std::optional<Instance> instance = find_instance(state, id);
  if (!instance) return Error("Instance not found");
  const bool mod = kind == "mod";
  if (mod && instance->loader != "fabric") {
    return Error("Mods need a Fabric instance. Edit \"" + instance->name + "\" and pick Fabric first.");
  }
  TRY(fs::path folder, content_dir(state.paths, id, kind));

  std::shared_ptr<std::mutex> folder_lock = content_folder_lock(state, id, kind);
  std::lock_guard hold(*folder_lock);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return os_error(ec);
  const fs::path index_file = index_path(folder);
  ContentIndex index = read_content_index_or_empty(index_file);

  const std::string requested(project_id);
  std::vector<std::string> worklist{requested};
  std::unordered_set<std::string> visited;
  Json installed = Json::array();
  while (!worklist.empty()) {
    std::string pid = std::move(worklist.back());
    worklist.pop_back();
    if (!visited.insert(pid).second) continue;
    // A dependency the folder already records, enabled or not, stays as it is.
    if (pid != requested) {
      bool recorded = false;
      for (const auto& [name, entry] : index) recorded = recorded || entry.project_id == pid;
      if (recorded) continue;
    }

    TRY(Json versions, version_list(state, pid, mod, instance->game_version));
    if (versions.empty()) {
      if (pid == requested) return Error("No version of this project supports Minecraft " + instance->game_version);
      continue;
    }
    const Json& version = versions.front();
    TRY(Json file, chosen_file(version));
    std::string file_name = json_text(file, "filename").value_or("download.jar");
    TRY_STATUS(check_download_name(file_name));

    // The new file is in place and checked before anything old is deleted,
    // so a failed reinstall leaves the working one.
    TRY_STATUS(download_file(*state.http, download_item(file, folder / path_from_utf8(file_name))));
    drop_old_files(index, folder, pid, file_name);

    TRY(Json project, project_record(state, pid));
    std::string title = json_text(project, "title").value_or(file_name);
    index.insert_or_assign(file_name, IndexEntry{pid, title, json_text(project, "icon_url").value_or(""),
                                                 json_text(version, "version_number").value_or("")});
    installed.push_back(title);

    if (!mod) continue;
    const Json* deps = json_member(version, "dependencies");
    if (!deps || !deps->is_array()) continue;
    for (const Json& dep : *deps) {
      std::optional<std::string> type = json_text(dep, "dependency_type");
      std::optional<std::string> dep_id = json_text(dep, "project_id");
      if (type == "required" && dep_id) worklist.push_back(std::move(*dep_id));
    }
  }
  TRY_STATUS(save_content_index(index_file, index));
  return Json{{"installed", std::move(installed)}};
}

}  // namespace tolvane
