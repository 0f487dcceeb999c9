// The game's published metadata as the launcher reads it: the version list,
// version files (and Fabric profiles, which share their format), asset
// indexes and the Fabric loader list. Plain read-only records, read in one
// pass by the back end's JSON reader; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ctx/json.h"

namespace tolvane {

// JSON keys are Mojang's (camelCase); members are named after them in snake_case.

struct ManifestVersion {
  std::string id;
  std::string type;
  std::string url;
  std::string release_time;  // "releaseTime", verbatim
  std::string sha1;          // of the version file; "" when not given
};

struct VersionManifest {
  std::unordered_map<std::string, std::string> latest;
  std::vector<ManifestVersion> versions;
};

struct OsRule {
  std::optional<std::string> name;
  std::optional<std::string> arch;
};

struct Rule {
  std::string action;
  std::optional<OsRule> os;
  std::optional<std::unordered_map<std::string, bool>> features;
};

// One text or a list of texts.
using StrOrVec = std::variant<std::string, std::vector<std::string>>;

// One element of "game" or "jvm": a plain template, or values under rules.
struct ArgValue {
  struct Ruled {
    std::vector<Rule> rules;
    StrOrVec value;
  };
  std::variant<std::string, Ruled> value;
};

struct Arguments {
  std::vector<ArgValue> game;
  std::vector<ArgValue> jvm;
};

// A downloadable file. "" and 0 stand for a digest and length not given.
struct Artifact {
  std::string path;
  std::string sha1;
  uint64_t size = 0;
  std::string url;
};

struct LibDownloads {
  std::optional<Artifact> artifact;
  std::optional<std::unordered_map<std::string, Artifact>> classifiers;
};

struct Extract {
  std::vector<std::string> exclude;
};

struct Library {
  std::string name;
  std::optional<LibDownloads> downloads;
  std::optional<std::string> url;  // repository base of a library without artifact
  std::optional<std::string> sha1;
  std::optional<uint64_t> size;
  std::optional<std::vector<Rule>> rules;
  std::optional<std::unordered_map<std::string, std::string>> natives;
  std::optional<Extract> extract;
};

struct VersionDownloads {
  std::optional<Artifact> client;
};

struct AssetIndexRef {
  std::string id;
  std::string sha1;
  uint64_t size = 0;
  std::string url;
};

struct JavaVersion {
  std::string component;
  uint32_t major_version = 0;  // "majorVersion"
};

struct LogFile {
  std::string id;
  std::string sha1;
  uint64_t size = 0;
  std::string url;
};

struct LoggingClient {
  std::string argument;  // JVM argument with "${path}"
  LogFile file;
};

struct Logging {
  std::optional<LoggingClient> client;
};

struct VersionJson {
  std::string id;
  std::optional<std::string> inherits_from;        // "inheritsFrom"
  std::string main_class;                          // "mainClass"
  std::optional<std::string> minecraft_arguments;  // "minecraftArguments"
  std::optional<Arguments> arguments;
  std::optional<AssetIndexRef> asset_index;  // "assetIndex"
  std::optional<std::string> assets;
  std::optional<VersionDownloads> downloads;
  std::vector<Library> libraries;
  std::optional<JavaVersion> java_version;  // "javaVersion"
  std::optional<Logging> logging;
  std::optional<std::string> type;
};

struct AssetObject {
  std::string hash;
  uint64_t size = 0;
};

struct AssetIndex {
  std::unordered_map<std::string, AssetObject> objects;
  bool is_virtual = false;        // "virtual"
  bool map_to_resources = false;
};

struct FabricLoader {
  std::string version;
  bool stable = false;
};

// One element of the Fabric meta service's loader list.
struct Entry {
  FabricLoader loader;
};

// Whole documents: exactly one JSON value, white space around it allowed.
// Errors are the reader's, with " at line L column C".
Result<VersionManifest> parse_version_manifest(std::string_view text);
Result<VersionJson> parse_version_json(std::string_view text);
Result<AssetIndex> parse_asset_index(std::string_view text);
Result<std::vector<Entry>> parse_fabric_loaders(std::string_view text);

// A library's "rules": null gives nothing, an array its rules.
Status read_rule_list(JsonReader& r, std::optional<std::vector<Rule>>& out);

}  // namespace tolvane
