// Requests to the Microsoft token endpoint and the reading of its replies,
// shared by the sign-in's code exchange and the session refresh. Blocks the
// calling thread on the network; keeps nothing between calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ctx/form.h"
#include "ctx/http.h"

namespace tolvane {

// A reply of the token endpoint: the four members the launcher reads, each
// absent when missing or null.
struct TokenResponse {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> error;
  std::optional<std::string> error_description;
};

// What a successful token request gives.
struct MicrosoftTokens {
  std::string access_token;
  std::optional<std::string> refresh_token;  // absent when the reply had none
};

// Reads the reply's body as a TokenResponse whatever its status: refusals
// come as 400 with a body that says why. The body must be a JSON object; any
// other key is ignored, a key twice or a non-string value fails. The body
// holds tokens, so a failure reads only "error decoding response body from
// {url}", without the parser's words or position.
Result<TokenResponse> read_token_response(const HttpResponse& response, std::string_view url);

// "Microsoft sign-in failed: {}" with the first line of the description (else
// of the error) when the reply has "error"; the tokens when it has a non-empty
// access token; else "Microsoft returned no access token".
Result<MicrosoftTokens> check_token_response(const TokenResponse& reply);

// How a caller of request_tokens names its failures.
struct TokenRequestFrames {
  // Context of a failed exchange (nothing sent, or no answer).
  std::string exchange;
  // Context of a body that cannot be read as a TokenResponse; when absent,
  // such a body counts as a reply without any of the four members.
  std::optional<std::string> unreadable;
  // Context of check_token_response's error; when absent, none.
  std::optional<std::string> refused;
};

// The sign-in's code exchange.
inline const TokenRequestFrames kCodeExchangeFrames{"exchanging sign-in code", "bad token response",
                                                    std::nullopt};
// The session refresh.
inline const TokenRequestFrames kRefreshFrames{"refreshing Microsoft session", std::nullopt,
                                               "Session expired. Sign in again."};

// POSTs the form (application/x-www-form-urlencoded, pairs in the order
// given) to the token endpoint, then reads and checks the reply. Error texts
// never hold the form (it carries the code or the refresh token) nor the
// reply's body.
Result<MicrosoftTokens> request_tokens(const HttpClient& http, std::string_view token_url,
                                       const FormPairs& form, const TokenRequestFrames& frames);

}  // namespace tolvane
