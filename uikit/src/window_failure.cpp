/*
 * Stores the latest GLFW error text once watchWindowErrors installs the callback;
 * reportWindowFailure prints it to stderr after the program name and failure.
 */
#include "uikit/window_failure.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <string>

namespace ui {
namespace {

// Global because GLFW's error callback carries no user pointer.
std::string g_lastError;

void onGlfwError(int, const char* description) {
  g_lastError = description ? description : "";
}

}  // namespace

void watchWindowErrors() {
  glfwSetErrorCallback(onGlfwError);
}

void reportWindowFailure(const char* program, const char* what, const char* hint) {
  const char* reason = g_lastError.empty() ? "no reason given" : g_lastError.c_str();
  // The hint follows the period directly, with no space added.
  std::fprintf(stderr, "%s: %s: %s.%s\n", program, what, reason, hint);
  std::fflush(stderr);
}

}  // namespace ui
