/*
 * Sends failed library assertions to one replaceable handler; the default prints the expression,
 * file and line on standard error.
 */
#include <cstdio>

#include "uikit/imgui_config.h"

namespace ui {
namespace {

void logAssertion(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "imgui assertion failed: %s (%s:%d)\n", expression, file, line);
}

AssertHandler currentHandler = logAssertion;

}  // namespace

AssertHandler setAssertHandler(AssertHandler handler) {
  AssertHandler previous = currentHandler;
  // A null handler restores the default, so assertFailed never calls through null.
  currentHandler = handler ? handler : logAssertion;
  return previous;
}

void assertFailed(const char* expression, const char* file, int line) {
  currentHandler(expression, file, line);
}

}  // namespace ui
