#include "platform/error_box.h"

#include <windows.h>

#include <cstdio>

#include "wide.h"

namespace platform {

// A program linked as a GUI program has no console, so the line on standard
// error reaches only a caller that redirected it (a test, a script); the box
// is what the user sees.
void show_error_box(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  MessageBoxW(nullptr, widen(text).c_str(), widen(caption).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace platform
