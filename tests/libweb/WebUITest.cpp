// The module object's message window: dispatch tables and tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "Tracer.h"
#include "Vistra.h"

namespace {

// Counts its runs and keeps the id of the thread that ran it last; both fields are atomic because
// the test thread reads them while another thread may be calling SendTask.
class RecordingTask : public ITask {
 public:
  void Run() override {
    runs++;
    thread = GetCurrentThreadId();
  }
  std::atomic<int> runs{0};
  std::atomic<DWORD> thread{0};
};

// Dispatches only the messages already queued for this window and returns once the queue is empty,
// without waiting; a posted task runs here only if its message has already arrived.
void PumpPending(HWND window) {
  MSG msg;
  while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST(WebUI, ConstructionSetsTheIconAndCreatesTheMessageWindow) {
  // Cleared first so the check below proves that constructing CVistra sets the icon id.
  g_defaultWindowIconId = 0;
  CVistra vistra;
  EXPECT_EQ(g_defaultWindowIconId, 101);
  ASSERT_NE(vistra.GetMessageWindow(), nullptr);
  EXPECT_TRUE(IsWindow(vistra.GetMessageWindow()));
  EXPECT_EQ(std::u16string(vistra.GetRemoteControlProxy()->GetPluginName()), u"zellplugin.exe");
}

TEST(WebUI, DestructionDestroysTheMessageWindow) {
  HWND window;
  {
    CVistra vistra;
    // The handle outlives the object, so IsWindow can show that the destructor destroyed the
    // window.
    window = vistra.GetMessageWindow();
  }
  EXPECT_FALSE(IsWindow(window));
}

TEST(WebUI, UnknownMessagesAreLoggedAndAnsweredMinusOne) {
  // Warning level makes the unknown-message line reach the important log; the level is reset to 0
  // at the end so later tests do not log.
  Tracer::Initialize(kTraceWarning, false);
  CVistra vistra;
  BOOL handled = FALSE;
  EXPECT_EQ(vistra.OnMessage(0x7777, 0, 0, &handled), -1);
  EXPECT_FALSE(handled);
  // Known ones answer without being claimed either.
  EXPECT_EQ(vistra.OnMessage(WM_TIMER, 1, 0, &handled), 0);
  EXPECT_EQ(vistra.OnMessage(6026, 0, 0, &handled), -1);  // null message
  EXPECT_FALSE(handled);
  const std::string log = testsupport::ReadFile(Tracer::ImportantLogPath());
  EXPECT_NE(log.find("Process unknown message 0x7777\n"), std::string::npos) << log;
  Tracer::Initialize(0, false);
}

TEST(WebUI, TasksRunOnTheWindowThread) {
  CVistra vistra;
  RecordingTask posted, sent;
  vistra.PostTask(&posted);
  EXPECT_EQ(posted.runs, 0);  // runs from the loop, not from the call
  PumpPending(vistra.GetMessageWindow());
  EXPECT_EQ(posted.runs, 1);

  // A task sent from another thread runs here, inside our message loop.
  std::atomic<bool> done{false};
  // SendTask blocks this thread until the window thread has run the task, so the main thread must
  // keep dispatching until done is set; if it waited on join first, neither thread would move on.
  std::thread sender([&] {
    vistra.SendTask(&sent);
    done = true;
  });
  while (!done) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    } else {
      // Waits up to 10 ms for a message, so the loop checks done again soon after the sender
      // returns instead of spinning.
      WaitMessageTimeout(10);
    }
  }
  sender.join();
  EXPECT_EQ(sent.runs, 1);
  EXPECT_EQ(sent.thread, GetCurrentThreadId());
}

}  // namespace
