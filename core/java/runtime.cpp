#include "java/runtime.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ctx/event_queue.h"
#include "ctx/json.h"
#include "ctx/text.h"
#include "download/download.h"
#include "platform/game.h"

namespace tolvane {
namespace {

// Something is there when its metadata can be read (links followed); any
// error reading it counts as nothing.
bool present(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

// The member of an object, or nothing when the value is not an object or
// lacks it. Downloaded documents are free JSON: every step is checked.
const Json* member(const Json* value, const char* key) { return value ? json_member(*value, key) : nullptr; }

std::string string_or(const Json* value, std::string fallback) {
  return value && value->is_string() ? value->get<std::string>() : std::move(fallback);
}

// A length of 0, a negative or fractional one, or none at all: no length.
uint64_t size_or_zero(const Json* value) {
  if (!value) return 0;
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  if (value->is_number_integer() && value->get<int64_t>() > 0)
    return static_cast<uint64_t>(value->get<int64_t>());
  return 0;
}

Result<Json> fetch_json(HttpClient& http, const std::string& url) {
  TRY(HttpResponse response, http.get(url));
  auto body = parse_json(response.body);
  if (!body) return std::move(body).error().context("error decoding response body from " + url);
  return std::move(body).value();
}

// What the manifest asks of the runtime folder once its folders exist.
struct RuntimeFiles {
  std::vector<DownloadItem> downloads;
  std::vector<fs::path> executables;  // files the manifest marks "executable"
};

// Walks the manifest's files in ascending byte order of their keys (the
// order of Json's sorted objects), creating its folders on the way. Every
// key is joined below the folder first, whatever its type, so a manifest
// naming anything outside is refused before it is used. Links are skipped:
// nothing is ever created that could point elsewhere.
Result<RuntimeFiles> lay_out(const Json& files, const fs::path& folder, const fs::path& marker) {
  RuntimeFiles out;
  for (const auto& [key, entry] : files.items()) {
    TRY(fs::path target, safe_join(folder, key));
    // The marker is ours alone: listed and fetched with the rest, it would
    // mark the folder complete before a later download had failed.
    if (target == marker) continue;
    const Json* type = member(&entry, "type");
    if (!type || !type->is_string()) continue;
    if (*type == "directory") {
      std::error_code ec;
      fs::create_directories(target, ec);
      if (ec) return os_error(ec);
    } else if (*type == "file") {
      const Json* raw = member(member(&entry, "downloads"), "raw");
      const Json* url = member(raw, "url");
      if (!url || !url->is_string()) continue;
      const Json* executable = member(&entry, "executable");
      if (executable && executable->is_boolean() && executable->get<bool>())
        out.executables.push_back(target);
      out.downloads.push_back(DownloadItem::make(url->get<std::string>(), std::move(target),
                                                 string_or(member(raw, "sha1"), ""),
                                                 size_or_zero(member(raw, "size"))));
    }
  }
  return out;
}

// Everyone who may read the file may run it: 0644 becomes 0755. Where the
// OS has no execute bit this changes nothing.
Status make_executable(const fs::path& file) {
  std::error_code ec;
  const fs::perms now = fs::status(file, ec).permissions();
  if (ec) return os_error(ec).context("making " + display(file) + " executable");
  using fs::perms;
  perms add = perms::none;
  if ((now & perms::owner_read) != perms::none) add |= perms::owner_exec;
  if ((now & perms::group_read) != perms::none) add |= perms::group_exec;
  if ((now & perms::others_read) != perms::none) add |= perms::others_exec;
  fs::permissions(file, add, fs::perm_options::add, ec);
  if (ec) return os_error(ec).context("making " + display(file) + " executable");
  return ok();
}

// Written in place, without a line end: only its existence is ever tested.
Status write_marker(const fs::path& marker, std::string_view text) {
  errno = 0;
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  if (!out) return os_error(std::error_code(errno ? errno : EIO, std::generic_category()));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return os_error(std::error_code(errno ? errno : EIO, std::generic_category()));
  return ok();
}

}  // namespace

Result<fs::path> prepare_java(CoreState& state, const Settings& settings,
                              const VersionJson& version, std::string_view task) {
  // The user's own Java: only its existence is checked.
  std::string custom = trim_white_space(settings.java_path);
  if (!custom.empty()) {
    fs::path executable = path_from_utf8(custom);
    if (!present(executable)) return Error("Custom Java not found: " + custom);
    return executable;
  }

  // The component comes from downloaded JSON: it names one folder, no more.
  std::string component = version.java_version && !version.java_version->component.empty()
                              ? version.java_version->component
                              : std::string(kDefaultJavaComponent);
  emit_progress(task, "Preparing Java", 0, 0);
  TRY(fs::path folder, child_path(state.paths.runtimes, component));
  const fs::path executable = folder / "bin" / platform::java_executable_name();
  const fs::path marker = folder / kRuntimeMarkerName;

  // Complete: nothing else is examined, so a launch costs two stats.
  if (present(executable) && present(marker)) return executable;

  // The index entry of this platform's build of the component.
  emit_progress(task, "Fetching Java runtime list", 0, 0);
  TRY(Json index, fetch_json(*state.http, state.endpoints.java_runtime_index));
  const std::string platform_key = platform::java_runtime_platform();
  const Json* builds = member(member(&index, platform_key.c_str()), component.c_str());
  if (!builds || !builds->is_array() || builds->empty())
    return Error("Mojang has no " + component + " runtime for " + platform_key);
  const Json& entry = builds->front();
  const Json* manifest_url = member(member(&entry, "manifest"), "url");
  if (!manifest_url || !manifest_url->is_string()) return Error("bad runtime index");

  // The manifest: folders now, files below.
  TRY(Json manifest, fetch_json(*state.http, manifest_url->get<std::string>()));
  const Json* files = member(&manifest, "files");
  if (!files || !files->is_object()) return Error("bad runtime manifest");
  TRY(RuntimeFiles plan, lay_out(*files, folder, marker));

  // The live limit, not the launch's copy: a change made since the launch
  // began applies.
  const uint64_t concurrency = state.settings.copy().concurrent_downloads;
  Status fetched = download_all(*state.http, concurrency,
                                ProgressTarget{std::string(task), "Downloading Java runtime"},
                                std::move(plan.downloads));
  if (!fetched) return std::move(fetched).error().context("downloading Java runtime");

  // Complete only once every file is in place and runnable.
  for (const fs::path& file : plan.executables) TRY_STATUS(make_executable(file));
  TRY_STATUS(write_marker(marker, string_or(member(member(&entry, "version"), "name"), component)));
  return executable;
}

}  // namespace tolvane
