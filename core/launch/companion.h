// The launch step that puts the companion mod ("tolvane-client.jar") and the
// Modrinth mods it needs into a Fabric instance, or takes the jar out where
// no build applies. Runs inside the launch task; blocks on the network.
#pragma once

#include <array>
#include <string_view>

#include "ctx/state.h"

namespace tolvane {

struct CompanionDependency {
  std::string_view project_id;
  std::string_view name;
  bool required;
};

inline constexpr std::array<CompanionDependency, 4> kCompanionDependencies = {{
    {"P7dR8mSH", "Fabric API", true},
    {"AANobbMI", "Sodium", false},
    {"gvQqBUqZ", "Lithium", false},
    {"uXXizFIs", "FerriteCore", false},
}};

inline constexpr std::string_view kCompanionJarName = "tolvane-client.jar";

// Progress and log lines go to the instance's id.
Status install_companion_mod(CoreState& state, const Instance& instance);

}  // namespace tolvane
