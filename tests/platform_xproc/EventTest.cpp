// Events: reset semantics, named sharing, prompt cross-process wake-ups and
// the node network's lock (an auto-reset event) when its holder or its
// waiters are killed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct ResetCase {
  const char* name;  // null: unnamed
  BOOL manualReset;
};

void PrintTo(const ResetCase& c, std::ostream* out) {
  *out << (c.name ? c.name : "unnamed") << (c.manualReset ? " manual" : " auto");
}

class EventResetTest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(EventResetTest, SignalIsConsumedOnlyByAutoReset) {
  const ResetCase& c = GetParam();
  HANDLE event = CreateEventA(nullptr, c.manualReset, TRUE, c.name);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // initially set
  EXPECT_EQ(WaitForSingleObject(event, 0), c.manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(event));
  EXPECT_TRUE(SetEvent(event));  // setting twice is still one signal
  EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 10), c.manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(event));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventResetTest,
                         ::testing::Values(ResetCase{nullptr, FALSE}, ResetCase{nullptr, TRUE},
                                           ResetCase{"auto-event", FALSE},
                                           ResetCase{"manual-event", TRUE}),
                         [](const auto& info) {
                           return std::string(info.param.name ? "Named" : "Unnamed") +
                                  (info.param.manualReset ? "Manual" : "Auto");
                         });

TEST(Event, TimeoutWaitsTheTimeAndBadHandlesFail) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"never-set");
  ASSERT_NE(event, nullptr);
  const auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 120), WAIT_TIMEOUT);
  EXPECT_GE(MillisecondsSince(start), 120);
  CloseHandle(event);

  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);  // closed
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_FALSE(SetEvent(nullptr));
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, nullptr);
  EXPECT_FALSE(SetEvent(mapping));  // not an event
  EXPECT_EQ(WaitForSingleObject(mapping, 0), WAIT_FAILED);
  CloseHandle(mapping);
}

