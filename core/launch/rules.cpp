/*
 * Evaluates the rule lists of version data against a machine and the features of one launch.
 * rules_allow walks the list and lets each rule that applies overwrite the verdict, and
 * rule_applies matches a single rule's os and features.
 */
#include "launch/rules.h"

#include "platform/game.h"

namespace tolvane {
namespace {

bool rule_applies(const Rule& rule, bool has_custom_resolution, const GameMachine& machine) {
  if (rule.os) {
    if (rule.os->name && *rule.os->name != machine.os_name) return false;
    if (rule.os->arch && *rule.os->arch != machine.arch) return false;
  }
  if (rule.features) {
    for (const auto& [feature, wanted] : *rule.features) {
      // A feature other than the flag always has the value false, so a rule that wants it true
      // never applies, and one that wants it false always does.
      bool have = feature == "has_custom_resolution" ? has_custom_resolution : false;
      if (wanted != have) return false;
    }
  }
  return true;
}

}  // namespace

GameMachine GameMachine::current() {
  return {platform::game_os_name(), platform::game_arch()};
}

bool rules_allow(const std::vector<Rule>& rules, bool has_custom_resolution,
                 const GameMachine& machine) {
  if (rules.empty()) return true;
  bool allowed = false;
  for (const Rule& rule : rules) {
    if (rule_applies(rule, has_custom_resolution, machine)) allowed = rule.action == "allow";
  }
  return allowed;
}

}  // namespace tolvane
