// Lets several threads begin a piece of work at the same moment: each calls
// arrive_and_wait(), and all go on once the last has arrived. A mutex and a
// condition variable rather than std::latch: the C++ library of the Windows
// build (GCC 12, no futex there) can leave a latch's waiter asleep for ever
// after the count reached zero.
#pragma once

#include <condition_variable>
#include <mutex>

namespace testing_support {

class StartGate {
 public:
  explicit StartGate(int parties) : left_(parties) {}
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (--left_ <= 0) {
      open_.notify_all();
      return;
    }
    open_.wait(lock, [&] { return left_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  int left_;
};

}  // namespace testing_support
