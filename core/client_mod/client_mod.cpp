/*
 * Maps a game version to one of the four jar builds compiled into the launcher. client_mods pairs
 * each label of kClientModVersions with its byte array, and select_client_mod_jar scans that table
 * twice: first for an exact label, then for the version cut down to its first two dot-separated
 * pieces.
 */
#include "client_mod/client_mod.h"

#include <string>

namespace tolvane {

// Generated from payload/ at build time.
extern const unsigned char kClientModJar0[], kClientModJar1[], kClientModJar2[], kClientModJar3[];
extern const std::size_t kClientModJar0Size, kClientModJar1Size, kClientModJar2Size, kClientModJar3Size;

std::span<const EmbeddedClientMod> client_mods() {
  // A function-local static is initialised once, on the first call, and lives for the whole
  // program, so the returned span stays valid.
  static const std::array<EmbeddedClientMod, 4> table = {{
      {kClientModVersions[0], {kClientModJar0, kClientModJar0Size}},
      {kClientModVersions[1], {kClientModJar1, kClientModJar1Size}},
      {kClientModVersions[2], {kClientModJar2, kClientModJar2Size}},
      {kClientModVersions[3], {kClientModJar3, kClientModJar3Size}},
  }};
  return table;
}

std::optional<EmbeddedClientMod> select_client_mod_jar(std::string_view game_version) {
  for (const EmbeddedClientMod& m : client_mods()) {
    if (m.label == game_version) return m;
  }
  size_t first = game_version.find('.');
  std::string_view key = game_version;
  if (first != std::string_view::npos) {
    size_t second = game_version.find('.', first + 1);
    key = game_version.substr(0, second);
  }
  for (const EmbeddedClientMod& m : client_mods()) {
    if (m.label == key) return m;
  }
  return std::nullopt;
}

}  // namespace tolvane
