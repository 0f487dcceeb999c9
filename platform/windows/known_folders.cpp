// The shell's known folders for the current user. The menu is the Start
// menu's programs folder, the desktop the shell's own (never the public one).
#include "platform/known_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The shell's path (the caller's own token), or empty when the shell names
// none. Its buffer is freed in both cases: the shell may hand one out even
// when it fails.
fs::path shell_folder(REFKNOWNFOLDERID id, DWORD flags) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, flags, nullptr, &raw);
  fs::path out;
  if (SUCCEEDED(hr) && raw && raw[0] != L'\0') out = fs::path(raw);
  CoTaskMemFree(raw);
  // Only an absolute path may stand for a folder: anything else would be
  // taken relative to whatever the current folder is.
  return out.is_absolute() ? out : fs::path();
}

}  // namespace

fs::path known_folder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Home:
      return shell_folder(FOLDERID_Profile, 0);
    case KnownFolder::LocalData:
      return shell_folder(FOLDERID_LocalAppData, 0);
    case KnownFolder::Menu:
      // A fresh profile may lack it until something is installed: made here.
      return shell_folder(FOLDERID_Programs, KF_FLAG_CREATE);
    case KnownFolder::Desktop:
      return shell_folder(FOLDERID_Desktop, 0);
  }
  return {};
}

}  // namespace platform
