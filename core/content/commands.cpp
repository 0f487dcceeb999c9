// The content commands: list, toggle, remove and install the mods and
// resource packs of an instance, and search Modrinth.
#include "content/folder.h"
#include "content/install.h"
#include "content/search.h"
#include "lib/args.h"
#include "lib/commands.h"

namespace tolvane {

// Only the search command lets arguments be absent. The other commands return arg_str's error
// through TRY when id, kind, project or file is missing.
Result<Json> cmd_content_search(CoreState& state, const Json& args) {
  SearchQuery q;
  q.kind = arg_opt_str(args, "kind").value_or("mod");
  q.query = arg_opt_str(args, "query").value_or("");
  q.game_version = arg_opt_str(args, "game_version").value_or("");
  q.sort = arg_opt_str(args, "sort").value_or("relevance");
  q.offset = arg_count(args, "offset");
  return search_content(state, q);
}

Result<Json> cmd_content_list(CoreState& state, const Json& args) {
  TRY(std::string id, arg_str(args, "id"));
  TRY(std::string kind, arg_str(args, "kind"));
  // Listing takes no folder lock. It only reads the directory and the index.
  return list_content(state.paths, id, kind);
}

Result<Json> cmd_content_install(CoreState& state, const Json& args) {
  TRY(std::string id, arg_str(args, "id"));
  TRY(std::string kind, arg_str(args, "kind"));
  TRY(std::string project, arg_str(args, "project"));
  return install_project(state, id, kind, project);
}

Result<Json> cmd_content_remove(CoreState& state, const Json& args) {
  TRY(std::string id, arg_str(args, "id"));
  TRY(std::string kind, arg_str(args, "kind"));
  TRY(std::string file, arg_str(args, "file"));
  // Checked before the lock is taken, so a bad request never waits.
  TRY_STATUS(content_dir(state.paths, id, kind));
  // The shared_ptr keeps the mutex alive for as long as this call holds it. The lock covers both
  // the file deletions and the index rewrite inside remove_content.
  std::shared_ptr<std::mutex> folder_lock = content_folder_lock(state, id, kind);
  std::lock_guard hold(*folder_lock);
  TRY_STATUS(remove_content(state.paths, id, kind, file));
  return Json(nullptr);
}

Result<Json> cmd_content_toggle(CoreState& state, const Json& args) {
  TRY(std::string id, arg_str(args, "id"));
  TRY(std::string kind, arg_str(args, "kind"));
  TRY(std::string file, arg_str(args, "file"));
  // Toggling takes no folder lock. It only renames files and never writes the index.
  TRY_STATUS(toggle_content(state.paths, id, kind, file, arg_false_flag(args, "enabled")));
  return Json(nullptr);
}

}  // namespace tolvane
