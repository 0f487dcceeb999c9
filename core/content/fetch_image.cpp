// The "fetch_image" command: one picture from the web, decoded and shrunk
// here so that the front end needs no decoder. The router runs it on the
// runtime's pool for picture fetches, never on a worker, so the decoding
// happens inline. Nothing is cached.
#include <string>
#include <string_view>

#include "content/image.h"
#include "ctx/base64.h"
#include "lib/args.h"
#include "lib/commands.h"

namespace tolvane {
namespace {

// Bodies are refused past this while they stream in, so that no address can
// make the back end hold an unbounded answer: icons and skins weigh a few
// hundred kilobytes, a large photograph a few megabytes.
constexpr size_t kMaxImageBody = size_t{32} << 20;

// Lower case only: the front end sends the addresses the services gave it.
bool is_web_address(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace

Result<Json> cmd_fetch_image(CoreState& state, const Json& args) {
  TRY(std::string url, arg_str(args, "url"));
  // The low 32 bits of the count: any other value means no bound.
  auto max = static_cast<uint32_t>(arg_count(args, "max"));
  if (!is_web_address(url)) return Error("bad image url");

  std::string body;
  RequestOptions options;
  options.on_body = [&body](std::string_view chunk) -> Status {
    if (chunk.size() > kMaxImageBody - body.size()) {
      return Error("image larger than 32 MiB").context("decoding image");
    }
    body.append(chunk);
    return ok();
  };
  auto fetched = state.http->get(url, options);
  if (!fetched) return std::move(fetched).error();

  TRY(Image image, decode_image(body, max));
  return Json{{"w", image.w}, {"h", image.h}, {"rgba", base64_encode(image.rgba)}};
}

}  // namespace tolvane
