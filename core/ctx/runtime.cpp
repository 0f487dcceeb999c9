#include "ctx/runtime.h"

#include <chrono>
#include <system_error>

#include "platform/thread.h"

namespace tolvane {
namespace {
constexpr const char* kThreadName = "tolvane-rt";
// An idle waiting thread ends after this long; the pool shrinks back.
constexpr auto kBlockingIdle = std::chrono::seconds(10);
// A job that throws ends itself, never the thread that ran it. Command tasks
// catch their own faults and report them; this is the last line for others.
void run_guarded(std::function<void()>& job) {
  try {
    job();
  } catch (...) {
  }
}
}  // namespace

Result<std::unique_ptr<Runtime>> Runtime::create(int workers, int blocking_cap) {
  std::unique_ptr<Runtime> rt(new Runtime(blocking_cap));
  try {
    for (int i = 0; i < workers; ++i) rt->workers_.emplace_back([r = rt.get()] { r->worker_loop(); });
  } catch (const std::system_error& e) {
    return Error(e.code().message());
  }
  return rt;
}

Runtime::~Runtime() {
  {
    std::lock_guard g(lock_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  blocking_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
  std::unique_lock g(lock_);
  blocking_gone_.wait(g, [&] { return blocking_threads_ == 0; });
}

void Runtime::spawn(std::function<void()> job) {
  {
    std::lock_guard g(lock_);
    work_.push_back(std::move(job));
  }
  work_ready_.notify_one();
}

void Runtime::spawn_blocking(std::function<void()> job) {
  std::lock_guard g(lock_);
  blocking_.push_back(std::move(job));
  if (blocking_idle_ > 0) {
    blocking_ready_.notify_one();
    return;
  }
  if (blocking_threads_ < blocking_cap_) {
    try {
      std::thread([this] { blocking_loop(); }).detach();
      ++blocking_threads_;
    } catch (const std::system_error&) {
      // No thread to be had now: the job waits for a running one.
    }
  }
}

void Runtime::worker_loop() {
  platform::set_current_thread_name(kThreadName);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock g(lock_);
      work_ready_.wait(g, [&] { return stopping_ || !work_.empty(); });
      if (work_.empty()) return;
      job = std::move(work_.front());
      work_.pop_front();
    }
    run_guarded(job);
  }
}

void Runtime::blocking_loop() {
  platform::set_current_thread_name(kThreadName);
  std::unique_lock g(lock_);
  for (;;) {
    if (blocking_.empty()) {
      ++blocking_idle_;
      bool woke = blocking_ready_.wait_for(g, kBlockingIdle, [&] { return stopping_ || !blocking_.empty(); });
      --blocking_idle_;
      if (!woke || blocking_.empty()) break;
    }
    std::function<void()> job = std::move(blocking_.front());
    blocking_.pop_front();
    g.unlock();
    run_guarded(job);
    g.lock();
  }
  --blocking_threads_;
  blocking_gone_.notify_all();
}

}  // namespace tolvane
