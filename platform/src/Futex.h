// Futex wait/wake on a 32-bit word, private to a process or shared through a
// file mapping. Internal to the platform layer.
#pragma once

#include <cstdint>

namespace platform_internal {

// Sleeps while *word == expected, until woken or 'deadlineNs' (CLOCK_MONOTONIC
// nanoseconds; negative = no deadline) passes. Returns false on time-out.
bool FutexWait(std::uint32_t* word, std::uint32_t expected, std::int64_t deadlineNs, bool shared);
void FutexWake(std::uint32_t* word, int count, bool shared);
// CLOCK_MONOTONIC now, in nanoseconds.
std::int64_t MonotonicNowNs();

}  // namespace platform_internal
