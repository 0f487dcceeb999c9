// Data protection for the current user: bytes sealed here can be opened
// again only by the same user on the same machine (Windows: the user's DPAPI
// keys; elsewhere: a key kept in the user's configuration folder). Safe on
// any thread and in several processes at once; no state between calls.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The outcome of one seal or open: `data` when `ok`, else `error`, a short
// sentence naming what failed (the caller adds its own context).
struct Sealed {
  bool ok = false;
  std::string data;
  std::string error;
};

// Seals the bytes for the current user. Every call gives a different blob,
// also for the same bytes. On first use this may create the user's key.
Sealed protect(std::string_view plain);

// Opens a blob made by protect for the same user. A blob that was damaged,
// cut short or sealed under another key fails; it never yields wrong bytes.
// Never creates a key.
Sealed unprotect(std::string_view blob);

}  // namespace platform
