// The content folders of an instance (mods, resource packs) and the index
// ".tolvane-index.json" each keeps of what was installed from Modrinth. Plain
// functions over files; each call reads and writes afresh, on any thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "ctx/json.h"
#include "ctx/paths.h"

namespace tolvane {

enum class ContentKind { Mod, ResourcePack };

// "mod" or "resourcepack", exactly; else "unknown content type '{}'".
Result<ContentKind> content_kind(std::string_view text);
// instances/<id>/minecraft/<mods|resourcepacks>. The kind is checked first,
// then the id ("bad instance id"); nothing is created.
Result<fs::path> content_dir(const Paths& paths, std::string_view id, std::string_view kind);

inline constexpr std::string_view kDisabledSuffix = ".disabled";
inline constexpr std::string_view kIndexFileName = ".tolvane-index.json";

// The name with every trailing ".disabled" removed.
std::string_view base_name(std::string_view name);
// The one rule for a content file name from outside (a command, Modrinth,
// an index key): a single plain path component as is_safe_component has it,
// so not empty, not "." or "..", no "/" or "\", and none of the names the
// system would read as another. Two dots inside a name ("mod-1.0..jar") are
// fine: what an install writes, toggle and remove accept. Else "bad file name".
Status check_file_name(std::string_view file);

struct IndexEntry {
  std::string project_id;
  std::string title;
  std::string icon_url;
  std::string version;

  bool operator==(const IndexEntry&) const = default;
};

// Base name -> entry. Iteration order is unspecified.
using ContentIndex = std::unordered_map<std::string, IndexEntry>;

fs::path index_path(const fs::path& folder);
// An error for a file that is missing, unreadable or not in the index format.
Result<ContentIndex> read_content_index(const fs::path& file);
// The index as its callers use it: anything unreadable counts as empty.
ContentIndex read_content_index_or_empty(const fs::path& file);
// The file's bytes: pretty JSON, entries in map order, "{}" when empty.
std::string content_index_text(const ContentIndex& index);
// Written atomically through ".tolvane-index.tmp"; the folder is created.
Status save_content_index(const fs::path& file, const ContentIndex& index);

}  // namespace tolvane
