/*
 * Defines the windows error category and builds error codes in it. Messages come from
 * system_message, and conditions come from the standard system category.
 */
#include "error_code.h"

#include <windows.h>

#include "wide.h"

namespace platform {
namespace {

class WindowsCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    return system_message(static_cast<unsigned long>(code));
  }
  std::error_condition default_error_condition(int code) const noexcept override {
    // Delegating to the system category keeps comparisons with std::errc the same as for system
    // errors.
    return std::system_category().default_error_condition(code);
  }
};

}  // namespace

const std::error_category& windows_category() {
  static const WindowsCategory category;
  return category;
}

std::error_code windows_error(unsigned long code) {
  return {static_cast<int>(code), windows_category()};
}

std::error_code last_windows_error() {
  return windows_error(GetLastError());
}

std::error_code hresult_error(long hr) {
  // For example, 0x80070002 has the Win32 facility, so it becomes code 2; any other HRESULT keeps
  // its full value.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return windows_error(HRESULT_CODE(hr));
  return windows_error(static_cast<unsigned long>(hr));
}

}  // namespace platform
