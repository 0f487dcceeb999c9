// The carried launcher on Windows: resource 101 of type RCDATA in the
// program's own file (windows/TolvaneSetup.rc.in). A resource of the loaded
// image needs no freeing and lives as long as the process. A program built
// without it carries nothing: an empty span.
#include "payload.h"

#include <windows.h>

namespace setup {

std::span<const std::byte> embeddedPayload() {
  // RT_RCDATA is spelled through MAKEINTRESOURCE, whose type follows UNICODE;
  // the wide call takes the number as MAKEINTRESOURCEW(10).
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(10));
  if (resource == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, resource);
  DWORD size = SizeofResource(nullptr, resource);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr || size == 0) return {};
  return {static_cast<const std::byte*>(data), static_cast<size_t>(size)};
}

}  // namespace setup
