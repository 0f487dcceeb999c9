// The pure rules of the Browse page, apart for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr const char* kBrowseKinds[] = {"mod", "resourcepack"};
inline constexpr const char* kBrowseSorts[] = {"relevance", "downloads", "newest", "updated"};

// The procedural picture for a project without an icon: 37, then for each
// byte b, h = ((h xor b) × 179) mod 256; the picture is h & 7.
int fallbackArt(std::string_view name);
// 999, "1.2K", "2.5M".
std::string downloadsText(uint64_t count);
// A search goes out when this changes: kind | sort | query | game version.
std::string searchKey(int kind, int sort, const std::string& query, const std::string& gameVersion);
// Mods on an instance without Fabric: the banner shows and Install is off.
inline bool needsFabric(int kind, const std::string& loader) {
  return kind == 0 && loader != "fabric";
}
