/*
 * Linux windows need no extra attributes, so this does nothing.
 */
#include "platform/window_attributes.h"

namespace platform {

void apply_window_attributes(GLFWwindow*) {}

}  // namespace platform
