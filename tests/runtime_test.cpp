// The task runtime's pool for work that waits: every job that arrives gets a
// thread of its own up to the cap, so that no job waits for an unrelated one.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "ctx/runtime.h"
#include "support/eventually.h"

using namespace tolvane;

namespace {

// Only bounds a wait that would otherwise never end.
constexpr auto kPatience = std::chrono::seconds(60);

using testing_support::eventually;

// Jobs that each wait here until all of them are running at once. Should
// that never happen, the first waiter to reach the deadline gives up for
// all, so that jobs queued behind the waiting ones are not held up in turn.
class Rendezvous {
 public:
  explicit Rendezvous(int parties)
      : parties_(parties), deadline_(std::chrono::steady_clock::now() + kPatience) {}

  void arrive() {
    std::unique_lock g(lock_);
    ++arrived_;
    changed_.notify_all();
    if (!changed_.wait_until(g, deadline_, [&] { return arrived_ >= parties_ || broken_; })) {
      broken_ = true;
      arrived_in_time_ = arrived_;
    }
    changed_.notify_all();
  }
  void wait_all_left(int jobs) {
    std::unique_lock g(lock_);
    changed_.wait(g, [&] { return left_ == jobs; });
  }
  void leave() {
    std::lock_guard g(lock_);
    ++left_;
    changed_.notify_all();
  }
  // How many were running at once when the first gave up; all when none did.
  int together() {
    std::lock_guard g(lock_);
    return broken_ ? arrived_in_time_ : arrived_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  const int parties_;
  const std::chrono::steady_clock::time_point deadline_;
  int arrived_ = 0;
  int left_ = 0;
  bool broken_ = false;
  int arrived_in_time_ = 0;
};

}  // namespace

// A burst that finds one thread idle: the idle thread takes one job and each
// of the others gets a new thread. Counting the idle thread for every job of
// the burst left jobs queued behind one that waits for them.
TEST(Runtime, BurstWithAnIdleThreadStartsEveryJob) {
  auto created = Runtime::create(1, Runtime::kBlockingCap);
  ASSERT_TRUE(created.ok()) << created.error().text();
  std::unique_ptr<Runtime> rt = std::move(created).value();

  std::mutex lock;
  std::condition_variable done_cv;
  bool done = false;
  rt->spawn_blocking([&] {
    std::lock_guard g(lock);
    done = true;
    done_cv.notify_all();
  });
  {
    std::unique_lock g(lock);
    done_cv.wait(g, [&] { return done; });
  }
  ASSERT_TRUE(eventually([&] { return rt->idle_blocking_threads() == 1; }));

  constexpr int kJobs = 16;
  Rendezvous all(kJobs);
  for (int i = 0; i < kJobs; ++i) {
    rt->spawn_blocking([&] {
      all.arrive();
      all.leave();
    });
  }
  all.wait_all_left(kJobs);
  EXPECT_EQ(all.together(), kJobs) << "jobs running at once";
}
