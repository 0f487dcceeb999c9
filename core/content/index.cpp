/*
 * Resolves a content folder from an instance id and a kind, checks and normalises item file names,
 * and reads and writes the folder's content index. The index is a JSON object that maps base file
 * names to a project id, title, icon URL and version. Reading parses the file into a token tape
 * and fills each record through kEntryFields. Writing builds an ordered object and hands the text
 * to atomic_write.
 */
#include "content/index.h"

#include <array>

#include "instances/instance.h"

namespace tolvane {

Result<ContentKind> content_kind(std::string_view text) {
  if (text == "mod") return ContentKind::Mod;
  if (text == "resourcepack") return ContentKind::ResourcePack;
  return Error("unknown content type '" + std::string(text) + "'");
}

Result<fs::path> content_dir(const Paths& paths, std::string_view id, std::string_view kind) {
  // The kind is checked before the instance, so an unknown kind is reported even for a bad id.
  TRY(ContentKind k, content_kind(kind));
  TRY(fs::path game, instance_game_dir(paths, id));
  return game / (k == ContentKind::Mod ? "mods" : "resourcepacks");
}

std::string_view base_name(std::string_view name) {
  while (name.ends_with(kDisabledSuffix)) name.remove_suffix(kDisabledSuffix.size());
  return name;
}

Status check_file_name(std::string_view file) {
  if (!is_safe_component(file)) return Error("bad file name", ErrorKind::BadPath);
  return ok();
}

fs::path index_path(const fs::path& folder) { return folder / kIndexFileName; }

namespace {

const std::array<FieldSpec<IndexEntry>, 4> kEntryFields = {{
    {"project_id", read_field<&IndexEntry::project_id>},
    {"title", read_field<&IndexEntry::title>},
    {"icon_url", read_field<&IndexEntry::icon_url>},
    {"version", read_field<&IndexEntry::version>},
}};

Status read_entry(JsonReader& r, IndexEntry& out) {
  return read_record<IndexEntry>(r, "IndexEntry", kEntryFields, out);
}

}  // namespace

Result<ContentIndex> read_content_index(const fs::path& file) {
  TRY(std::string text, read_file(file));
  TRY(Tape tape, parse_tape(text));
  JsonReader r(tape);
  // Only a top-level object is accepted. Any other JSON value fails through invalid_type.
  if (r.peek().kind != Tok::ObjectStart) return r.invalid_type("a map");
  r.advance();
  ContentIndex index;
  while (r.peek().kind != Tok::ObjectEnd) {
    // Each member name is read here and the reader moved past it, so read_entry starts at that
    // member's value.
    std::string key = r.peek().s;
    r.advance();
    IndexEntry entry;
    TRY_STATUS(read_entry(r, entry));
    index.insert_or_assign(std::move(key), std::move(entry));  // a repeated name keeps the later entry
  }
  return index;
}

ContentIndex read_content_index_or_empty(const fs::path& file) {
  auto index = read_content_index(file);
  // Any failure, whether a missing, unreadable or malformed file, gives an empty index. Callers
  // therefore treat a damaged index the same as an absent one.
  return index ? std::move(index).value() : ContentIndex{};
}

std::string content_index_text(const ContentIndex& index) {
  OrderedJson out = OrderedJson::object();
  for (const auto& [name, e] : index) {
    OrderedJson entry = OrderedJson::object();
    // All four fields are written for every entry, even when they are empty.
    entry["project_id"] = e.project_id;
    entry["title"] = e.title;
    entry["icon_url"] = e.icon_url;
    entry["version"] = e.version;
    out[name] = std::move(entry);
  }
  return pretty_text(out);
}

Status save_content_index(const fs::path& file, const ContentIndex& index) {
  return atomic_write(file, content_index_text(index));
}

}  // namespace tolvane
