// The pure rules of the Accounts page's rows, apart for tests.
#pragma once

#include <string>
#include <vector>

#include "app.h"

// The uuid as shown: its first 8 characters and "…" when 9 or longer.
std::string shortUuid(const std::string& uuid);
// The row's tags in order: "ACTIVE" for the selected account, "SIGN IN AGAIN"
// for an expired one that cannot be refreshed.
std::vector<std::string> accountTags(const AccountInfo& account, bool selected);