TEST(Event, NamedEventIsSharedAndKeepsItsKind) {
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "shared-kind");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  // Opening by create: arguments ignored, the manual-reset event stays one.
  HANDLE second = CreateEventA(nullptr, FALSE, TRUE, "shared-kind");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  HANDLE third = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, u"shared-kind");
  ASSERT_NE(third, nullptr);
  SetEvent(third);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  for (HANDLE h : {first, second, third}) CloseHandle(h);

  SetLastError(0);
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "shared-kind"), nullptr);  // all handles closed
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Waits up to 5 s for 'count' to reach 'wanted'.
bool Reaches(const std::atomic<int>& count, int wanted) {
  for (int i = 0; i < 500 && count.load() < wanted; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return count.load() >= wanted;
}

// Auto-reset releases one waiter per signal, and a signal given while the
// event is still set adds nothing; manual-reset releases all.
TEST(Event, SetReleasesOneOrAllWaiters) {
  for (const BOOL manual : {FALSE, TRUE}) {
    HANDLE event = CreateEventA(nullptr, manual, FALSE, manual ? "wake-all" : "wake-one");
    ASSERT_NE(event, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
      waiters.emplace_back([&] {
        if (WaitForSingleObject(event, 10000) == WAIT_OBJECT_0) ++woken;
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SetEvent(event);
    EXPECT_TRUE(Reaches(woken, manual ? 3 : 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(woken.load(), manual ? 3 : 1) << "manual=" << manual;
    for (int released = 2; !manual && released <= 3; ++released) {
      SetEvent(event);
      EXPECT_TRUE(Reaches(woken, released));
    }
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(WaitForSingleObject(event, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    CloseHandle(event);
  }
}

// Answers every "ping" with a "pong" until told to stop.
VISTRA_PEER(pong) {
  HANDLE ping = OpenEventA(SYNCHRONIZE, FALSE, "ping");
  HANDLE pong = OpenEventA(EVENT_MODIFY_STATE, FALSE, "pong");
  if (!ping || !pong) return 99;
  const int rounds = std::stoi(args[0]);
  for (int i = 0; i < rounds; ++i) {
    if (WaitForSingleObject(ping, 10000) != WAIT_OBJECT_0) return 98;
    SetEvent(pong);
  }
  return 0;
}

TEST(Event, SetInOneProcessWakesWaiterInAnother) {
  constexpr int kRounds = 200;
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, "ping");
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, "pong");
  ASSERT_TRUE(ping && pong);
  auto peer = testsupport::StartPeer("pong", {std::to_string(kRounds)});
  int answered = 0;
  for (int i = 0; i < kRounds; ++i) {
    SetEvent(ping);
    if (WaitForSingleObject(pong, 10000) != WAIT_OBJECT_0) break;
    ++answered;
  }
  EXPECT_EQ(answered, kRounds);
  EXPECT_EQ(testsupport::WaitPeer(peer), 0);
  CloseHandle(ping);
  CloseHandle(pong);
}

// Takes the lock and dies holding it.
VISTRA_PEER(lock_holder) {
  HANDLE lock = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, "table-lock");
  HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, "lock-held");
  if (!lock || !held || WaitForSingleObject(lock, 5000) != WAIT_OBJECT_0) return 99;
  SetEvent(held);
  std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
}

// The node network's lock: wait = acquire, SetEvent = release. A holder's
// death does not release it; the next waiter's timeout breaks it.
TEST(Event, LockOfKilledHolderIsBrokenByOneTimeout) {
  HANDLE lock = CreateEventA(nullptr, FALSE, TRUE, "table-lock");
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, "lock-held");
  ASSERT_TRUE(lock && held);
  auto holder = testsupport::StartPeer("lock_holder");
  ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(TerminateProcess(holder.hProcess, 9));
  ASSERT_EQ(WaitForSingleObject(holder.hProcess, 10000), WAIT_OBJECT_0);
  testsupport::WaitPeer(holder);

  const auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(lock, 300), WAIT_TIMEOUT);
  EXPECT_GE(MillisecondsSince(start), 300);
  SetEvent(lock);  // the guard releases even after a timed-out wait
  EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);
  CloseHandle(lock);
  CloseHandle(held);
}

constexpr int kIncrements = 2000;

// Adds kIncrements to the counter at the start of "guarded-table", one
// non-atomic read-modify-write at a time under the "guarded-lock" event.
int IncrementUnderLock() {
  HANDLE lock = CreateEventA(nullptr, FALSE, TRUE, "guarded-lock");
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "guarded-table");
  if (!lock || !mapping) return 99;
  auto* counter =
      static_cast<volatile std::uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  if (!counter) return 98;
  int failures = 0;
  for (int i = 0; i < kIncrements; ++i) {
    if (WaitForSingleObject(lock, 5000) != WAIT_OBJECT_0) ++failures;
    const std::uint32_t value = *counter;
    if (i % 64 == 0) std::this_thread::yield();  // widen the window a lost lock would open
    *counter = value + 1;
    SetEvent(lock);
  }
  UnmapViewOfFile(const_cast<std::uint32_t*>(counter));
  CloseHandle(mapping);
  CloseHandle(lock);
  return failures == 0 ? 0 : 97;
}

VISTRA_PEER(locked_incrementer) { return IncrementUnderLock(); }

// Shared by the processes of the killed-waiters test, in "crowd-table".
struct CrowdTable {
  std::uint32_t counter;     // plain read-modify-write under the lock
  std::uint32_t holders;     // atomic: processes inside the critical section
  std::uint32_t violations;  // atomic: entries that found another holder inside
  std::uint32_t waiting;     // atomic: waiters about to wait
};

CrowdTable* MapCrowdTable(HANDLE& mapping) {
  mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "crowd-table");
  return mapping ? static_cast<CrowdTable*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0))
                 : nullptr;
}

// Waits on "crowd-lock" until killed.
VISTRA_PEER(crowd_waiter) {
  HANDLE mapping = nullptr;
  CrowdTable* table = MapCrowdTable(mapping);
  HANDLE lock = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, "crowd-lock");
  if (!table || !lock) return 99;
  std::atomic_ref<std::uint32_t>(table->waiting).fetch_add(1);
  WaitForSingleObject(lock, 60000);
  return 98;  // should have been killed inside the wait
}

// Times out on the held lock, then releases it after its holder did, as the
// table guard does after a timed-out wait.
VISTRA_PEER(late_releaser) {
  HANDLE lock = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, "crowd-lock");
  HANDLE released = OpenEventA(SYNCHRONIZE, FALSE, "crowd-released");
  if (!lock || !released) return 99;
  if (WaitForSingleObject(lock, 100) != WAIT_TIMEOUT) return 98;
  if (WaitForSingleObject(released, 10000) != WAIT_OBJECT_0) return 97;
  SetEvent(lock);
  return 0;
}

constexpr int kCrowdIncrements = 3000;

