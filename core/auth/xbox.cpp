/*
 * Trades a Microsoft access token for a Minecraft session through four requests in a fixed order:
 * the Xbox Live user token, the XSTS token with its user hash, the Minecraft services token, then
 * the profile. minecraft_login stops at the first step that fails. Replies that carry tokens lose
 * the parser's words when they do not parse; the profile reply keeps them. Statuses 400 to 599
 * become status errors named after their step, except the ones with messages of their own: 401 at
 * XSTS, 403 at login and 404 at the profile.
 */
#include "auth/xbox.h"

#include <limits>

#include "ctx/paths.h"

namespace tolvane {
namespace {

// Fixed whatever addresses the endpoints have: the services check them
// against their own names, so loopback tests send the same bodies.
constexpr const char* kXboxRelyingParty = "http://auth.xboxlive.com";
// The relying party that makes the XSTS token one for the Minecraft services, which step 3 then
// accepts.
constexpr const char* kMinecraftRelyingParty = "rp://api.minecraftservices.com/";
constexpr const char* kXboxSiteName = "user.auth.xboxlive.com";
constexpr const char* kXboxWebsite = "xbox.com";

// A Minecraft token's lifetime when the login reply gives none that fits.
constexpr int64_t kDefaultLifetimeSecs = 86400;

bool is_refusal(long status) {
  return status >= 400 && status <= 599;
}

Result<HttpResponse> post_json(const HttpClient& http, const std::string& url,
                               const OrderedJson& body, bool accept_json) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  // Only the two Xbox steps ask for JSON explicitly; the Minecraft login passes false.
  if (accept_json) request.headers = {{"Accept", "application/json"}};
  request.body = compact_text(body);
  request.content_type = "application/json";
  return http.request(request);
}

// Replies that carry tokens: a body that does not parse is reported by its
// address alone, since the parser's words may describe what it read.
Result<Json> decode_secret_body(const HttpResponse& response, const std::string& url) {
  auto body = parse_json(response.body);
  if (!body) return Error("error decoding response body from " + url);
  return std::move(body).value();
}

// "expires_in" as a signed 64-bit count; anything else gives the default.
int64_t lifetime_of(const Json& login) {
  // For example, 3600 gives 3600 and -5 stays -5, an expiry already past. 1.5, "3600", or a value
  // above the int64 range gives 86400.
  const Json* v = json_member(login, "expires_in");
  if (!v) return kDefaultLifetimeSecs;
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    return u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(u)
                                                                           : kDefaultLifetimeSecs;
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  return kDefaultLifetimeSecs;
}

// The lifetime comes from a service: the sum stops at the ends of the range.
int64_t saturating_add(int64_t a, int64_t b) {
  // For example, now plus a lifetime near the int64 maximum gives the maximum instead of wrapping
  // to a negative expiry.
  if (b > 0 && a > std::numeric_limits<int64_t>::max() - b)
    return std::numeric_limits<int64_t>::max();
  if (b < 0 && a < std::numeric_limits<int64_t>::min() - b)
    return std::numeric_limits<int64_t>::min();
  return a + b;
}

int64_t now_secs() {
  uint64_t now = unix_now();
  // unix_now is unsigned; a value above the int64 range is clamped so the sum below starts from a
  // valid signed time.
  return now > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
             ? std::numeric_limits<int64_t>::max()
             : static_cast<int64_t>(now);
}

// Step 1: the Xbox Live user token.
Result<std::string> xbox_user_token(const HttpClient& http, const std::string& url,
                                    std::string_view ms_token) {
  OrderedJson properties = OrderedJson::object();
  properties["AuthMethod"] = "RPS";
  properties["RpsTicket"] = "d=" + std::string(ms_token);
  properties["SiteName"] = kXboxSiteName;
  OrderedJson body = OrderedJson::object();
  body["Properties"] = std::move(properties);
  body["RelyingParty"] = kXboxRelyingParty;
  body["TokenType"] = "JWT";

  TRY(HttpResponse response, post_json(http, url, body, true));
  if (is_refusal(response.status))
    return status_error(response.status, url).context("Xbox Live authentication failed");
  TRY(Json reply, decode_secret_body(response, url));
  auto token = json_text(reply, "Token");
  if (!token) return Error("Xbox Live returned no token");
  return std::move(*token);
}

struct XstsToken {
  std::string token;
  std::string user_hash;
};

// "XErr" of a 401 reply when it is a non-negative integer within 64 bits, else 0.
uint64_t xerr_code(std::string_view body) {
  // For example, a body that is not JSON, a missing "XErr", or -1 gives 0, which xerr_message
  // reports as "XErr 0".
  auto reply = parse_json(body);
  if (!reply) return 0;
  const Json* code = json_member(*reply, "XErr");
  if (!code) return 0;
  if (code->is_number_unsigned()) return code->get<uint64_t>();
  if (code->is_number_integer() && code->get<int64_t>() >= 0)
    return static_cast<uint64_t>(code->get<int64_t>());
  return 0;
}

// Step 2: the XSTS token for Minecraft services and the user hash.
Result<XstsToken> xsts_token(const HttpClient& http, const std::string& url,
                             const std::string& user_token) {
  OrderedJson properties = OrderedJson::object();
  properties["SandboxId"] = "RETAIL";
  properties["UserTokens"] = OrderedJson::array({user_token});
  OrderedJson body = OrderedJson::object();
  body["Properties"] = std::move(properties);
  body["RelyingParty"] = kMinecraftRelyingParty;
  body["TokenType"] = "JWT";

  TRY(HttpResponse response, post_json(http, url, body, true));
  // Checked before the general refusal test, so a 401 gets the message chosen by its "XErr" value.
  if (response.status == 401) return Error(xerr_message(xerr_code(response.body)));
  if (is_refusal(response.status))
    return status_error(response.status, url).context("XSTS authorization failed");
  TRY(Json reply, decode_secret_body(response, url));
  auto token = json_text(reply, "Token");
  if (!token) return Error("XSTS returned no token");
  std::optional<std::string> hash;
  if (const Json* claims = json_member(reply, "DisplayClaims")) {
    const Json* xui = json_member(*claims, "xui");
    // Only the first "xui" entry is read. A missing or empty array, or a first entry without
    // "uhs", ends in "no user hash".
    if (xui && xui->is_array() && !xui->empty()) hash = json_text(xui->front(), "uhs");
  }
  if (!hash) return Error("XSTS returned no user hash");
  return XstsToken{std::move(*token), std::move(*hash)};
}

struct MinecraftToken {
  std::string access_token;
  int64_t lifetime = 0;
};

// Step 3: the Minecraft services token.
Result<MinecraftToken> minecraft_token(const HttpClient& http, const std::string& url,
                                       const XstsToken& xsts) {
  OrderedJson body = OrderedJson::object();
  // The identity token joins the user hash and the XSTS token as "XBL3.0 x={hash};{token}".
  body["identityToken"] = "XBL3.0 x=" + xsts.user_hash + ";" + xsts.token;

  TRY(HttpResponse response, post_json(http, url, body, false));
  // Checked before the general refusal test, so a 403 gets this message rather than a status
  // error.
  if (response.status == 403) {
    return Error(
        "Minecraft services rejected this app's client ID. It must be approved by Mojang for "
        "Minecraft sign-in.");
  }
  if (is_refusal(response.status))
    return status_error(response.status, url).context("Minecraft login failed");
  TRY(Json reply, decode_secret_body(response, url));
  auto token = json_text(reply, "access_token");
  if (!token) return Error("Minecraft returned no token");
  return MinecraftToken{std::move(*token), lifetime_of(reply)};
}

// Step 4: the profile. Its reply holds no token, so a parse failure keeps
// the parser's words.
Result<Json> minecraft_profile(const HttpClient& http, const std::string& url,
                               const std::string& mc_token) {
  HttpRequest request;
  request.url = url;
  request.headers = {{"Authorization", "Bearer " + mc_token}};
  TRY(HttpResponse response, http.request(request));
  // Checked before the general refusal test, so a 404 gets the ownership message.
  if (response.status == 404) return Error("This account doesn't own Minecraft: Java Edition.");
  if (is_refusal(response.status))
    return status_error(response.status, url).context("Fetching profile failed.");
  auto profile = parse_json(response.body);
  if (!profile)
    return std::move(profile).error().context("error decoding response body from " + url);
  return std::move(profile).value();
}

}  // namespace

