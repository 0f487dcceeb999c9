/*
 * Turns a reply of the token endpoint into tokens in three steps. request_tokens posts the form,
 * read_token_response reads the body into the four optional fields through a field table, and
 * check_token_response chooses between an error, the tokens, or "no access token". The caller's
 * frames pick the context added at each failing step. When no frame covers an unreadable body,
 * that body counts as an empty reply.
 */
#include "auth/token.h"

#include <array>

#include "ctx/json.h"

namespace tolvane {
namespace {

const std::array<FieldSpec<TokenResponse>, 4> kTokenFields = {{
    {"access_token", read_field<&TokenResponse::access_token>},
    {"refresh_token", read_field<&TokenResponse::refresh_token>},
    {"error", read_field<&TokenResponse::error>},
    {"error_description", read_field<&TokenResponse::error_description>},
}};

// Up to the first line feed, without a carriage return before it.
std::string first_line(const std::string& text) {
  // For example, "invalid_grant\r\nTrace: x" gives "invalid_grant".
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

Result<TokenResponse> read_token_response(const HttpResponse& response, std::string_view url) {
  // The reader's own message may describe a value it refused; none of it
  // goes into the error.
  auto fail = [&] { return Error("error decoding response body from " + std::string(url)); };
  auto tape = parse_tape(response.body);
  if (!tape) return fail();
  JsonReader r(*tape);
  // A body that parses but is not an object, such as an array, fails the same way.
  if (r.peek().kind != Tok::ObjectStart) return fail();
  TokenResponse reply;
  if (!read_record<TokenResponse>(r, "TokenResponse", kTokenFields, reply).ok()) return fail();
  return reply;
}

Result<MicrosoftTokens> check_token_response(const TokenResponse& reply) {
  // An error wins even when an access token came with it.
  if (reply.error) {
    return Error("Microsoft sign-in failed: " +
                 first_line(reply.error_description.value_or(*reply.error)));
  }
  // An empty access token counts as none.
  if (reply.access_token && !reply.access_token->empty()) {
    return MicrosoftTokens{*reply.access_token, reply.refresh_token};
  }
  return Error("Microsoft returned no access token");
}

Result<MicrosoftTokens> request_tokens(const HttpClient& http, std::string_view token_url,
                                       const FormPairs& form, const TokenRequestFrames& frames) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::string(token_url);
  request.body = form_encode(form);
  request.content_type = "application/x-www-form-urlencoded";
  auto response = http.request(request);
  if (!response) return std::move(response).error().context(frames.exchange);

  auto read = read_token_response(*response, token_url);
  TokenResponse reply;
  if (read) {
    reply = std::move(read).value();
  } else if (frames.unreadable) {
    return std::move(read).error().context(*frames.unreadable);
  }
  // For example, a refresh answered with HTML passes on as an empty reply, giving "Microsoft
  // returned no access token" under "Session expired. Sign in again."
  auto tokens = check_token_response(reply);
  if (!tokens && frames.refused) return std::move(tokens).error().context(*frames.refused);
  return tokens;
}

}  // namespace tolvane
