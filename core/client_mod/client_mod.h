// The companion mod builds the launcher carries, one per supported game
// version, in table order.
#pragma once

#include <array>
#include <string_view>

namespace tolvane {

inline constexpr std::array<std::string_view, 4> kClientModVersions = {"1.21.11", "26.1.2", "26.2", "26.3"};

}  // namespace tolvane
