/*
 * Turns a version's library list into the class-path jars, the jars to unpack natives from, and
 * the download jobs for both. collect_libraries filters each library through rules_allow, finds
 * its main jar with main_jar (which falls back on maven_path for the relative file), joins every
 * relative path under the libraries folder through safe_join, and then adds an old-style
 * classifier native if the library has one. client_jar_path and class_path_text build the client
 * jar's place and the joined class path text that go beside these results.
 */
#include "launch/libraries.h"

#include <unordered_set>

#include "ctx/json.h"
#include "ctx/text.h"

namespace tolvane {
namespace {

// Every separator yields a part, empty ones included: "a::b" gives "a", "", "b", and text without
// a separator gives itself as the only part.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// "${arch}" in a natives classifier is the word size, not the arch name.
std::string_view arch_bits(std::string_view arch) {
  // Anything other than "x86" counts as 64-bit, so "arm64" and "x86_64" both give "64".
  return arch == "x86" ? "32" : "64";
}

// The main jar of a library before it becomes a path.
struct MainJar {
  std::string relative;
  std::string url;
  std::string sha1;  // "" and 0: not given
  uint64_t size = 0;
};

std::optional<MainJar> main_jar(const Library& lib, std::string_view default_base_url) {
  if (lib.downloads && lib.downloads->artifact) {
    const Artifact& a = *lib.downloads->artifact;
    // An empty artifact path falls back to the Maven layout of the name; a name with fewer than
    // three parts then drops the main jar without an error.
    std::optional<std::string> relative = a.path.empty() ? maven_path(lib.name) : a.path;
    if (!relative) return std::nullopt;
    // The published url is taken as it is, even empty: guessing a host for
    // a file whose digest the version names would only hide a broken record.
    return MainJar{std::move(*relative), a.url, a.sha1, a.size};
  }
  // Natives-only libraries list classifiers and no artifact.
  if (lib.downloads && lib.downloads->classifiers) return std::nullopt;
  std::optional<std::string> relative = maven_path(lib.name);
  if (!relative) return std::nullopt;
  std::string base = lib.url ? *lib.url : std::string(default_base_url);
  if (base.empty() || base.back() != '/') base += '/';
  return MainJar{*relative, base + *relative, lib.sha1.value_or(""), lib.size.value_or(0)};
}

}  // namespace

std::optional<std::string> maven_path(std::string_view name) {
  std::string_view coordinate = name, extension = "jar";
  // Only the first '@' splits: "a:b:1@zip" gives the coordinate "a:b:1" and the extension "zip".
  if (size_t at = name.find('@'); at != std::string_view::npos) {
    coordinate = name.substr(0, at);
    extension = name.substr(at + 1);
  }
  std::vector<std::string_view> parts = split(coordinate, ':');
  if (parts.size() < 3) return std::nullopt;
  std::string group(parts[0]);
  for (char& c : group)
    if (c == '.') c = '/';
  std::string artifact(parts[1]), version(parts[2]);
  // Traced: "org.lwjgl:lwjgl:3.3.3:natives-windows" gives
  // org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar.
  std::string file = artifact + "-" + version;
  if (parts.size() >= 4) file += "-" + std::string(parts[3]);
  file += ".";
  file += extension;
  return group + "/" + artifact + "/" + version + "/" + file;
}

Result<ResolvedLibraries> collect_libraries(const std::vector<Library>& libraries,
                                            const fs::path& libraries_dir,
                                            std::string_view default_base_url,
                                            bool has_custom_resolution,
                                            const GameMachine& machine) {
  // A library without rules is checked against this empty list, which rules_allow treats as
  // allowed.
  static const std::vector<Rule> kNoRules;
  ResolvedLibraries out;
  // Keyed by the native path string: a jar listed twice appears once on the class path, while each
  // listing still adds its own download job.
  std::unordered_set<fs::path::string_type> on_classpath;
  for (const Library& lib : libraries) {
    if (!rules_allow(lib.rules ? *lib.rules : kNoRules, has_custom_resolution, machine)) continue;
    // Copied here because the main-jar branch keeps its own copy and the old-style branch below
    // moves this one out last.
    std::vector<std::string> exclude =
        lib.extract ? lib.extract->exclude : std::vector<std::string>{};

    if (std::optional<MainJar> jar = main_jar(lib, default_base_url)) {
      TRY(fs::path path, safe_join(libraries_dir, jar->relative));
      // LWJGL 3 names its platform jars org.lwjgl:lwjgl:3.3.3:natives-windows;
      // the game loads classes from them as well.
      if (lib.name.find(":natives-") != std::string::npos)
        out.native_jars.push_back({path, exclude});
      if (on_classpath.insert(path.native()).second) out.classpath.push_back(path);
      out.downloads.push_back(DownloadItem::make(std::move(jar->url), std::move(path),
                                                 std::move(jar->sha1), jar->size));
    }

    // Old-style natives: a classifier per operating system, never on the class path.
    if (!lib.natives) continue;
    auto entry = lib.natives->find(machine.os_name);
    if (entry == lib.natives->end()) continue;
    if (!lib.downloads || !lib.downloads->classifiers) continue;
    // For example "natives-windows-${arch}" on "x86_64" becomes "natives-windows-64".
    std::string classifier = replace_all(entry->second, "${arch}", arch_bits(machine.arch));
    auto found = lib.downloads->classifiers->find(classifier);
    // A classifier that the downloads do not list skips the native quietly instead of failing the
    // launch.
    if (found == lib.downloads->classifiers->end()) continue;
    const Artifact& a = found->second;
    TRY(fs::path path, safe_join(libraries_dir, a.path));
    out.downloads.push_back(DownloadItem::make(a.url, path, a.sha1, a.size));
    out.native_jars.push_back({std::move(path), std::move(exclude)});
  }
  return out;
}

Result<fs::path> client_jar_path(const Paths& paths, std::string_view version_id) {
  TRY(fs::path folder, child_path(paths.versions, version_id));
  // The file name "<id>.jar" is checked as a single component as well.
  return child_path(folder, std::string(version_id) + ".jar");
}

std::string class_path_text(const std::vector<fs::path>& entries, const fs::path& client_jar,
                            char separator) {
  std::string out;
  // A separator follows every entry and the client jar comes last, so an empty list gives the
  // client jar alone.
  for (const fs::path& entry : entries) {
    out += lossy_utf8(display(entry));
    out += separator;
  }
  out += lossy_utf8(display(client_jar));
  return out;
}

}  // namespace tolvane