// kCrowdIncrements increments of the crowd counter, each under the lock; checks
// inside the critical section that nobody else is in it.
int IncrementCrowdCounter() {
  HANDLE mapping = nullptr;
  CrowdTable* table = MapCrowdTable(mapping);
  HANDLE lock = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, "crowd-lock");
  if (!table || !lock) return 99;
  std::atomic_ref<std::uint32_t> holders(table->holders);
  std::atomic_ref<std::uint32_t> violations(table->violations);
  int failedWaits = 0;
  for (int i = 0; i < kCrowdIncrements; ++i) {
    if (WaitForSingleObject(lock, 30000) != WAIT_OBJECT_0) {
      ++failedWaits;
      continue;
    }
    if (holders.fetch_add(1) != 0) violations.fetch_add(1);
    const std::uint32_t value = table->counter;
    if (i % 32 == 0) std::this_thread::yield();  // widen the window a second holder would use
    table->counter = value + 1;
    holders.fetch_sub(1);
    SetEvent(lock);
  }
  UnmapViewOfFile(table);
  CloseHandle(mapping);
  CloseHandle(lock);
  return failedWaits == 0 ? 0 : 97;
}

VISTRA_PEER(crowd_incrementer) { return IncrementCrowdCounter(); }

// Waiters killed inside their waits leave nothing that lets a second holder
// in, not even together with a late release from a waiter that timed out.
TEST(Event, LockAdmitsOneHolderAfterWaitersAreKilledMidWait) {
  constexpr int kKilledWaiters = 3;
  constexpr int kIncrementers = 3;  // peers, and this process too
  HANDLE mapping = nullptr;
  CrowdTable* table = MapCrowdTable(mapping);
  HANDLE lock = CreateEventA(nullptr, FALSE, TRUE, "crowd-lock");
  HANDLE released = CreateEventA(nullptr, TRUE, FALSE, "crowd-released");
  ASSERT_TRUE(table && lock && released);
  ASSERT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);  // held by this process

  std::vector<PROCESS_INFORMATION> waiters;
  for (int i = 0; i < kKilledWaiters; ++i)
    waiters.push_back(testsupport::StartPeer("crowd_waiter"));
  auto late = testsupport::StartPeer("late_releaser");
  std::atomic_ref<std::uint32_t> waiting(table->waiting);
  for (int i = 0; i < 1000 && waiting.load() < kKilledWaiters; ++i) Sleep(5);
  ASSERT_EQ(waiting.load(), static_cast<std::uint32_t>(kKilledWaiters));
  Sleep(300);  // well inside their waits, and the late releaser has timed out
  for (auto& waiter : waiters) {
    ASSERT_TRUE(TerminateProcess(waiter.hProcess, 9));
    EXPECT_EQ(testsupport::WaitPeer(waiter), 9);
  }

  SetEvent(lock);  // the holder lets go...
  SetEvent(released);
  EXPECT_EQ(testsupport::WaitPeer(late), 0);  // ...and the late release follows

  std::vector<PROCESS_INFORMATION> incrementers;
  for (int i = 0; i < kIncrementers; ++i) {
    incrementers.push_back(testsupport::StartPeer("crowd_incrementer"));
  }
  EXPECT_EQ(IncrementCrowdCounter(), 0);
  for (auto& incrementer : incrementers) EXPECT_EQ(testsupport::WaitPeer(incrementer, 120000), 0);
  EXPECT_EQ(std::atomic_ref<std::uint32_t>(table->violations).load(), 0u);
  EXPECT_EQ(table->counter, static_cast<std::uint32_t>((kIncrementers + 1) * kCrowdIncrements));
  UnmapViewOfFile(table);
  CloseHandle(mapping);
  CloseHandle(lock);
  CloseHandle(released);
}

// The lock admits one holder at a time across processes: no increment is lost.
TEST(Event, AutoResetLockExcludesOtherProcesses) {
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "guarded-table");
  ASSERT_NE(mapping, nullptr);
  auto* counter = static_cast<std::uint32_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(counter, nullptr);
  auto first = testsupport::StartPeer("locked_incrementer");
  auto second = testsupport::StartPeer("locked_incrementer");
  EXPECT_EQ(IncrementUnderLock(), 0);
  EXPECT_EQ(testsupport::WaitPeer(first, 60000), 0);
  EXPECT_EQ(testsupport::WaitPeer(second, 60000), 0);
  EXPECT_EQ(*counter, 3u * kIncrements);
  UnmapViewOfFile(counter);
  CloseHandle(mapping);
}

}  // namespace
