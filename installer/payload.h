// The launcher this setup carries, linked into the program as read-only data
// (payload.S). Lives as long as the process.
#pragma once

#include <cstddef>
#include <span>

namespace setup {

std::span<const std::byte> embeddedPayload();

}  // namespace setup
