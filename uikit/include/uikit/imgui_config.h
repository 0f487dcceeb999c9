// Build configuration of Dear ImGui for both programs, included by imgui.h.
// ImGui's assertions go to one replaceable handler instead of assert(): the
// programs log and carry on, the tests install a handler that throws.
// The library's item hooks are compiled in for the window tests' probe
// (uikit/probe.h); they stay off until a test program installs it.
#pragma once

#define IMGUI_ENABLE_TEST_ENGINE

namespace ui {

using AssertHandler = void (*)(const char* expression, const char* file, int line);

// Installs a handler and returns the previous one; nullptr restores the default,
// which writes the failed expression to standard error and returns.
AssertHandler setAssertHandler(AssertHandler handler);

void assertFailed(const char* expression, const char* file, int line);

}  // namespace ui

#define IM_ASSERT(_EXPR) ((_EXPR) ? (void)0 : ::ui::assertFailed(#_EXPR, __FILE__, __LINE__))
