// A stand-in for the desktop's opener in tests: a script named xdg-open put
// first in PATH, and a fake browser it can hand the address to.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace testing_support {

// Writes the shell script as <dir>/bin/xdg-open; returns a PATH that finds it first.
std::string stub_opener(const TempDir& dir, const std::string& script);

// A PATH whose xdg-open hands the address to the fake browser, which records
// it in FAKE_BROWSER_LOG and answers the sign-in redirect as
// FAKE_BROWSER_ANSWER says: "code" (the default), "error", "error_description",
// "wrong_state", "no_state", "stray" (a request without query first, then the
// code), or "none" (nothing at all).
std::string browser_opener(const TempDir& dir);

}  // namespace testing_support
