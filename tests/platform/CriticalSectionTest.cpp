/*
 * Checks that a critical section lets its owning thread enter again, and keeps other threads out
 * until every Enter has been matched by a Leave.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Win32.h"

namespace {

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));  // same thread re-enters

  BOOL otherGotIt = TRUE;
  // Each probe runs on a fresh thread that is joined at once, so otherGotIt is read only after the
  // try has finished.
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(otherGotIt);

  LeaveCriticalSection(&section);
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(otherGotIt) << "one Leave must not release two Enters";

  LeaveCriticalSection(&section);
  std::thread([&] {
    otherGotIt = TryEnterCriticalSection(&section);
    if (otherGotIt) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(otherGotIt);
  DeleteCriticalSection(&section);
}

}  // namespace
