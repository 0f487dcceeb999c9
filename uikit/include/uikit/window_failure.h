// Why a program could not show its window: GLFW's last error, kept by its
// error callback, and the one line on standard error that tells it. UI
// thread only, from before glfwInit until the program ends.
#pragma once

namespace ui {

// Installs GLFW's error callback; called before glfwInit, whose own failure
// is then explained too.
void watchWindowErrors();

// One line on standard error: "{program}: {what}: {GLFW's last error}.{hint}",
// with "no reason given" when GLFW reported nothing.
void reportWindowFailure(const char* program, const char* what, const char* hint = "");

}  // namespace ui
