// Data protection on Windows: DPAPI under the current user's keys, which
// Windows keeps with the user's profile and unlocks with the user's logon.
// No entropy, no prompt (CRYPTPROTECT_UI_FORBIDDEN): the blob is bound to
// the user alone, and a launcher without a window never waits on a dialog.
// The blob is DPAPI's own output, byte for byte; framing is the caller's.
#include "platform/protect.h"

#include <windows.h>
#include <dpapi.h>

#include <cstdint>

#include "wide.h"

namespace platform {
namespace {

Sealed failure(const char* action) {
  return {false, {}, std::string(action) + " failed: " + system_message(GetLastError())};
}

// DPAPI's output buffer, freed with LocalFree; wiped first when it holds
// plain bytes.
class LocalBlob {
 public:
  explicit LocalBlob(bool secret) : secret_(secret) {}
  ~LocalBlob() {
    if (!blob.pbData) return;
    if (secret_) SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
  }
  LocalBlob(const LocalBlob&) = delete;
  LocalBlob& operator=(const LocalBlob&) = delete;
  std::string bytes() const {
    return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  }
  DATA_BLOB blob{};

 private:
  bool secret_;
};

// DPAPI takes a non-const pointer but does not write through it.
DATA_BLOB input(std::string_view bytes) {
  static char empty = 0;
  DATA_BLOB in;
  in.cbData = static_cast<DWORD>(bytes.size());
  in.pbData = reinterpret_cast<BYTE*>(bytes.empty() ? &empty : const_cast<char*>(bytes.data()));
  return in;
}

}  // namespace

Sealed protect(std::string_view plain) {
  if (plain.size() > UINT32_MAX) return {false, {}, "data too large to protect"};
  DATA_BLOB in = input(plain);
  LocalBlob out(false);
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out.blob))
    return failure("sealing");
  return {true, out.bytes(), {}};
}

Sealed unprotect(std::string_view blob) {
  if (blob.empty()) return {false, {}, "protected data is cut short"};
  if (blob.size() > UINT32_MAX) return {false, {}, "protected data is too large"};
  DATA_BLOB in = input(blob);
  LocalBlob out(true);
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out.blob))
    return failure("opening");
  return {true, out.bytes(), {}};
}

}  // namespace platform
