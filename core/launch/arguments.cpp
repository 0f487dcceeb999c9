/*
 * Builds the Java command line for one launch from the resolved version, instance, settings and
 * account. The class path text is made first and copied into the placeholder table. Every template
 * string then passes through substitute_placeholders, and ruled template entries are filtered by
 * rules_allow using the machine and the custom-resolution flag. User JVM arguments are only split
 * at white space and never substituted.
 */
#include "launch/arguments.h"

#include <algorithm>

#include "ctx/json.h"
#include "ctx/text.h"

namespace tolvane {
namespace {

std::string path_text(const fs::path& path) {
  return lossy_utf8(display(path));
}

void append(std::vector<std::string>& to, std::vector<std::string> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

// Copies the text before each "${" and then drops everything up to the closing brace, so
// substituted values are never scanned again. Example with x=1 and y unknown: "a${x}b${y}c${z"
// gives "a1b${y}c${z".
std::string substitute_placeholders(std::string_view text, const Placeholders& values) {
  std::string out;
  out.reserve(text.size());
  while (true) {
    size_t open = text.find("${");
    if (open == std::string_view::npos) break;
    out += text.substr(0, open);
    size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) {
      text.remove_prefix(open);
      break;
    }
    std::string name(text.substr(open + 2, close - open - 2));
    auto found = values.find(name);
    if (found != values.end()) {
      out += found->second;
    } else {
      out += text.substr(open, close - open + 1);
    }
    text.remove_prefix(close + 1);
  }
  out += text;
  return out;
}

std::vector<std::string> str_or_vec_to_list(const StrOrVec& value) {
  if (const auto* one = std::get_if<std::string>(&value)) return {*one};
  return std::get<std::vector<std::string>>(value);
}

std::vector<std::string> build_arguments(const std::vector<ArgValue>& list,
                                         const Placeholders& values, bool has_custom_resolution,
                                         const GameMachine& machine) {
  std::vector<std::string> out;
  for (const ArgValue& arg : list) {
    if (const auto* plain = std::get_if<std::string>(&arg.value)) {
      out.push_back(substitute_placeholders(*plain, values));
      continue;
    }
    const auto& ruled = std::get<ArgValue::Ruled>(arg.value);
    // An entry whose rules reject this machine or feature set adds no argument at all.
    if (!rules_allow(ruled.rules, has_custom_resolution, machine)) continue;
    for (const std::string& text : str_or_vec_to_list(ruled.value))
      out.push_back(substitute_placeholders(text, values));
  }
  return out;
}

std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  // Pieces grow byte by byte. white_space_at gives the byte length of a white-space character at
  // the position, or zero, so a multibyte separator is skipped whole.
  for (size_t at = 0; at < text.size();) {
    if (size_t n = white_space_at(text, at)) {
      if (!piece.empty()) out.push_back(std::move(piece));
      // A moved-from string has no guaranteed contents, so it is cleared before reuse. Runs of
      // separators and empty input yield no empty pieces.
      piece.clear();
      at += n;
    } else {
      piece += text[at++];
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

uint32_t launch_memory_mb(uint32_t instance_mb, uint32_t default_mb) {
  // Zero means unset. Example: instance 0 with a default of 256 gives 256, which is raised to 512.
  uint32_t m = instance_mb != 0 ? instance_mb : default_mb;
  return std::max<uint32_t>(m, 512);
}

bool wants_custom_resolution(const Instance& instance) {
  return instance.width != 0 && instance.height != 0;
}

Placeholders make_placeholders(const CommandLineInputs& in, std::string_view class_path) {
  const Account& account = in.account;
  return {
      {"auth_player_name", account.name},
      {"version_name", in.version.id},
      {"game_directory", path_text(in.game_dir)},
      {"assets_root", path_text(in.assets.assets_root)},
      {"game_assets", path_text(in.assets.game_assets)},
      {"assets_index_name", in.assets.assets_index_name},
      {"auth_uuid", account.uuid},
      {"auth_access_token", account.mc_access_token},
      {"auth_session", "token:" + account.mc_access_token + ":" + account.uuid},
      {"auth_xuid", "0"},
      {"clientid", in.settings.auth.client_id},
      {"user_type", "msa"},
      {"user_properties", "{}"},
      {"version_type", kLauncherName},
      {"natives_directory", path_text(in.natives_dir)},
      {"launcher_name", kLauncherName},
      {"launcher_version", kLauncherVersion},
      {"classpath", std::string(class_path)},
      {"classpath_separator", std::string(1, in.class_path_separator)},
      {"library_directory", path_text(in.libraries_dir)},
      {"resolution_width", std::to_string(in.instance.width)},
      {"resolution_height", std::to_string(in.instance.height)},
  };
}

CommandLine build_command_line(const CommandLineInputs& in) {
  CommandLine line;
  // This comes first because the placeholder table copies it as ${classpath}, and the fallback -cp
  // below uses the same text.
  line.class_path = class_path_text(in.libraries.classpath, in.client_jar, in.class_path_separator);
  line.placeholders = make_placeholders(in, line.class_path);
  const Placeholders& values = line.placeholders;
  const bool custom_resolution = wants_custom_resolution(in.instance);
  const std::optional<Arguments>& templates = in.version.arguments;
  std::vector<std::string>& args = line.arguments;

  // Example: m = 4096 gives -Xmx4096M -Xms1024M; m = 512 gives -Xmx512M -Xms512M.
  uint32_t m = launch_memory_mb(in.instance.memory_mb, in.settings.default_memory_mb);
  args.push_back("-Xmx" + std::to_string(m) + "M");
  // The initial heap stays at most 1 GiB so that large limits cost nothing until used.
  args.push_back("-Xms" + std::to_string(std::min<uint32_t>(m, 1024)) + "M");
  // User arguments precede the version's JVM arguments and are passed as written, with no
  // placeholder substitution.
  append(args, split_whitespace(in.settings.jvm_args));
  append(args, split_whitespace(in.instance.jvm_args));

  // An empty jvm list counts as absent, so the legacy defaults apply then too.
  if (templates && !templates->jvm.empty()) {
    append(args, build_arguments(templates->jvm, values, custom_resolution, in.machine));
  } else {
    // Versions before 1.13 name no JVM arguments at all.
    args.push_back("-Djava.library.path=" + path_text(in.natives_dir));
    args.push_back("-cp");
    args.push_back(line.class_path);
  }
  // Everything after the main class goes to the game rather than to the JVM, so the logging
  // argument must come before it.
  if (in.logging_argument) args.push_back(*in.logging_argument);
  args.push_back(in.version.main_class);

  if (templates && !templates->game.empty()) {
    append(args, build_arguments(templates->game, values, custom_resolution, in.machine));
  } else if (in.version.minecraft_arguments) {
    // Splitting before substitution keeps a value that contains spaces, such as a path, as one
    // argument.
    for (const std::string& piece : split_whitespace(*in.version.minecraft_arguments))
      args.push_back(substitute_placeholders(piece, values));
    // Only this legacy branch adds the size itself. When the version has neither templates nor
    // minecraftArguments, nothing follows the main class.
    if (custom_resolution) {
      append(args, {"--width", std::to_string(in.instance.width), "--height",
                    std::to_string(in.instance.height)});
    }
  }
  return line;
}

}  // namespace tolvane
