// Which of a version's libraries a launch needs: the class-path jars, the jars
// whose native libraries are unpacked, and the downloads that put them under
// libraries/. Pure computation on the version record (nothing is read from
// disk); any thread; the results are plain values owned by the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctx/paths.h"
#include "download/download.h"
#include "launch/natives.h"
#include "launch/rules.h"
#include "manifest/version.h"
#include "platform/game.h"

namespace tolvane {


struct ResolvedLibraries {
  std::vector<fs::path> classpath;      // library order, each path once
  std::vector<NativeJar> native_jars;   // library order
  std::vector<DownloadItem> downloads;  // library order; a path may repeat (the first job wins)
};

// The file of a Maven coordinate group:artifact:version[:classifier][@ext] in
// the repository layout, "/"-separated: net.fabricmc:fabric-loader:0.16.10 ->
// net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar. The extension
// defaults to "jar"; parts after the classifier are ignored. None below three
// parts. The result is still outside data: it becomes a path only through
// safe_join.
std::optional<std::string> maven_path(std::string_view name);

// The libraries that the rules admit, in list order. A library contributes its
// main jar (downloads.artifact, or its Maven name below `url` or below
// `default_base_url`, the library host of the endpoints) to the class path and
// the downloads, and as a native jar too when its name holds ":natives-"; and
// an old-style native jar through natives[os name] (with "${arch}" as "64", or
// "32" on x86) and downloads.classifiers. Every relative path from the data
// goes through safe_join below `libraries_dir`: one that would leave it ends
// the whole collection with "unsafe path '{}'" (ErrorKind::BadPath).
Result<ResolvedLibraries> collect_libraries(const std::vector<Library>& libraries,
                                            const fs::path& libraries_dir,
                                            std::string_view default_base_url,
                                            bool has_custom_resolution,
                                            const GameMachine& machine = GameMachine::current());

// versions/<id>/<id>.jar. The id must be one safe path component: otherwise
// "unsafe path '{}'" (ErrorKind::BadPath).
Result<fs::path> client_jar_path(const Paths& paths, std::string_view version_id);

// The class path text: every entry, then the client jar, as UTF-8 display
// text (invalid sequences as U+FFFD), joined by the separator, none at the end.
std::string class_path_text(const std::vector<fs::path>& entries, const fs::path& client_jar,
                            char separator = platform::class_path_separator());

}  // namespace tolvane
