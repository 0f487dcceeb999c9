// Names for threads, as debuggers and process listings show them.
#pragma once

namespace platform {

// Names the calling thread (at most 15 characters are kept on some systems).
void set_current_thread_name(const char* name);

}  // namespace platform
