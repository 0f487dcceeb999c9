// What a content folder holds and the two changes made to it by hand:
// enabling or disabling an item (a rename) and removing it. Each call reads
// the folder and its index afresh; nothing is kept between calls.
#pragma once

#include <string_view>

#include "content/index.h"
#include "ctx/json.h"

namespace tolvane {

// The folder's items, sorted by title: [{"file", "enabled", "project_id",
// "title", "icon_url", "version"}]. A missing folder lists as [].
Result<Json> list_content(const Paths& paths, std::string_view id, std::string_view kind);

// Renames <file>.disabled to <file> (enabled) or back; a missing source is
// success. The index is not touched: its keys are base names.
Status toggle_content(const Paths& paths, std::string_view id, std::string_view kind, std::string_view file,
                      bool enabled);

// Deletes <file> and <file>.disabled (folders with what they hold) and drops
// the index entry of <file>. The caller holds the folder's lock.
Status remove_content(const Paths& paths, std::string_view id, std::string_view kind, std::string_view file);

}  // namespace tolvane
