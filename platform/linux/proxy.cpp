// On Linux the proxy variables are the system's proxy settings, and curl
// reads them itself; there is nothing further to look up.
#include "platform/proxy.h"

namespace platform {

std::optional<SystemProxy> system_proxy() {
  return std::nullopt;
}

}  // namespace platform
