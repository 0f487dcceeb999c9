// The task runtime: a fixed pool of workers for short work and a pool for
// work that waits (network, processes, sign-in), which grows on demand up to
// a cap so that many waits never hold up short commands. One per started
// back end; its threads are named "tolvane-rt".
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

class Runtime {
 public:
  static constexpr int kWorkers = 4;
  static constexpr int kBlockingCap = 64;

  static Result<std::unique_ptr<Runtime>> create(int workers = kWorkers, int blocking_cap = kBlockingCap);
  ~Runtime();  // stops taking work and waits for every thread to end
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Short work: never blocks on I/O for long.
  void spawn(std::function<void()> job);
  // Work that waits; runs at once unless the cap of waiting threads is reached.
  void spawn_blocking(std::function<void()> job);

  // Runs fn on the blocking pool and hands its result back through a future.
  template <class F>
  auto run_blocking(F fn) -> std::future<decltype(fn())> {
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    std::future<R> out = task->get_future();
    spawn_blocking([task] { (*task)(); });
    return out;
  }

  // Numbers tasks for messages about them; never 0.
  uint64_t next_task_id() { return ++task_ids_; }

 private:
  Runtime(int blocking_cap) : blocking_cap_(blocking_cap) {}
  void worker_loop();
  void blocking_loop();

  std::mutex lock_;
  std::condition_variable work_ready_;
  std::deque<std::function<void()>> work_;
  std::vector<std::thread> workers_;

  std::condition_variable blocking_ready_;
  std::condition_variable blocking_gone_;
  std::deque<std::function<void()>> blocking_;
  int blocking_cap_;
  int blocking_threads_ = 0;
  int blocking_idle_ = 0;

  bool stopping_ = false;
  std::atomic<uint64_t> task_ids_{0};
};

}  // namespace tolvane
