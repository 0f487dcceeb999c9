// From a Microsoft access token to a Minecraft session: Xbox Live user
// authentication, XSTS authorization, the Minecraft services login and the
// profile. Blocks the calling thread on the network; holds no lock and keeps
// nothing between calls, so several may run at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ctx/endpoints.h"
#include "ctx/http.h"
#include "ctx/json.h"

namespace tolvane {

// The skin a profile wears: the first of its "skins" in state "ACTIVE".
struct ActiveSkin {
  std::optional<std::string> url;
  std::optional<std::string> variant;  // ASCII lower case
};

struct MinecraftSession {
  std::string access_token;
  std::string id;    // profile id; "" when the profile has none
  std::string name;  // player name; "" when the profile has none
  ActiveSkin skin;
  int64_t expires_at = 0;  // Unix seconds
};

// The four requests in order. Network failures carry the client's own text;
// refusals the fixed messages of each step. No error text holds a token.
Result<MinecraftSession> minecraft_login(const HttpClient& http, const Endpoints& endpoints,
                                         std::string_view ms_access_token);

// The user's message for an XSTS refusal's "XErr" code.
std::string xerr_message(uint64_t code);

// The active skin of a profile (also the reply of the skin requests): none
// when "skins" is not an array or no element's "state" is exactly "ACTIVE".
ActiveSkin active_skin(const Json& profile);

}  // namespace tolvane
