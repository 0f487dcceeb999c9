// Shell links written through the shell's own link object (IShellLinkW) and
// saved with its IPersistFile. COM is started for the call when the thread
// has none.
#include "platform/shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "com_apartment.h"
#include "error_code.h"
#include "wide.h"

namespace platform {

namespace fs = std::filesystem;

fs::path shortcut_file(const fs::path& folder, std::string_view name) {
  return folder / fs::path(widen(name) + L".lnk");
}

namespace {

// The target goes in as the shell's item ID list of the file, not as a path
// text: SetPath reads a "%NAME%" in its text as an environment variable and
// stores the link so that it expands at every start, so a folder whose name
// merely looks like one would send the shortcut elsewhere. The ID list names
// the file as it is.
std::error_code set_target(IShellLinkW* link, const fs::path& target) {
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(target.c_str());
  if (!item) return std::make_error_code(std::errc::invalid_argument);
  const HRESULT hr = link->SetIDList(item);
  ILFree(item);
  return FAILED(hr) ? hresult_error(hr) : std::error_code();
}

std::error_code save_link(const fs::path& file, const Shortcut& shortcut) {
  ComRef<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out());
  if (FAILED(hr)) return hresult_error(hr);
  // The shell's own separator: "/" is not one in every shell text.
  if (std::error_code ec = set_target(link.get(), fs::path(shortcut.target).make_preferred())) {
    return ec;
  }
  hr = link->SetWorkingDirectory(fs::path(shortcut.working_dir).make_preferred().c_str());
  // The description is the tooltip; the icon is the target's own.
  if (SUCCEEDED(hr)) hr = link->SetDescription(widen(shortcut.comment).c_str());
  if (FAILED(hr)) return hresult_error(hr);

  ComRef<IPersistFile> persist;
  hr = link->QueryInterface(IID_IPersistFile, persist.out());
  if (SUCCEEDED(hr)) hr = persist->Save(file.c_str(), TRUE);
  return FAILED(hr) ? hresult_error(hr) : std::error_code();
}

}  // namespace

std::error_code write_shortcut(const fs::path& file, const Shortcut& shortcut) {
  if (!shortcut.target.is_absolute() || file.empty()) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  // The program is written before its shortcuts; a link to nothing is refused.
  if (GetFileAttributesW(shortcut.target.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return last_windows_error();
  }
  ComApartment com;
  // Saved beside the shortcut and moved over it: a reader (the Start menu
  // indexes as files appear) never meets half a link.
  fs::path partial = file;
  partial += L".tmp";
  std::error_code ec = save_link(partial, shortcut);
  if (!ec && !MoveFileExW(partial.c_str(), file.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ec = last_windows_error();
  }
  if (ec) DeleteFileW(partial.c_str());
  return ec;
}

}  // namespace platform
