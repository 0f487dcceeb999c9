// Toasts: small glass cards at the bottom right for short results and errors.
// Any part of the front end queues one; the frame draws the stack once, after
// all windows. One process-wide queue, oldest first, UI thread only.
#pragma once

#include <deque>
#include <string>

namespace ui {

enum ToastKind : int { ToastInfo = 0, ToastSuccess = 1, ToastWarning = 2, ToastError = 3 };

struct Toast {
  int kind = ToastInfo;
  std::string message;
  float age = 0;       // seconds shown; stands still while hovered
  float duration = 0;  // 4.5 s, 7 s for errors
  float y = -1;        // current top edge; −1 until first placed
  bool dismissed = false;
};

// Appends a toast; the oldest goes when more than five exist.
void pushToast(int kind, std::string message);

// Draws, ages and removes the toasts. A click on a card dismisses it and
// reaches nothing beneath: each card has a small input window of its own, on
// top of every other window, so the click never presses a widget under it.
void drawToasts();

// The queue as it stands; for tests and views that need to know.
const std::deque<Toast>& toasts();
void clearToasts();

}  // namespace ui
