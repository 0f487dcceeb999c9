/*
 * Lists, enables or disables, and deletes the items of an instance's mods or resourcepacks folder,
 * as resolved by content_dir. An item is a file or folder whose name, with its ".disabled"
 * suffixes stripped by base_name, is its key in the folder's content index. The index gives each
 * listed item its title, icon and version, and an item loses its key when it is removed. Toggling
 * only renames, so it never changes the index.
 */
#include "content/folder.h"

#include <algorithm>
#include <vector>

#include "content/title_order.h"

namespace tolvane {
namespace {

struct Listed {
  std::string sort_key;  // the title, lower-cased
  Json item;
};

// A plain or ".disabled" path exists when its own attributes can be read
// (a link counts as itself, whatever it points at).
bool exists_here(const fs::path& p) {
  // Passing an error code keeps a failed read from throwing. On error the returned status has type
  // none, which exists reports as false, so an unreadable path counts as absent.
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

Result<Json> list_content(const Paths& paths, std::string_view id, std::string_view kind) {
  TRY(fs::path folder, content_dir(paths, id, kind));
  const bool mods = kind == "mod";
  ContentIndex index = read_content_index_or_empty(index_path(folder));

  std::vector<Listed> listed;
  std::error_code ec;
  // A missing or unreadable folder sets ec, so the loop never runs and the result is [] rather
  // than an error. An error part-way through ends the listing with the entries read so far.
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::string name = lossy_utf8(display(entry.path().filename()));
    const bool enabled = !name.ends_with(kDisabledSuffix);
    // A doubled suffix such as "x.jar.disabled.disabled" still lists as disabled, under the base
    // "x.jar".
    const std::string base(base_name(name));
    bool keep;
    if (mods) {
      keep = base.ends_with(".jar");
    } else {
      std::error_code type_ec;
      keep = base.ends_with(".zip") || entry.is_directory(type_ec);  // follows links
    }
    // The name check uses the base name, so hidden entries are skipped whether enabled or
    // disabled.
    if (!keep || base.starts_with('.')) continue;

    IndexEntry found;
    // An item with no index record keeps IndexEntry's defaults, and its title falls back to the
    // file's base name.
    if (auto hit = index.find(base); hit != index.end()) found = hit->second;
    std::string title = found.title.empty() ? base : found.title;
    Json item = {{"file", base},          {"enabled", enabled},        {"project_id", found.project_id},
                 {"title", title},        {"icon_url", found.icon_url}, {"version", found.version}};
    listed.push_back({unicode_lower(title), std::move(item)});
  }

  // compare_by_title: lower-cased titles as bytes; equal ones keep the listing order.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Listed& a, const Listed& b) { return a.sort_key < b.sort_key; });
  Json out = Json::array();
  for (Listed& l : listed) out.push_back(std::move(l.item));
  return out;
}

Status toggle_content(const Paths& paths, std::string_view id, std::string_view kind, std::string_view file,
                      bool enabled) {
  TRY(fs::path folder, content_dir(paths, id, kind));
  TRY_STATUS(check_file_name(file));
  const fs::path plain = folder / path_from_utf8(file);
  const fs::path disabled = folder / path_from_utf8(std::string(file) + std::string(kDisabledSuffix));
  const fs::path& from = enabled ? disabled : plain;
  const fs::path& to = enabled ? plain : disabled;
  // A missing source covers both an item already in the requested state and one that does not
  // exist at all.
  if (!exists_here(from)) return ok();
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return os_error(ec);
  return ok();
}

Status remove_content(const Paths& paths, std::string_view id, std::string_view kind, std::string_view file) {
  TRY(fs::path folder, content_dir(paths, id, kind));
  TRY_STATUS(check_file_name(file));
  // Both spellings are tried, so the item goes whichever state it is in. If both exist, both are
  // deleted.
  for (const std::string& name : {std::string(file), std::string(file) + std::string(kDisabledSuffix)}) {
    const fs::path target = folder / path_from_utf8(name);
    std::error_code ec;
    fs::file_status st = fs::symlink_status(target, ec);
    // symlink_status does not follow links, so a link to a folder is removed as a link and its
    // target's contents stay.
    if (fs::is_directory(st)) {
      fs::remove_all(target, ec);
    } else if (fs::exists(st)) {
      fs::remove(target, ec);
    } else {
      // A path that does not exist is not an error: the not-found code left by symlink_status is
      // cleared here.
      ec.clear();
    }
    if (ec) return os_error(ec);
  }
  const fs::path file_path = index_path(folder);
  ContentIndex index = read_content_index_or_empty(file_path);
  // When the index had no record for the file, it is not rewritten.
  if (index.erase(std::string(file)) == 0) return ok();
  return save_content_index(file_path, index);
}

}  // namespace tolvane
