#include "auth/skins.h"

#include <algorithm>

#include "auth/session.h"
#include "auth/xbox.h"
#include "content/image.h"
#include "lib/args.h"
#include "lib/commands.h"

namespace tolvane {
namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// One of the two layouts the game reads: 64x64, or the older 64x32.
Status check_skin_size(ImageSize size) {
  if (size.w == 64 && (size.h == 64 || size.h == 32)) return ok();
  return Error("Skins must be 64x64 or 64x32 pixels (this one is " + std::to_string(size.w) + "x" +
               std::to_string(size.h) + ")");
}

// The bytes go to the service unchanged, so they must already be a PNG
// picture of a skin's size. Only the size is judged, never the pixels.
Status check_skin_file(std::string_view bytes) {
  // The decoder reads other formats too; the service takes PNG only.
  if (!bytes.starts_with(kPngSignature)) {
    return Error("not a PNG image").context("decoding image").context("Skins must be PNG files");
  }
  // The header's size is judged before any pixel is decoded, so a picture
  // past the decoder's caps is still refused for its size.
  if (auto size = read_png_size(bytes)) {
    TRY_STATUS(check_skin_size(*size));
  }
  // Whole pixels are decoded, so a file cut short after its header fails here.
  auto image = decode_image(bytes, 0);
  if (!image) return std::move(image).error().context("Skins must be PNG files");
  return check_skin_size({image->w, image->h});
}

std::string status_with_phrase(long status) {
  std::string text = std::to_string(status);
  std::string_view phrase = reason_phrase(status);
  if (!phrase.empty()) text += " " + std::string(phrase);
  return text;
}

// The refusal's own "errorMessage" when it gives one.
std::string refusal_message(std::string_view body) {
  auto reply = parse_json(body);
  if (reply && reply->is_object()) {
    auto it = reply->find("errorMessage");
    if (it != reply->end() && it->is_string()) return it->get<std::string>();
  }
  return "try again later";
}

}  // namespace

Result<Json> update_account_skin(CoreState& state, Account account, const Json& reply) {
  ActiveSkin skin = active_skin(reply);
  return state.accounts.with([&](AccountStore& store) -> Result<Json> {
    // Only the skin changes: tokens that a refresh stored while the request
    // was on the network stay (a rotated refresh token must not be lost).
    auto stored = std::find_if(store.accounts.begin(), store.accounts.end(),
                               [&](const Account& a) { return a.uuid == account.uuid; });
    if (stored == store.accounts.end()) return Error("Account not found");
    stored->skin_url = std::move(skin.url);
    stored->skin_variant = std::move(skin.variant);
    Json view = account_view(*stored);
    TRY_STATUS(save_accounts(store));
    return view;
  });
}

// Every check of the file comes before the network: a bad file never
// renews a session.
Result<Json> cmd_skin_upload(CoreState& state, const Json& args) {
  TRY(std::string uuid, arg_str(args, "uuid"));
  TRY(std::string path, arg_str(args, "path"));
  const bool slim = arg_opt_str(args, "variant") == "slim";

  // The path is UTF-8 text from the file dialog.
  auto read = read_file(path_from_utf8(path));
  if (!read) return std::move(read).error().context("reading " + path);
  std::string bytes = std::move(read).value();
  TRY_STATUS(check_skin_file(bytes));

  TRY(Account account, ensure_fresh_session(state, uuid));
  HttpRequest request;
  request.method = "POST";
  request.url = state.endpoints.minecraft_services + "/minecraft/profile/skins";
  request.headers = {{"Authorization", "Bearer " + account.mc_access_token}};
  request.multipart = {{"variant", slim ? "slim" : "classic", "", ""},
                       {"file", std::move(bytes), "skin.png", "image/png"}};
  TRY(HttpResponse response, state.http->request(request));
  if (response.status < 200 || response.status > 299) {
    return Error("Skin upload failed (" + status_with_phrase(response.status) +
                 "): " + refusal_message(response.body));
  }
  auto reply = parse_json(response.body);
  if (!reply)
    return std::move(reply).error().context("error decoding response body from " + request.url);
  return update_account_skin(state, std::move(account), *reply);
}

// The reply is read leniently: the service may answer a reset with no body,
// which leaves the account without a skin of its own.
Result<Json> cmd_skin_reset(CoreState& state, const Json& args) {
  TRY(std::string uuid, arg_str(args, "uuid"));
  TRY(Account account, ensure_fresh_session(state, uuid));
  HttpRequest request;
  request.method = "DELETE";
  request.url = state.endpoints.minecraft_services + "/minecraft/profile/skins/active";
  request.headers = {{"Authorization", "Bearer " + account.mc_access_token}};
  TRY(HttpResponse response, state.http->request(request));
  if (response.status >= 400 && response.status <= 599) {
    return status_error(response.status, request.url).context("Skin reset failed");
  }
  auto reply = parse_json(response.body);
  return update_account_skin(state, std::move(account), reply ? *reply : Json(nullptr));
}

}  // namespace tolvane
