// The game's command line: the placeholder table of one launch, template
// substitution, ruled argument lists and the whole argument list in its fixed
// order. Pure computation on the launch task's copies; any thread. The list
// holds the access token: never write it to a log or an event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "auth/account.h"
#include "ctx/settings.h"
#include "instances/instance.h"
#include "launch/assets.h"
#include "launch/libraries.h"
#include "launch/rules.h"
#include "manifest/version.h"
#include "platform/game.h"

namespace tolvane {

// Placeholder name (the text inside "${...}") to value.
using Placeholders = std::unordered_map<std::string, std::string>;

// What the game is told about its launcher (${launcher_name}, ${version_type}).
inline constexpr const char* kLauncherName = "Tolvane";
inline constexpr const char* kLauncherVersion = "4.0.0";

// Replaces every "${name}" whose name is in the table, left to right. Unknown
// names (and "${}") stay as written, an unclosed "${" leaves the rest as it
// is, and values are never scanned again.
std::string substitute_placeholders(std::string_view text, const Placeholders& values);

// A single text gives a list of one.
std::vector<std::string> str_or_vec_to_list(const StrOrVec& value);

// Each plain template substituted; each ruled value, when its rules admit the
// machine, as its texts substituted in order; otherwise nothing.
std::vector<std::string> build_arguments(const std::vector<ArgValue>& list,
                                         const Placeholders& values, bool has_custom_resolution,
                                         const GameMachine& machine = GameMachine::current());

// The pieces between runs of Unicode white space (so a no-break space pasted
// from a web page separates too); no quoting, no escapes.
std::vector<std::string> split_whitespace(std::string_view text);

// The heap size in MiB: the instance's, else the settings' default, at least
// 512 (the game does not start below that); no upper limit.
uint32_t launch_memory_mb(uint32_t instance_mb, uint32_t default_mb);

// Width and height both set: the rule feature "has_custom_resolution".
bool wants_custom_resolution(const Instance& instance);

// Everything one launch knows when it builds its command line.
struct CommandLineInputs {
  const VersionJson& version;  // resolved; Fabric merged over its game version
  const Instance& instance;    // memory_mb, jvm_args, width, height
  const Settings& settings;    // the launch's copy: default_memory_mb, jvm_args, auth.client_id
  const Account& account;      // the refreshed session: name, uuid, mc_access_token
  const ResolvedLibraries& libraries;
  const AssetPaths& assets;
  fs::path client_jar;
  fs::path game_dir;
  fs::path natives_dir;
  fs::path libraries_dir;
  // The version's logging client argument with "${path}" already replaced.
  std::optional<std::string> logging_argument;
  GameMachine machine = GameMachine::current();
  char class_path_separator = platform::class_path_separator();
};

struct CommandLine {
  std::string class_path;
  Placeholders placeholders;
  std::vector<std::string> arguments;  // the Java program's arguments, without the program
};

// The 22 values the templates may name, for a given class path text.
Placeholders make_placeholders(const CommandLineInputs& in, std::string_view class_path);

// The class path, the placeholders and the argument list, in this order:
// -Xmx{m}M, -Xms{min(m, 1024)}M, the settings' jvm_args, the instance's
// jvm_args (both split at white space, taken literally), the version's jvm
// arguments (or, when it has none, -Djava.library.path={natives}, -cp, the
// class path), the logging argument, the main class, then the version's game
// arguments (or, when it has none, minecraftArguments split at white space and
// substituted, with --width W --height H for a custom resolution).
CommandLine build_command_line(const CommandLineInputs& in);

}  // namespace tolvane
