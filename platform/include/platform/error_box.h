// The message box a program shows on its own when it cannot go on, such as a
// back end that does not start, before any window of its own is shown. Blocks
// until the user dismisses it; call from the UI thread.
#pragma once

#include <string>

namespace platform {

// Writes the text to standard error as one line, then shows it in a box with
// an error icon, the caption as its title and no owner window. On Linux the
// first of zenity, kdialog and xmessage that starts shows it (started from an
// argument vector, waited for); when none starts, the line is all there is.
void show_error_box(const std::string& caption, const std::string& text);

}  // namespace platform
