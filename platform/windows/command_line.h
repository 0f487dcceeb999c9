// Command lines as a Windows program's runtime splits them again (the C
// runtime and CommandLineToArgvW agree on these rules). Internal to the
// Windows files.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// One argument: bare when it holds no blank and no quote and is not empty;
// else in quotes, where backslashes are literal unless they precede a quote:
// those are doubled and the quote itself escaped, and so are the ones before
// the closing quote, so each argument arrives whole.
std::wstring quote_argument(const std::wstring& arg);

// The arguments in UTF-8, quoted and joined by blanks; nothing when one is not
// UTF-8 or holds a NUL, which would change or cut the command line.
std::optional<std::wstring> quoted_arguments(const std::vector<std::string>& args);

}  // namespace platform
