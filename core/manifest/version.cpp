/*
 * Parses the launcher's JSON documents from a JsonReader token stream into typed records: the
 * version manifest, version files, asset indexes and Fabric loader lists. Generic readers handle
 * lists, maps and nullable values. Small member-pointer templates bind each record member to the
 * reader for its kind. A FieldSpec table per record lists its keys, their readers and their
 * presence rule, and read_record applies the table. The public parse functions at the end give the
 * whole text and a top-level reader to record_from_text.
 */
#include "manifest/version.h"

#include <array>

namespace tolvane {
namespace {

// Type names passed to unsigned_int together with the matching maximum.
constexpr std::string_view kU64 = "uint64_t";
constexpr std::string_view kU32 = "uint32_t";

// ---- value readers ----

Status read_text(JsonReader& r, std::string& out) {
  TRY(out, r.string());
  return ok();
}
Status read_bool(JsonReader& r, bool& out) {
  TRY(out, r.boolean());
  return ok();
}

template <class V>
Status read_list(JsonReader& r, std::vector<V>& out, Status (*element)(JsonReader&, V&)) {
  if (r.peek().kind != Tok::ArrayStart) return r.invalid_type("a sequence");
  r.advance();
  while (r.peek().kind != Tok::ArrayEnd) {
    V v{};
    TRY_STATUS(element(r, v));
    out.push_back(std::move(v));
  }
  r.advance();
  return ok();
}

// A later occurrence of a key replaces the earlier value.
template <class V>
Status read_map(JsonReader& r, std::unordered_map<std::string, V>& out, Status (*element)(JsonReader&, V&)) {
  // Anything but an object fails through invalid_type naming a map.
  if (r.peek().kind != Tok::ObjectStart) return r.invalid_type("a map");
  r.advance();
  while (r.peek().kind != Tok::ObjectEnd) {
    // Inside the object, the token read after each value is taken as the next key, and its text is
    // copied before advance moves past it.
    std::string key = r.peek().s;
    r.advance();
    V v{};
    TRY_STATUS(element(r, v));
    out.insert_or_assign(std::move(key), std::move(v));
  }
  r.advance();
  return ok();
}

// null is absent; anything else is read as V.
template <class V>
Status read_optional(JsonReader& r, std::optional<V>& out, Status (*element)(JsonReader&, V&)) {
  if (r.peek().kind == Tok::Null) {
    r.advance();
    out.reset();
    return ok();
  }
  // On a failed read out keeps its old value, because it is assigned only after the element reader
  // succeeds.
  V v{};
  TRY_STATUS(element(r, v));
  out = std::move(v);
  return ok();
}

// ---- field readers, one template per kind of member ----

template <class T, std::string T::*M>
Status text_field(JsonReader& r, T& out) {
  // A member pointer given as a template argument makes each instantiation a plain function. That
  // is the kind of function FieldSpec tables and the collection readers take as a pointer.
  return read_text(r, out.*M);
}
template <class T, std::optional<std::string> T::*M>
Status optional_text_field(JsonReader& r, T& out) {
  // An optional text member is read in one call to optional_string rather than through
  // read_optional.
  TRY(out.*M, r.optional_string());
  return ok();
}
template <class T, uint64_t T::*M>
Status u64_field(JsonReader& r, T& out) {
  // Accepts what unsigned_int allows up to UINT64_MAX; the record's member is written only when
  // the read succeeds.
  TRY(out.*M, r.unsigned_int(UINT64_MAX, kU64));
  return ok();
}
template <class T, bool T::*M>
Status bool_field(JsonReader& r, T& out) {
  return read_bool(r, out.*M);
}
template <class T, class V, std::optional<V> T::*M, Status (*Read)(JsonReader&, V&)>
Status optional_field(JsonReader& r, T& out) {
  // The outer template picks the member, and Read reads the inner value, so a JSON null leaves the
  // member empty.
  return read_optional<V>(r, out.*M, Read);
}
template <class T, class V, std::vector<V> T::*M, Status (*Read)(JsonReader&, V&)>
Status list_field(JsonReader& r, T& out) {
  return read_list<V>(r, out.*M, Read);
}

// ---- records ----

Status read_os_rule(JsonReader& r, OsRule& out);
// Declared ahead because read_rules and read_artifact_map below take the addresses of these
// readers before their definitions.
Status read_rule(JsonReader& r, Rule& out);
Status read_artifact(JsonReader& r, Artifact& out);

// Named wrappers turn the generic templates into plain functions, which can be stored in FieldSpec
// entries and passed as template arguments.
Status read_bool_map(JsonReader& r, std::unordered_map<std::string, bool>& out) { return read_map<bool>(r, out, read_bool); }
Status read_text_map(JsonReader& r, std::unordered_map<std::string, std::string>& out) {
  return read_map<std::string>(r, out, read_text);
}
Status read_artifact_map(JsonReader& r, std::unordered_map<std::string, Artifact>& out) {
  return read_map<Artifact>(r, out, read_artifact);
}
Status read_rules(JsonReader& r, std::vector<Rule>& out) { return read_list<Rule>(r, out, read_rule); }
Status read_texts(JsonReader& r, std::vector<std::string>& out) { return read_list<std::string>(r, out, read_text); }

// Only id, type and url are marked Required; the two others carry FieldSpec's default presence.
const std::array<FieldSpec<ManifestVersion>, 5> kManifestVersionFields = {{
    {"id", text_field<ManifestVersion, &ManifestVersion::id>, Presence::Required},
    {"type", text_field<ManifestVersion, &ManifestVersion::type>, Presence::Required},
    {"url", text_field<ManifestVersion, &ManifestVersion::url>, Presence::Required},
    {"releaseTime", text_field<ManifestVersion, &ManifestVersion::release_time>},
    {"sha1", text_field<ManifestVersion, &ManifestVersion::sha1>},
}};
Status read_manifest_version(JsonReader& r, ManifestVersion& out) {
  return read_record<ManifestVersion>(r, "ManifestVersion", kManifestVersionFields, out);
}

const std::array<FieldSpec<VersionManifest>, 2> kManifestFields = {{
    {"latest", [](JsonReader& r, VersionManifest& m) { return read_text_map(r, m.latest); }, Presence::Required},
    {"versions", list_field<VersionManifest, ManifestVersion, &VersionManifest::versions, read_manifest_version>,
     Presence::Required},
}};
Status read_manifest(JsonReader& r, VersionManifest& out) {
  return read_record<VersionManifest>(r, "VersionManifest", kManifestFields, out);
}

const std::array<FieldSpec<OsRule>, 2> kOsRuleFields = {{
    {"name", optional_text_field<OsRule, &OsRule::name>, Presence::InArray},
    {"arch", optional_text_field<OsRule, &OsRule::arch>, Presence::InArray},
}};
Status read_os_rule(JsonReader& r, OsRule& out) { return read_record<OsRule>(r, "OsRule", kOsRuleFields, out); }

// Only action is marked Required. os and features go through read_optional, so a JSON null leaves
// them empty.
const std::array<FieldSpec<Rule>, 3> kRuleFields = {{
    {"action", text_field<Rule, &Rule::action>, Presence::Required},
    {"os", optional_field<Rule, OsRule, &Rule::os, read_os_rule>, Presence::InArray},
    {"features", optional_field<Rule, std::unordered_map<std::string, bool>, &Rule::features, read_bool_map>,
     Presence::InArray},
}};
Status read_rule(JsonReader& r, Rule& out) { return read_record<Rule>(r, "Rule", kRuleFields, out); }

// A StrOrVec or an ArgValue that fails for any reason fails with its own
// text; the reason underneath is not reported.
Status read_str_or_vec(JsonReader& r, StrOrVec& out) {
  // A string becomes the single-text form. An array becomes the list form and may hold only
  // strings, so ["a", 1] fails, while [] gives an empty list.
  const Token& t = r.peek();
  if (t.kind == Tok::String) {
    out = t.s;
    r.advance();
    return ok();
  }
  if (t.kind == Tok::ArrayStart) {
    std::vector<std::string> list;
    r.advance();
    while (r.peek().kind != Tok::ArrayEnd) {
      if (r.peek().kind != Tok::String) return r.error("data did not match any variant of untagged enum StrOrVec");
      list.push_back(r.peek().s);
      r.advance();
    }
    r.advance();
    out = std::move(list);
    return ok();
  }
  return r.error("data did not match any variant of untagged enum StrOrVec");
}

// The object form only: a ruled value has no array form.
Status read_ruled(JsonReader& r, ArgValue::Ruled& out) {
  // Each key may appear once, and unknown keys are skipped. Both rules and value must have
  // appeared when the object closes, so {"value":"--demo"} alone fails with missing field.
  if (r.peek().kind != Tok::ObjectStart) return Error("not an object");
  r.advance();
  bool seen_rules = false, seen_value = false;
  while (r.peek().kind != Tok::ObjectEnd) {
    std::string key = r.peek().s;
    r.advance();
    if (key == "rules") {
      if (seen_rules) return Error("duplicate field `rules`");
      seen_rules = true;
      TRY_STATUS(read_rules(r, out.rules));
    } else if (key == "value") {
      if (seen_value) return Error("duplicate field `value`");
      seen_value = true;
      TRY_STATUS(read_str_or_vec(r, out.value));
    } else {
      r.skip_value();
    }
  }
  r.advance();
  if (!seen_rules || !seen_value) return Error("missing field");
  return ok();
}

Status read_arg_value(JsonReader& r, ArgValue& out) {
  // A bare string is an argument that always applies. Anything else must be the ruled object form.
  if (r.peek().kind == Tok::String) {
    out.value = r.peek().s;
    r.advance();
    return ok();
  }
  ArgValue::Ruled ruled;
  if (!read_ruled(r, ruled)) return r.error("data did not match any variant of untagged enum ArgValue");
  out.value = std::move(ruled);
  return ok();
}
Status read_arg_values(JsonReader& r, std::vector<ArgValue>& out) { return read_list<ArgValue>(r, out, read_arg_value); }

// Both lists hold plain or ruled values, and merge_version appends them after the parent's lists
// of the same name.
const std::array<FieldSpec<Arguments>, 2> kArgumentsFields = {{
    {"game", [](JsonReader& r, Arguments& a) { return read_arg_values(r, a.game); }},
    {"jvm", [](JsonReader& r, Arguments& a) { return read_arg_values(r, a.jvm); }},
}};
Status read_arguments(JsonReader& r, Arguments& out) {
  return read_record<Arguments>(r, "Arguments", kArgumentsFields, out);
}

const std::array<FieldSpec<Artifact>, 4> kArtifactFields = {{
    {"path", text_field<Artifact, &Artifact::path>},
    {"sha1", text_field<Artifact, &Artifact::sha1>},
    {"size", u64_field<Artifact, &Artifact::size>},
    {"url", text_field<Artifact, &Artifact::url>},
}};
Status read_artifact(JsonReader& r, Artifact& out) {
  return read_record<Artifact>(r, "Artifact", kArtifactFields, out);
}

const std::array<FieldSpec<LibDownloads>, 2> kLibDownloadsFields = {{
    {"artifact", optional_field<LibDownloads, Artifact, &LibDownloads::artifact, read_artifact>},
    {"classifiers", optional_field<LibDownloads, std::unordered_map<std::string, Artifact>,
                                   &LibDownloads::classifiers, read_artifact_map>},
}};
Status read_lib_downloads(JsonReader& r, LibDownloads& out) {
  return read_record<LibDownloads>(r, "LibDownloads", kLibDownloadsFields, out);
}

const std::array<FieldSpec<Extract>, 1> kExtractFields = {{
    {"exclude", [](JsonReader& r, Extract& e) { return read_texts(r, e.exclude); }},
}};
Status read_extract(JsonReader& r, Extract& out) { return read_record<Extract>(r, "Extract", kExtractFields, out); }

// The plain-function form of the u64 reader, because optional_field needs a reader for the value
// type rather than one for a member.
Status read_u64(JsonReader& r, uint64_t& out) {
  TRY(out, r.unsigned_int(UINT64_MAX, kU64));
  return ok();
}

// Unlike the Artifact fields, url, sha1 and size here are nullable. rules goes through
// read_rule_list, so a null rules list reads as absent.
const std::array<FieldSpec<Library>, 8> kLibraryFields = {{
    {"name", text_field<Library, &Library::name>},
    {"downloads", optional_field<Library, LibDownloads, &Library::downloads, read_lib_downloads>},
    {"url", optional_text_field<Library, &Library::url>},
    {"sha1", optional_text_field<Library, &Library::sha1>},
    {"size", optional_field<Library, uint64_t, &Library::size, read_u64>},
    {"rules", [](JsonReader& r, Library& l) { return read_rule_list(r, l.rules); }},
    {"natives", optional_field<Library, std::unordered_map<std::string, std::string>, &Library::natives,
                               read_text_map>},
    {"extract", optional_field<Library, Extract, &Library::extract, read_extract>},
}};
Status read_library(JsonReader& r, Library& out) { return read_record<Library>(r, "Library", kLibraryFields, out); }

const std::array<FieldSpec<VersionDownloads>, 1> kVersionDownloadsFields = {{
    {"client", optional_field<VersionDownloads, Artifact, &VersionDownloads::client, read_artifact>},
}};
Status read_version_downloads(JsonReader& r, VersionDownloads& out) {
  return read_record<VersionDownloads>(r, "VersionDownloads", kVersionDownloadsFields, out);
}

const std::array<FieldSpec<AssetIndexRef>, 4> kAssetIndexRefFields = {{
    {"id", text_field<AssetIndexRef, &AssetIndexRef::id>},
    {"sha1", text_field<AssetIndexRef, &AssetIndexRef::sha1>},
    {"size", u64_field<AssetIndexRef, &AssetIndexRef::size>},
    {"url", text_field<AssetIndexRef, &AssetIndexRef::url>},
}};
Status read_asset_index_ref(JsonReader& r, AssetIndexRef& out) {
  return read_record<AssetIndexRef>(r, "AssetIndexRef", kAssetIndexRefFields, out);
}

const std::array<FieldSpec<JavaVersion>, 2> kJavaVersionFields = {{
    {"component", text_field<JavaVersion, &JavaVersion::component>},
    {"majorVersion",
     [](JsonReader& r, JavaVersion& j) -> Status {
       // The read is bounded by UINT32_MAX, so the narrowing cast below keeps every value that
       // gets past it.
       TRY(uint64_t v, r.unsigned_int(UINT32_MAX, kU32));
       j.major_version = static_cast<uint32_t>(v);
       return ok();
     }},
}};
Status read_java_version(JsonReader& r, JavaVersion& out) {
  return read_record<JavaVersion>(r, "JavaVersion", kJavaVersionFields, out);
}

const std::array<FieldSpec<LogFile>, 4> kLogFileFields = {{
    {"id", text_field<LogFile, &LogFile::id>},
    {"sha1", text_field<LogFile, &LogFile::sha1>},
    {"size", u64_field<LogFile, &LogFile::size>},
    {"url", text_field<LogFile, &LogFile::url>},
}};
Status read_log_file(JsonReader& r, LogFile& out) { return read_record<LogFile>(r, "LogFile", kLogFileFields, out); }

const std::array<FieldSpec<LoggingClient>, 2> kLoggingClientFields = {{
    {"argument", text_field<LoggingClient, &LoggingClient::argument>},
    {"file", [](JsonReader& r, LoggingClient& c) { return read_log_file(r, c.file); }},
}};
Status read_logging_client(JsonReader& r, LoggingClient& out) {
  return read_record<LoggingClient>(r, "LoggingClient", kLoggingClientFields, out);
}

const std::array<FieldSpec<Logging>, 1> kLoggingFields = {{
    {"client", optional_field<Logging, LoggingClient, &Logging::client, read_logging_client>},
}};
Status read_logging(JsonReader& r, Logging& out) { return read_record<Logging>(r, "Logging", kLoggingFields, out); }

// id, mainClass and libraries are read without a null case. Every other member reads a JSON null
// as absent, through optional_text_field or optional_field.
const std::array<FieldSpec<VersionJson>, 12> kVersionJsonFields = {{
    {"id", text_field<VersionJson, &VersionJson::id>},
    {"inheritsFrom", optional_text_field<VersionJson, &VersionJson::inherits_from>},
    {"mainClass", text_field<VersionJson, &VersionJson::main_class>},
    {"minecraftArguments", optional_text_field<VersionJson, &VersionJson::minecraft_arguments>},
    {"arguments", optional_field<VersionJson, Arguments, &VersionJson::arguments, read_arguments>},
    {"assetIndex", optional_field<VersionJson, AssetIndexRef, &VersionJson::asset_index, read_asset_index_ref>},
    {"assets", optional_text_field<VersionJson, &VersionJson::assets>},
    {"downloads", optional_field<VersionJson, VersionDownloads, &VersionJson::downloads, read_version_downloads>},
    {"libraries", list_field<VersionJson, Library, &VersionJson::libraries, read_library>},
    {"javaVersion", optional_field<VersionJson, JavaVersion, &VersionJson::java_version, read_java_version>},
    {"logging", optional_field<VersionJson, Logging, &VersionJson::logging, read_logging>},
    {"type", optional_text_field<VersionJson, &VersionJson::type>},
}};
Status read_version_json(JsonReader& r, VersionJson& out) {
  return read_record<VersionJson>(r, "VersionJson", kVersionJsonFields, out);
}

// Both hash and size are marked Required for every object in an asset index.
const std::array<FieldSpec<AssetObject>, 2> kAssetObjectFields = {{
    {"hash", text_field<AssetObject, &AssetObject::hash>, Presence::Required},
    {"size", u64_field<AssetObject, &AssetObject::size>, Presence::Required},
}};
Status read_asset_object(JsonReader& r, AssetObject& out) {
  return read_record<AssetObject>(r, "AssetObject", kAssetObjectFields, out);
}

const std::array<FieldSpec<AssetIndex>, 3> kAssetIndexFields = {{
    {"objects", [](JsonReader& r, AssetIndex& a) { return read_map<AssetObject>(r, a.objects, read_asset_object); },
     Presence::Required},
    {"virtual", bool_field<AssetIndex, &AssetIndex::is_virtual>},
    {"map_to_resources", bool_field<AssetIndex, &AssetIndex::map_to_resources>},
}};
Status read_asset_index(JsonReader& r, AssetIndex& out) {
  return read_record<AssetIndex>(r, "AssetIndex", kAssetIndexFields, out);
}

// Both members are marked Required for each loader the service lists.
const std::array<FieldSpec<FabricLoader>, 2> kFabricLoaderFields = {{
    {"version", text_field<FabricLoader, &FabricLoader::version>, Presence::Required},
    {"stable", bool_field<FabricLoader, &FabricLoader::stable>, Presence::Required},
}};
Status read_fabric_loader(JsonReader& r, FabricLoader& out) {
  return read_record<FabricLoader>(r, "FabricLoader", kFabricLoaderFields, out);
}

// The service's list is an array of objects, each holding the loader under "loader", e.g.
// [{"loader":{"version":"0.16.0","stable":true}}].
const std::array<FieldSpec<Entry>, 1> kEntryFields = {{
    {"loader", [](JsonReader& r, Entry& e) { return read_fabric_loader(r, e.loader); }, Presence::Required},
}};
Status read_entry(JsonReader& r, Entry& out) { return read_record<Entry>(r, "Entry", kEntryFields, out); }

Status read_entries(JsonReader& r, std::vector<Entry>& out) { return read_list<Entry>(r, out, read_entry); }

}  // namespace

// Exported for read_library. A null rules list gives an absent list, while [] gives an empty one,
// so the two stay distinct.
Status read_rule_list(JsonReader& r, std::optional<std::vector<Rule>>& out) {
  return read_optional<std::vector<Rule>>(r, out, read_rules);
}

// Each parser pairs record_from_text with its top-level reader. The manifest, version and asset
// index readers expect an object, and the Fabric reader expects an array.
Result<VersionManifest> parse_version_manifest(std::string_view text) {
  return record_from_text<VersionManifest>(text, read_manifest);
}
Result<VersionJson> parse_version_json(std::string_view text) {
  return record_from_text<VersionJson>(text, read_version_json);
}
Result<AssetIndex> parse_asset_index(std::string_view text) {
  return record_from_text<AssetIndex>(text, read_asset_index);
}
Result<std::vector<Entry>> parse_fabric_loaders(std::string_view text) {
  return record_from_text<std::vector<Entry>>(text, read_entries);
}

}  // namespace tolvane
