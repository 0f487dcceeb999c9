// The companion mod builds the launcher carries, one per supported game
// version, in table order: labels fixed here, jar bytes compiled in from
// payload/. Read-only; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace tolvane {

struct EmbeddedClientMod {
  std::string_view label;
  std::span<const unsigned char> bytes;
};

inline constexpr std::array<std::string_view, 4> kClientModVersions = {"1.21.11", "26.1.2", "26.2", "26.3"};

// The four builds, in the order of kClientModVersions.
std::span<const EmbeddedClientMod> client_mods();

// The build for a game version: its label exactly, else the label made of
// its first two dot-separated pieces ("26.2.1" -> "26.2"); else none.
std::optional<EmbeddedClientMod> select_client_mod_jar(std::string_view game_version);

}  // namespace tolvane
