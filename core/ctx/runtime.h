// The task runtime: a fixed pool of workers for short work and pools for
// work that waits (network, processes, sign-in), which grow on demand up to
// a cap so that many waits never hold up short commands. Picture fetches
// wait on a pool of their own: the front end asks for any number of them,
// from hosts that may be slow or stall, and nothing else queues behind them.
// One runtime per started back end; its threads are named "tolvane-rt".
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ctx/result.h"

namespace tolvane {

// Threads for work that waits, started as jobs arrive, at most `cap` of
// them; a thread left idle for a while ends. A job that arrives while every
// thread is busy gets a thread of its own unless the cap is reached; then it
// queues until one is free.
class WaitingPool {
 public:
  explicit WaitingPool(int cap) : cap_(cap) {}
  ~WaitingPool();  // lets the queued jobs run and waits for every thread to end
  WaitingPool(const WaitingPool&) = delete;
  WaitingPool& operator=(const WaitingPool&) = delete;

  void spawn(std::function<void()> job);
  // Threads waiting for work right now.
  int idle();

 private:
  void loop();

  std::mutex lock_;
  std::condition_variable ready_;
  std::condition_variable gone_;
  std::deque<std::function<void()>> jobs_;
  const int cap_;
  int threads_ = 0;
  int idle_ = 0;
  bool stopping_ = false;
};

class Runtime {
 public:
  static constexpr int kWorkers = 4;
  static constexpr int kBlockingCap = 64;
  // Pictures in flight at once; the rest queue behind them.
  static constexpr int kImageCap = 8;

  static Result<std::unique_ptr<Runtime>> create(int workers = kWorkers,
                                                 int blocking_cap = kBlockingCap,
                                                 int image_cap = kImageCap);
  ~Runtime();  // stops taking work and waits for every thread to end
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Short work: never blocks on I/O for long.
  void spawn(std::function<void()> job);
  // Work that waits; runs at once unless the cap of waiting threads is reached.
  void spawn_blocking(std::function<void()> job) { blocking_.spawn(std::move(job)); }
  // A picture fetch: runs at once unless kImageCap of them are under way.
  void spawn_image_fetch(std::function<void()> job) { images_.spawn(std::move(job)); }

  // Runs fn on the blocking pool and hands its result back through a future.
  template <class F>
  auto run_blocking(F fn) -> std::future<decltype(fn())> {
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    std::future<R> out = task->get_future();
    spawn_blocking([task] { (*task)(); });
    return out;
  }

  // Threads of the blocking pool waiting for work right now.
  int idle_blocking_threads() { return blocking_.idle(); }

  // Numbers tasks for messages about them; never 0.
  uint64_t next_task_id() { return ++task_ids_; }

 private:
  Runtime(int blocking_cap, int image_cap) : blocking_(blocking_cap), images_(image_cap) {}
  void worker_loop();

  std::mutex lock_;
  std::condition_variable work_ready_;
  std::deque<std::function<void()>> work_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;

  WaitingPool blocking_;
  WaitingPool images_;

  std::atomic<uint64_t> task_ids_{0};
};

}  // namespace tolvane
