// The addresses of every service the back end talks to. Production defaults;
// tests and the headless driver replace them before the back end starts.
#pragma once

#include <string>

#include "ctx/json.h"

namespace tolvane {

struct Endpoints {
  std::string version_manifest = "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json";
  std::string assets = "https://resources.download.minecraft.net";
  std::string libraries = "https://libraries.minecraft.net";
  std::string java_runtime_index =
      "https://launchermeta.mojang.com/v1/products/java-runtime/"
      "2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";
  std::string fabric_meta = "https://meta.fabricmc.net/v2";
  std::string modrinth = "https://api.modrinth.com/v2";
  std::string xbox_user_auth = "https://user.auth.xboxlive.com/user/authenticate";
  std::string xsts = "https://xsts.auth.xboxlive.com/xsts/authorize";
  std::string minecraft_services = "https://api.minecraftservices.com";
};

// Overrides the members named in a JSON object; other keys are refused so a
// typo in an endpoints file does not silently reach production.
Result<Endpoints> endpoints_from_json(const Json& overrides, Endpoints base = {});

}  // namespace tolvane
