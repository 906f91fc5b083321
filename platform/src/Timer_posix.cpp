// Window and thread timers. Timers live in the owner thread's queue and are
// turned into WM_TIMER when that thread looks for a message and one is due,
// so at most one WM_TIMER per timer is ever pending.
#include <algorithm>

#include "LastError.h"
#include "Time.h"
#include "WindowInternal.h"

namespace platform_internal {

// Picks the earliest due matching timer, skipping hover timers. It returns WM_TIMER with the id as
// wParam and the procedure as lParam. Removing reschedules the timer from now rather than from its
// old due time, so a late timer fires once, not in a burst, and the timer stays in the list.
bool TakeDueTimer(ThreadQueue& queue, HWND filter, bool remove, MSG* out) {
  const auto now = Clock::now();
  Timer* due = nullptr;
  for (auto& timer : queue.timers) {
    if (timer.hover || (filter && timer.window != filter)) continue;
    if (timer.due > now) continue;
    if (!due || timer.due < due->due) due = &timer;
  }
  if (!due) return false;
  *out = MSG{due->window,    WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure),
             GetTickCount(), {},       0};
  if (remove) due->due = now + due->elapse;
  return true;
}

// Returns -1 when no timer matches, 0 when one is already due, and otherwise the wait capped at
// 0x7FFFFFFF. Unlike TakeDueTimer, hover timers count here.
int MillisecondsToNextTimer(const ThreadQueue& queue, HWND filter) {
  const auto now = Clock::now();
  int best = -1;
  for (const auto& timer : queue.timers) {
    if (filter && timer.window != filter) continue;
    // Rounds up so a wait does not wake just before the due time: 1.2 ms left gives 2.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now).count();
    if (left < 0) left = 0;
    const int value = left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
    if (best < 0 || value < best) best = value;
  }
  return best;
}

// Removes every timer of the window, hover ones included.
void KillWindowTimers(ThreadQueue& queue, HWND window) {
  std::erase_if(queue.timers, [window](const Timer& timer) { return timer.window == window; });
}

bool IsLiveTimerProcedure(const ThreadQueue& queue, HWND window, UINT_PTR id, LPARAM procedure) {
  return std::any_of(queue.timers.begin(), queue.timers.end(), [&](const Timer& timer) {
    return !timer.hover && timer.window == window && timer.id == id &&
           reinterpret_cast<LPARAM>(timer.procedure) == procedure;
  });
}

}  // namespace platform_internal

using namespace platform_internal;

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  ThreadQueue* queue = CurrentQueue();
  if (!queue) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (window) {
    auto record = FindWindow(window);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (record->queue.get() != queue) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  } else {
    // Thread timers get a fresh id, as on Windows.
    id = ++queue->nextThreadTimerId;
  }
  // An elapse of 0 becomes 1 ms.
  const auto period = std::chrono::milliseconds(std::max<UINT>(elapse, 1));
  const auto due = Clock::now() + period;
  // The same window and id resets the existing timer instead of adding a second one.
  for (auto& timer : queue->timers) {
    if (!timer.hover && timer.window == window && timer.id == id) {
      timer.elapse = period;
      timer.procedure = procedure;
      timer.due = due;
      return id ? id : 1;
    }
  }
  queue->timers.push_back(Timer{window, id, period, procedure, due});
  return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  ThreadQueue* queue = CurrentQueue();
  if (!queue) return FALSE;
  const size_t removed = std::erase_if(queue->timers, [&](const Timer& timer) {
    return !timer.hover && timer.window == window && timer.id == id;
  });
  // An id that matches nothing fails with ERROR_INVALID_PARAMETER.
  if (removed == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
