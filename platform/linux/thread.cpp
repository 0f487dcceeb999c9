/*
 * Names the calling thread, cut to 15 bytes because Linux allows no longer thread names.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace platform {

void set_current_thread_name(const char* name) {
  std::string shortened(name, strnlen(name, 15));
  pthread_setname_np(pthread_self(), shortened.c_str());
}

}  // namespace platform
