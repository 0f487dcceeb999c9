// Opening through the shell's "open" verb. Only two kinds of target are
// handed over: a web address (http or https, as sent on the wire) and a
// folder that exists. The
// shell would as readily start a program, a script or a document named by a
// path or a file: address, so anything else is refused before the shell
// sees it.
#include "platform/opener.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "com_apartment.h"
#include "wide.h"

namespace platform {
namespace {

bool starts_with_nocase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The shell puts the address into the browser's registered command line
// ("...\browser.exe" "%1"), so a quote or a blank in it could add arguments
// of its own; an address as sent on the wire (RFC 3986, non-ASCII
// percent-encoded) has neither.
bool is_web_address(const std::string& target) {
  if (!starts_with_nocase(target, "https://") && !starts_with_nocase(target, "http://")) return false;
  for (unsigned char c : target) {
    if (c <= 0x20 || c >= 0x7f) return false;
    if (std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

OpenResult open_with_default_app(const std::string& target) {
  std::optional<std::wstring> wide = widen_strict(target);
  if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos)
    return {false, "not a folder or web address: " + target};
  if (!is_web_address(target) && !is_folder(*wide))
    return {false, "not a folder or web address: " + target};

  ComApartment com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC: return only once the shell has handed the target over (the
  // calling thread may end right after). FLAG_NO_UI: the failure is this
  // function's result, not a dialog of the shell's.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide->c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return {false, system_message(GetLastError())};
  return {};
}

}  // namespace platform
