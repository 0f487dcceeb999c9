#include "ctx/runtime.h"

#include <chrono>
#include <system_error>

#include "platform/thread.h"

namespace tolvane {
namespace {
constexpr const char* kThreadName = "tolvane-rt";
// An idle waiting thread ends after this long; the pool shrinks back.
constexpr auto kWaitingIdle = std::chrono::seconds(10);
// A job that throws ends itself, never the thread that ran it. Command tasks
// catch their own faults and report them; this is the last line for others.
void run_guarded(std::function<void()>& job) {
  try {
    job();
  } catch (...) {
  }
}
}  // namespace

// ---- WaitingPool ----

WaitingPool::~WaitingPool() {
  std::unique_lock g(lock_);
  stopping_ = true;
  ready_.notify_all();
  gone_.wait(g, [&] { return threads_ == 0; });
}

void WaitingPool::spawn(std::function<void()> job) {
  std::lock_guard g(lock_);
  jobs_.push_back(std::move(job));
  // Each idle thread takes one queued job once it wakes; until then it still
  // counts as idle. Jobs beyond those that idle threads will take need
  // threads of their own, or one would wait for an unrelated job to end.
  if (jobs_.size() <= static_cast<size_t>(idle_)) {
    ready_.notify_one();
    return;
  }
  if (threads_ < cap_) {
    try {
      std::thread([this] { loop(); }).detach();
      ++threads_;
    } catch (const std::system_error&) {
      // No thread to be had now: the job waits for a running one.
    }
  }
}

int WaitingPool::idle() {
  std::lock_guard g(lock_);
  return idle_;
}

void WaitingPool::loop() {
  platform::set_current_thread_name(kThreadName);
  std::unique_lock g(lock_);
  for (;;) {
    if (jobs_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woke = ready_.wait_for(g, kWaitingIdle, [&] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (!woke) break;
      // Another thread may have taken the job it was woken for: look again.
      continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    g.unlock();
    run_guarded(job);
    g.lock();
  }
  --threads_;
  gone_.notify_all();
}

// ---- Runtime ----

Result<std::unique_ptr<Runtime>> Runtime::create(int workers, int blocking_cap, int image_cap) {
  std::unique_ptr<Runtime> rt(new Runtime(blocking_cap, image_cap));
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
  for (std::thread& t : workers_) t.join();
  // The pools' own destructors wait for their threads.
}

void Runtime::spawn(std::function<void()> job) {
  {
    std::lock_guard g(lock_);
    work_.push_back(std::move(job));
  }
  work_ready_.notify_one();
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

}  // namespace tolvane
