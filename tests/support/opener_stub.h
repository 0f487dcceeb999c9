// Stand-ins for the desktop's opener in tests: on Linux a script named
// xdg-open put first in PATH; on Windows the handler of web addresses in
// the tests' own Wine prefix. Either hands addresses to a fake browser.
#pragma once

#include <map>
#include <string>

#include "support/temp_dir.h"

namespace testing_support {

#ifndef _WIN32
// Writes the shell script as <dir>/bin/xdg-open; returns a PATH that finds it first.
std::string stub_opener(const TempDir& dir, const std::string& script);
#endif

// The environment under which the system's opener hands a web address to
// the fake browser, which records it in <dir>/browser.log and answers the
// sign-in redirect as `answer` says: "code" (the default), "error",
// "error_description", "wrong_state", "no_state", "stray" (a request
// without query first, then the code), or "none" (nothing at all). The
// browser reads FAKE_BROWSER_ANSWER when it starts.
std::map<std::string, std::string> browser_environment(const TempDir& dir, const std::string& answer = "code");

}  // namespace testing_support
