// The user's folders from the shell's known folders: roaming application
// data for the launcher's data (it follows the user between machines on a
// domain), local application data for what must stay on this machine.
#include "platform/paths.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "error_code.h"

namespace platform {
namespace {

// The shell's path for the current user (no flags, the caller's own token);
// nothing when the shell names none. The shell's buffer is freed either way.
std::optional<std::filesystem::path> known_folder_path(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(hr) && raw && raw[0] != L'\0') out = std::filesystem::path(raw);
  CoTaskMemFree(raw);
  return out;
}

// A DACL that is not inherited from the parent and grants full control to
// the current user and to the system account only, passed on to everything
// created inside. Holds its buffers; valid while it lives.
class PrivateAcl {
 public:
  bool build() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool got = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!got) return false;
    PSID user = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;

    DWORD system_size = SECURITY_MAX_SID_SIZE;
    system_.resize(system_size);
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_.data(), &system_size)) return false;
    PSID system = system_.data();

    const DWORD acl_size = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) +
                           GetLengthSid(user) + GetLengthSid(system);
    acl_.resize(acl_size);
    ACL* acl = reinterpret_cast<ACL*>(acl_.data());
    const DWORD inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, user) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, system))
      return false;
    if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      return false;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return true;
  }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  std::vector<unsigned char> user_, system_, acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

std::optional<std::filesystem::path> user_data_dir() {
  return known_folder_path(FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> user_config_dir() {
  return known_folder_path(FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> launcher_data_dir() {
  std::optional<std::filesystem::path> base = user_data_dir();
  if (!base) return std::nullopt;
  return *base / "TolvaneLauncher";
}

// The profile's folders already admit only their user, the system and the
// administrators; the folder made here narrows that to the user and the
// system, as 0700 does on Linux. Missing parents get the ordinary inherited
// rights.
std::error_code create_private_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return ec;
  }
  PrivateAcl acl;
  if (!acl.build()) return last_windows_error();
  if (!CreateDirectoryW(dir.c_str(), acl.attributes())) {
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return windows_error(error);
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

}  // namespace platform
