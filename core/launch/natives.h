// The native libraries of a launch: the .dll, .so, .dylib and .jnilib files of
// a version's native jars, unpacked flat into the version's natives folder.
// Blocking; runs on the blocking pool. Launches of one version may fill the
// same folder at the same time, so every file is written whole or not at all.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ctx/result.h"

namespace tolvane {

namespace fs = std::filesystem;

// A jar whose native files the game needs, and the entry-name prefixes of
// its library's "extract.exclude" that are left in the jar.
struct NativeJar {
  fs::path path;
  std::vector<std::string> exclude;
};

// Creates natives_dir, then for each jar in order and each entry in archive
// order, skips directories, "META-INF/", excluded prefixes and names not
// ending in .dll/.so/.dylib/.jnilib (any case), and writes the rest as
// natives_dir/<last component of the name>. A file already there with the
// entry's length is left as it is; nothing in the folder is ever removed.
// The first error ends the extraction: "opening {jar}" or the archive
// reader's error for a jar, the system's message for the folder and files;
// "unpacking {entry} from {jar}" around "unsafe path '{}'" (BadPath) for a
// file name that is no plain component, or around "larger than 512 MiB ({}
// bytes)" for an entry that no native library comes near.
Status extract_natives(const std::vector<NativeJar>& jars, const fs::path& natives_dir);

}  // namespace tolvane
