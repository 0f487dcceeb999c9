// What the setup's worker thread shares with the window: progress, status,
// the outcome and the done flag. The worker writes error before failed and
// failed before done, done last; the window reads error only after joining.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

namespace setup {

struct SetupState {
  std::atomic<float> progress{0.0f};  // 0..1
  std::atomic<bool> done{false};
  std::atomic<bool> failed{false};
  std::string error;  // the text of the finished page when failed

  void setStatus(std::string text) {
    std::lock_guard lock(statusLock_);
    status_ = std::move(text);
  }
  std::string status() const {
    std::lock_guard lock(statusLock_);
    return status_;
  }

 private:
  mutable std::mutex statusLock_;
  std::string status_;
};

// Records a failure in the order the window relies on: the text, then the flag.
inline void fail(SetupState& state, std::string message) {
  state.error = std::move(message);
  state.failed.store(true);
}

// Runs a worker's body so that it always ends with done set: an exception
// becomes the error text (the window has no other way to learn of it, and in
// its working phase no way to be closed but by waiting for done).
inline void runToEnd(SetupState& state, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    fail(state, e.what());
  } catch (...) {
    fail(state, "The setup stopped on an unknown error.");
  }
  state.done.store(true);
}

}  // namespace setup