// Codes without a case of their own give the generic text with the number.
std::string xerr_message(uint64_t code) {
  switch (code) {
    case 2148916233:
      return std::string("This Microsoft account has no Xbox profile. Sign in at ") + kXboxWebsite +
             " once to create one.";
    case 2148916235:
      return "Xbox Live is not available in your country.";
    case 2148916236:
    case 2148916237:
      return std::string("This account needs adult verification on ") + kXboxWebsite + ".";
    case 2148916238:
      return "This is a child account. An adult must add it to a Microsoft family first.";
    default:
      return "Xbox Live refused the sign-in (XErr " + std::to_string(code) + ").";
  }
}

// Only the first skin whose "state" is "ACTIVE" counts, and the loop stops there. Its variant is
// lowercased in ASCII, so "SLIM" becomes "slim". With no active skin, or no "skins" array, both
// fields stay absent.
ActiveSkin active_skin(const Json& profile) {
  ActiveSkin skin;
  const Json* skins = json_member(profile, "skins");
  if (!skins || !skins->is_array()) return skin;
  for (const Json& s : *skins) {
    if (json_text(s, "state") != "ACTIVE") continue;
    skin.url = json_text(s, "url");
    if (auto variant = json_text(s, "variant")) {
      for (char& c : *variant) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      skin.variant = std::move(variant);
    }
    break;
  }
  return skin;
}

Result<MinecraftSession> minecraft_login(const HttpClient& http, const Endpoints& endpoints,
                                         std::string_view ms_access_token) {
  TRY(std::string user_token, xbox_user_token(http, endpoints.xbox_user_auth, ms_access_token));
  TRY(XstsToken xsts, xsts_token(http, endpoints.xsts, user_token));
  TRY(MinecraftToken mc,
      minecraft_token(http, endpoints.minecraft_services + "/authentication/login_with_xbox",
                      xsts));
  TRY(Json profile, minecraft_profile(http, endpoints.minecraft_services + "/minecraft/profile",
                                      mc.access_token));

  MinecraftSession session;
  session.access_token = std::move(mc.access_token);
  // A profile without "id" or "name" gives empty strings, and the id becomes the account's uuid.
  session.id = json_text(profile, "id").value_or("");
  session.name = json_text(profile, "name").value_or("");
  session.skin = active_skin(profile);
  // For example, a now of 1,000,000 and no usable "expires_in" gives 1,086,400.
  session.expires_at = saturating_add(now_secs(), mc.lifetime);
  return session;
}

}  // namespace tolvane
