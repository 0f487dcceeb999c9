// Adding a Microsoft account through the browser: OAuth 2.0 authorization
// code with PKCE, the redirect caught by a one-shot loopback listener, the
// code exchanged for tokens. Runs inside the "login_start" command on the
// blocking pool; "login_cancel" reaches it through its cancel flag.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "auth/token.h"
#include "ctx/state.h"

namespace tolvane {

// n random bytes from the system's secure generator, Base64 URL-safe, unpadded.
Result<std::string> random_b64url(size_t n);
// The PKCE S256 challenge of a verifier; "" when the system has no SHA-256.
std::string code_challenge(std::string_view verifier);
// The complete HTTP answer with the page the browser shows.
std::string callback_page(std::string_view title, std::string_view message);
// The authorize address with the sign-in's nine query pairs appended.
Result<std::string> authorize_address(const AuthConfig& auth, const std::string& redirect_uri,
                                      const std::string& state_value, const std::string& challenge);
// How long the browser may take: the setting, at least 30 seconds.
std::chrono::seconds sign_in_wait(uint64_t timeout_secs);

// Browser, redirect and code exchange: the Microsoft tokens, or why not.
Result<MicrosoftTokens> sign_in_interactive(CoreState& state, const AuthConfig& auth, const CancelFlag& cancel);

}  // namespace tolvane
