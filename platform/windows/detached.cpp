// The detached start through the shell's "open" verb, as a user's double
// click starts a program: no handles of this program are inherited, no
// console is shared, and nothing waits for it.
#include "platform/detached.h"

#include <windows.h>
#include <shellapi.h>

#include <optional>

#include "com_apartment.h"
#include "command_line.h"
#include "error_code.h"

namespace platform {

std::error_code start_detached(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& working_dir) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(program, ec);
  if (ec) return ec;
  const std::optional<std::wstring> line = quoted_arguments(args);
  if (!line) return std::make_error_code(std::errc::invalid_argument);
  // The shell would start the program elsewhere rather than fail.
  const DWORD attributes = GetFileAttributesW(working_dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_windows_error();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return windows_error(ERROR_DIRECTORY);

  ComApartment com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC: the program has been started when this returns, even when the
  // caller exits right after (the setup closes once it starts the launcher).
  // FLAG_NO_UI: a failure is this function's result, not a shell dialog.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = absolute.c_str();
  info.lpParameters = line->empty() ? nullptr : line->c_str();
  info.lpDirectory = working_dir.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return last_windows_error();
  return {};
}

}  // namespace platform
