// The rules of version data: whether a library or an argument applies to the
// machine the game runs on and to the features of one launch. Pure functions
// on plain values; any thread.
#pragma once

#include <string>
#include <vector>

#include "manifest/version.h"

namespace tolvane {

// The machine as version data names it. Tests name other machines (Windows,
// macOS) to read the published examples exactly as those machines would.
struct GameMachine {
  std::string os_name;  // "windows", "linux", "osx"
  std::string arch;     // "x86", "x86_64", "arm64"

  // This build's machine (platform/game.h).
  static GameMachine current();
};

// Whether a rule list admits the machine. An empty list allows. Otherwise the
// list starts as not allowed and every applicable rule, in order, sets the
// answer to whether its action is exactly "allow"; the last one decides.
// A rule applies when its os name and its os arch, where given, equal the
// machine's (exact, case-sensitive; os version patterns are not read), and
// every feature it names has this launch's value: "has_custom_resolution" the
// flag, any other feature false (demo users and quick play never happen).
bool rules_allow(const std::vector<Rule>& rules, bool has_custom_resolution,
                 const GameMachine& machine = GameMachine::current());

}  // namespace tolvane
