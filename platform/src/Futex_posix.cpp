/*
 * Wraps the Linux futex call. FutexWait sleeps on a 32-bit word until it is woken or an absolute
 * CLOCK_MONOTONIC deadline, as MonotonicNowNs reports it, passes. FutexWake rouses up to a count
 * of sleepers. Both calls add the private flag unless the word is shared.
 */
#include "Futex.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform_internal {

std::int64_t MonotonicNowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool FutexWait(std::uint32_t* word, std::uint32_t expected, std::int64_t deadlineNs, bool shared) {
  timespec deadline{};
  timespec* until = nullptr;
  if (deadlineNs >= 0) {
    deadline.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
    deadline.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
    until = &deadline;
  }
  // WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline, so a signal
  // interrupting the sleep does not stretch the wait.
  const int op = FUTEX_WAIT_BITSET | (shared ? 0 : FUTEX_PRIVATE_FLAG);
  const long result =
      ::syscall(SYS_futex, word, op, expected, until, nullptr, FUTEX_BITSET_MATCH_ANY);
  // Only a time-out gives false. A changed word or an interrupting signal also returns true, so
  // callers recheck the word.
  return !(result != 0 && errno == ETIMEDOUT);
}

void FutexWake(std::uint32_t* word, int count, bool shared) {
  const int op = FUTEX_WAKE | (shared ? 0 : FUTEX_PRIVATE_FLAG);
  ::syscall(SYS_futex, word, op, count, nullptr, nullptr, 0);
}

}  // namespace platform_internal
