/*
 * Tests the window and message-queue layer on one thread and across threads. It covers creation
 * and destruction messages, handle values, subclassing and user data, sent messages running inside
 * the owner's message retrieval, posting order and filtering, WM_QUIT, and timers. Handlers record
 * what they saw in globals such as classLog, handlerThread and timerProcCalls, which the tests set
 * and read. LoopThread gives a test a window owned by another thread, whose GetMessageW loop runs
 * until the destructor posts WM_QUIT. A cross-thread send blocks the caller until the owner pumps,
 * which the timeout and thread-exit tests depend on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Win32.h"

namespace {

// Private message numbers above WM_USER. Handlers answer kPing with values derived from wParam, so
// each test can tell which procedure answered.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPingBack = WM_USER + 2;

// The procedure starts as DefWindowProcW, which the subclassing test checks.
HWND CreateMessageWindow() {
  return CreateWindowExW(0, u"Message", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                         nullptr);
}

// Records what the class procedure saw.
struct ClassLog {
  std::vector<UINT> messages;
  LPVOID createParam = nullptr;
};
// Null outside the lifecycle test, so LoggingProc records nothing then.
ClassLog* classLog = nullptr;

LRESULT CALLBACK LoggingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (classLog) {
    classLog->messages.push_back(message);
    // The creation parameter is read from WM_NCCREATE's CREATESTRUCT, and the test expects that
    // message to come first.
    if (message == WM_NCCREATE) {
      classLog->createParam = reinterpret_cast<LPCREATESTRUCTW>(lParam)->lpCreateParams;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Window, LifecycleMessagesAndHandles) {
  ClassLog log;
  classLog = &log;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = LoggingProc;
  windowClass.lpszClassName = u"VistraLoggingClass";
  ASSERT_NE(0, RegisterClassExW(&windowClass));
  EXPECT_EQ(0, RegisterClassExW(&windowClass)) << "a class name is registered once";

  int marker = 0;
  // The class name is given in lowercase and still found, so class lookup ignores case. &marker
  // travels through lpCreateParams.
  HWND window = CreateWindowExW(0, u"vistraloggingclass", u"t", 0, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, &marker);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(&marker, log.createParam);
  ASSERT_GE(log.messages.size(), 2u);
  EXPECT_EQ(WM_NCCREATE, log.messages[0]);
  EXPECT_EQ(WM_CREATE, log.messages[1]);

  // The value is nonzero and fits in 31 bits, and ValueToHandle maps it back to the same handle.
  const DWORD value = HandleToValue(window);
  EXPECT_NE(0u, value);
  EXPECT_LE(value, 0x7FFFFFFFu);
  EXPECT_EQ(window, ValueToHandle(value));
  EXPECT_TRUE(IsWindow(window));
  DWORD processId = 0;
  // The window's owning thread is this one, and its process is this process.
  EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(window, &processId));
  EXPECT_EQ(GetCurrentProcessId(), processId);

  log.messages.clear();
  EXPECT_TRUE(DestroyWindow(window));
  // Destruction delivers exactly WM_DESTROY and then WM_NCDESTROY to the procedure.
  EXPECT_EQ((std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}), log.messages);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_FALSE(PostMessageW(window, kPing, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  // Cleared before the stack object log goes out of scope, so no later message can write into it.
  classLog = nullptr;
  EXPECT_TRUE(UnregisterClassW(u"VistraLoggingClass", nullptr));

  EXPECT_EQ(nullptr, CreateWindowExW(0, u"NoSuchClass", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, nullptr, nullptr));

  // Handles of live windows differ.
  std::vector<HWND> windows;
  // Twenty windows alive at once are compared pairwise, 190 comparisons, so no live handle is
  // handed out twice.
  for (int i = 0; i < 20; ++i) windows.push_back(CreateMessageWindow());
  for (size_t i = 0; i < windows.size(); ++i) {
    for (size_t j = i + 1; j < windows.size(); ++j) EXPECT_NE(windows[i], windows[j]);
  }
  for (HWND each : windows) DestroyWindow(each);
}

WNDPROC previousProc = nullptr;
// Adds 1000 to whatever the previous procedure answers for kPing and passes every other message
// straight through. So 1042 for wParam 21 shows both procedures ran.
LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPing)
    return 1000 + CallWindowProcW(previousProc, window, message, wParam, lParam);
  return CallWindowProcW(previousProc, window, message, wParam, lParam);
}
LRESULT CALLBACK BaseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPing) return static_cast<LRESULT>(wParam) * 2;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Window, SubclassingChainAndUserData) {
  HWND window = CreateMessageWindow();
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(&DefWindowProcW), GetWindowLongPtrW(window, GWLP_WNDPROC));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BaseProc));

  SetLastError(0);
  // SetWindowLongPtrW returns the procedure it replaced, which becomes the next link in the chain.
  previousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  EXPECT_EQ(0u, GetLastError()) << "success leaves last error alone";
  EXPECT_EQ(&BaseProc, previousProc);
  EXPECT_EQ(1042, SendMessageW(window, kPing, 21, 0));

  // Each set returns the old user-data value: 0 at first, then 77.
  EXPECT_EQ(0, SetWindowLongPtrW(window, GWLP_USERDATA, 77));
  EXPECT_EQ(77, SetWindowLongPtrW(window, GWLP_USERDATA, 78));
  EXPECT_EQ(78, GetWindowLongPtrW(window, GWLP_USERDATA));

  // Restoring the old procedure ends the chain.
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
  EXPECT_EQ(42, SendMessageW(window, kPing, 21, 0));
  DestroyWindow(window);
  SetLastError(0);
  // On a destroyed window the set returns 0, and only the last error tells this apart from an old
  // value of 0.
  EXPECT_EQ(0, SetWindowLongPtrW(window, GWLP_USERDATA, 1));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

// A window on its own thread running a GetMessageW loop.
class LoopThread {
 public:
  // Blocks on ready.get() until the thread has created its window and installed the procedure, so
  // window() is valid once the constructor returns.
  explicit LoopThread(WNDPROC procedure) {
    std::promise<HWND> created;
    auto ready = created.get_future();
    thread_ = std::thread([this, procedure, &created] {
      // Written before set_value, so threadId() is already set when the constructor returns.
      threadId_ = GetCurrentThreadId();
      HWND window = CreateMessageWindow();
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
      created.set_value(window);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Counts only messages GetMessageW returned; sent messages it handled internally are not
        // counted.
        ++retrieved_;
        DispatchMessageW(&message);
      }
      DestroyWindow(window);
    });
    window_ = ready.get();
  }
  ~LoopThread() {
    // WM_QUIT ends the loop, and the thread destroys its window before join returns.
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }
  DWORD threadId() const { return threadId_; }
  int retrieved() const { return retrieved_; }

 private:
  std::thread thread_;
  HWND window_ = nullptr;
  std::atomic<DWORD> threadId_{0};
  std::atomic<int> retrieved_{0};
};

// Thread id of the last kPing handler, so tests can tell which thread ran a sent message.
std::atomic<DWORD> handlerThread{0};
HWND pingBackTarget = nullptr;
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPing) {
    handlerThread = GetCurrentThreadId();
    return static_cast<LRESULT>(wParam) + 1;
  }
  // With wParam 10 the nested kPing answers 11, and adding 100 gives 111.
  if (message == kPingBack) {
    // Sends back to the thread that is blocked sending to us.
    return SendMessageW(pingBackTarget, kPing, wParam, 0) + 100;
  }
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Answers the payload size: the "abcd" buffer with its terminator gives 5.
    return static_cast<LRESULT>(data->cbData);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(MessageQueue, SentMessagesRunInsideTheOwnersGetMessage) {
  LoopThread owner(RecordingProc);
  // kPing answers wParam + 1, here 8, computed on the owner thread.
  EXPECT_EQ(8, SendMessageW(owner.window(), kPing, 7, 0));
  EXPECT_EQ(owner.threadId(), handlerThread.load());
  EXPECT_EQ(0, owner.retrieved()) << "a sent message is not returned by GetMessageW";

  char bytes[5] = "abcd";
  COPYDATASTRUCT data{1, sizeof bytes, bytes};
  DWORD_PTR result = 0;
  EXPECT_NE(0, SendMessageTimeoutW(owner.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                   SMTO_NORMAL, 1000, &result));
  EXPECT_EQ(5u, result);

  // The owner's handler sends back to this thread while we wait: served.
  HWND mine = CreateMessageWindow();
  SetWindowLongPtrW(mine, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc));
  pingBackTarget = mine;
  // Succeeds only if this thread, blocked sending kPingBack, still runs the owner's nested send to
  // mine; the handler thread is then this one.
  EXPECT_EQ(111, SendMessageW(owner.window(), kPingBack, 10, 0));
  EXPECT_EQ(GetCurrentThreadId(), handlerThread.load());
  DestroyWindow(mine);
}

TEST(MessageQueue, SendTimesOutWhenTheOwnerDoesNotPump) {
  std::promise<HWND> created;
  std::promise<void> release;
  std::atomic<DWORD> ownerId{0};
  handlerThread = 0;
  std::thread owner([&] {
    ownerId = GetCurrentThreadId();
    HWND window = CreateMessageWindow();
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc));
    created.set_value(window);
    // The owner does not pump until it is released, so the send below can only time out.
    release.get_future().wait();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    DestroyWindow(window);
  });
  HWND window = created.get_future().get();

  const auto start = std::chrono::steady_clock::now();
  DWORD_PTR result = 0;
  SetLastError(0);
  // With a 100 ms limit the send returns 0, sets ERROR_TIMEOUT and takes at least the full 100 ms.
  EXPECT_EQ(0, SendMessageTimeoutW(window, kPing, 0, 0, SMTO_BLOCK, 100, &result));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  release.set_value();
  owner.join();
  EXPECT_EQ(ownerId.load(), handlerThread.load()) << "delivered late, as on Windows";
}

TEST(MessageQueue, ThreadExitEndsItsWindowsAndFailsWaitingSenders) {
  std::promise<HWND> created;
  std::promise<void> leave;
  std::thread owner([&] {
    HWND window = CreateMessageWindow();
    created.set_value(window);
    leave.get_future().wait();
    // Ends without destroying the window or pumping the send below.
  });
  HWND window = created.get_future().get();
  // The 20 s timeout means only the owner's exit can end this send within the 5 s wait below.
  auto sender = std::async(std::launch::async, [window] {
    DWORD_PTR result = 0;
    const LRESULT ok = SendMessageTimeoutW(window, kPing, 0, 0, SMTO_NORMAL, 20000, &result);
    return std::make_pair(ok, GetLastError());
  });
  Sleep(50);  // let the send reach the owner's queue
  leave.set_value();
  owner.join();
  ASSERT_EQ(std::future_status::ready, sender.wait_for(std::chrono::seconds(5)));
  const auto [ok, error] = sender.get();
  EXPECT_EQ(0, ok);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), error);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessageW(window, kPing, 0, 0));
}

TEST(MessageQueue, FilteredGetMessageLeavesOtherMessagesQueued) {
  HWND first = CreateMessageWindow();
  HWND second = CreateMessageWindow();
  // The posting order is second, then a thread message with no window, then first, so the filtered
  // GetMessageW must skip ahead to reach first's message.
  ASSERT_TRUE(PostMessageW(second, kPing, 2, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), kPing, 3, 0));
  ASSERT_TRUE(PostMessageW(first, kPing, 1, 0));

  MSG message{};
  ASSERT_EQ(TRUE, GetMessageW(&message, first, 0, 0));
  EXPECT_EQ(first, message.hwnd);
  EXPECT_EQ(1u, message.wParam);
  EXPECT_FALSE(PeekMessageW(&message, first, 0, 0, PM_NOREMOVE));

  // Unfiltered retrieval then sees the rest in posting order.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(2u, message.wParam);
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(second, message.hwnd);
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(nullptr, message.hwnd);
  EXPECT_EQ(3u, message.wParam);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));

  // Message ranges filter too; a destroyed window's queued messages go.
  PostMessageW(second, WM_USER + 9, 0, 0);
  PostMessageW(second, kPing, 0, 0);
  // Ranges include both ends: WM_USER+9 lies outside 5..8 but inside 5..9, and kPing (WM_USER+1)
  // matches neither.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_USER + 5, WM_USER + 8, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_USER + 5, WM_USER + 9, PM_NOREMOVE));
  EXPECT_EQ(WM_USER + 9, message.message);
  DestroyWindow(second);
  // Destroying second removed both of its queued messages, leaving the queue empty.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(-1, GetMessageW(&message, second, 0, 0)) << "filter on a dead window";
  DestroyWindow(first);
}

TEST(MessageQueue, FilteredWaitStillServesSendsToOtherWindows) {
  HWND waiting = CreateMessageWindow();
  HWND other = CreateMessageWindow();
  SetWindowLongPtrW(other, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc));
  handlerThread = 0;
  std::atomic<LRESULT> answer{0};
  // Only this thread can run the send to other, and it does so while waiting in a GetMessageW
  // filtered on waiting. The post that follows ends that wait.
  std::thread sender([&] {
    answer = SendMessageW(other, kPing, 4, 0);
    PostMessageW(waiting, kPing, 99, 0);
  });
  MSG message{};
  ASSERT_EQ(TRUE, GetMessageW(&message, waiting, 0, 0));
  sender.join();
  EXPECT_EQ(99u, message.wParam);
  // RecordingProc answered 4 + 1 on this thread, inside the filtered wait.
  EXPECT_EQ(5, answer.load());
  EXPECT_EQ(GetCurrentThreadId(), handlerThread.load());
  std::thread([waiting] {
    EXPECT_FALSE(DestroyWindow(waiting)) << "only the owner thread destroys";
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  }).join();
  EXPECT_TRUE(IsWindow(waiting));
  DestroyWindow(waiting);
  DestroyWindow(other);
}

TEST(MessageQueue, QuitComesAfterPostedMessages) {
  HWND window = CreateMessageWindow();
  PostMessageW(window, kPing, 1, 0);
  // WM_QUIT comes only once no posted messages remain, including the one posted after it.
  PostQuitMessage(7);
  PostMessageW(window, kPing, 2, 0);
  MSG message{};
  ASSERT_EQ(TRUE, GetMessageW(&message, nullptr, 0, 0));
  EXPECT_EQ(1u, message.wParam);
  // A filtered loop still ends on WM_QUIT (the waiter's loop relies on it).
  ASSERT_EQ(TRUE, GetMessageW(&message, window, 0, 0));
  EXPECT_EQ(2u, message.wParam);
  // GetMessageW returns FALSE for WM_QUIT, with the exit code 7 in wParam.
  EXPECT_EQ(FALSE, GetMessageW(&message, window, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_QUIT), message.message);
  EXPECT_EQ(7u, message.wParam);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is taken once";

  // Posted to the window, as a receiver's stop does.
  PostMessageW(window, WM_QUIT, 0, 0);
  EXPECT_EQ(FALSE, GetMessageW(&message, nullptr, 0, 0));
  DestroyWindow(window);

  SetLastError(0);
  // A thread id that names no thread makes the post fail with ERROR_INVALID_THREAD_ID.
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, kPing, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_THREAD_ID), GetLastError());
}

// Sends from other threads run inside GetMessageW, but a stream of them
// never holds a posted message back: each call serves the sends queued when
// it began, then returns what was posted.
LRESULT CALLBACK SlowPingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // As long as a cross-process exchange: the other senders queue up meanwhile.
  if (message == kPing && wParam == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(MessageQueue, AStreamOfSendsDoesNotHoldBackPostedMessages) {
  HWND window = CreateMessageWindow();
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SlowPingProc));
  const auto streamEnds = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The pump below runs until every sender is done, because a sender blocked in SendMessageW
  // returns only once this thread serves it.
  std::atomic<int> running{4};
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i) {
    senders.emplace_back([&] {
      while (std::chrono::steady_clock::now() < streamEnds) SendMessageW(window, kPing, 0, 0);
      --running;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // sends are queued
  PostMessageW(window, kPing, 42, 0);
  const auto start = std::chrono::steady_clock::now();
  MSG message{};
  ASSERT_EQ(TRUE, GetMessageW(&message, nullptr, 0, 0));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(42u, message.wParam);
  // The stream lasts 2 s, yet GetMessageW must return the posted 42 within 500 ms without draining
  // every send that arrives meanwhile.
  EXPECT_LT(waited, std::chrono::milliseconds(500));
  while (running > 0) {
    WaitMessageTimeout(10);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  for (auto& sender : senders) sender.join();
  DestroyWindow(window);
}

std::atomic<int> timerProcCalls{0};
void CALLBACK CountingTimerProc(HWND, UINT message, UINT_PTR, DWORD) {
  // Counts only WM_TIMER calls; the test expects exactly one after a single dispatch.
  if (message == WM_TIMER) ++timerProcCalls;
}

TEST(Timer, TicksWhileTheLoopWaitsUntilKilled) {
  HWND window = CreateMessageWindow();
  HWND other = CreateMessageWindow();
  // SetTimer on a window returns the caller's id, here 5, on success.
  ASSERT_EQ(5u, SetTimer(window, 5, 5, nullptr));
  // other's 1 ms timer keeps firing during the filtered loop, but that loop must never return it.
  ASSERT_NE(0u, SetTimer(other, 9, 1, nullptr));

  // A filtered loop sees only its window's timer.
  int ticks = 0;
  MSG message{};
  while (ticks < 4 && GetMessageW(&message, window, 0, 0) > 0) {
    ASSERT_EQ(window, message.hwnd);
    ASSERT_EQ(static_cast<UINT>(WM_TIMER), message.message);
    EXPECT_EQ(5u, message.wParam);
    ++ticks;
  }
  KillTimer(other, 9);

  // Not pumped for several periods: still only one WM_TIMER pending. (A
  // longer period keeps the second look well before the next tick.)
  ASSERT_EQ(5u, SetTimer(window, 5, 100, nullptr));
  Sleep(350);
  ASSERT_TRUE(PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  // After 350 ms, more than three 100 ms periods, exactly one WM_TIMER is pending.
  EXPECT_FALSE(PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE));

  EXPECT_TRUE(KillTimer(window, 5));
  // Killing an id a second time fails, and then no message arrives within 30 ms.
  EXPECT_FALSE(KillTimer(window, 5));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitMessageTimeout(30));

  // A timer procedure runs from DispatchMessageW; DestroyWindow kills it.
  ASSERT_NE(0u, SetTimer(window, 6, 1, CountingTimerProc));
  // Timer 6's WM_TIMER names CountingTimerProc, so dispatching it calls that procedure instead of
  // the window's.
  ASSERT_EQ(TRUE, GetMessageW(&message, window, 0, 0));
  DispatchMessageW(&message);
  EXPECT_EQ(1, timerProcCalls.load());
  DestroyWindow(window);
  // No further tick arrives within 20 ms, so destroying the window ended timer 6.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitMessageTimeout(20));

  // A forged WM_TIMER naming a procedure that is no live timer's is ignored.
  MSG forged{other, WM_TIMER, 77, reinterpret_cast<LPARAM>(&CountingTimerProc), 0, {}, 0};
  DispatchMessageW(&forged);
  EXPECT_EQ(1, timerProcCalls.load());
  DestroyWindow(other);
}

TEST(Timer, WakesAWaitingLoopAndPostsFromOtherThreads) {
  HWND window = CreateMessageWindow();
  // With nothing queued, the wait returns WAIT_TIMEOUT after 10 ms.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitMessageTimeout(10));
  std::thread poster([window] {
    Sleep(20);
    PostMessageW(window, kPing, 42, 0);
  });
  MSG message{};
  // GetMessageW blocks until the other thread's post, 20 ms later, wakes it.
  ASSERT_EQ(TRUE, GetMessageW(&message, nullptr, 0, 0));
  EXPECT_EQ(42u, message.wParam);
  poster.join();
  DestroyWindow(window);
}

}  // namespace
