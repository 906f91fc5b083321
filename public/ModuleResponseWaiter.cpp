#include "ModuleResponseWaiter.h"

#include "INMessage.h"
#include "Tracer.h"

namespace {
int waitDepth = 0;
}

void ModuleResponseWaiter::SetWindow(HWND window, UINT carrierMessage) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  m_window = window;
  m_carrierMessage = carrierMessage;
}

int ModuleResponseWaiter::Depth() { return waitDepth; }

int ModuleResponseWaiter::GiveUp(const std::vector<RequestKey>& requests) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  int ended = 0;
  for (RunningWait* wait : m_running) {
    if (wait->givenUp) continue;
    for (const RequestKey& request : requests) {
      if (wait->request == request) {
        wait->givenUp = true;
        ++ended;
        break;
      }
    }
  }
  return ended;
}

bool ModuleResponseWaiter::WaitResponse(const INMessage* request, INMessage* response,
                                        UINT timeout) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  // Without its window a wait would pump the whole thread and leak a thread timer.
  if (!request || !response || !m_window) return false;
  ++waitDepth;
  TLOGW(kTraceDebug, u"WaitResponse %d %d count %d\n", static_cast<int>(request->GetCommand()),
        static_cast<int>(request->GetSequence()), waitDepth);
  const DWORD start = GetTickCount();
  RunningWait wait{{request->GetCommand(), request->GetSequence()}};
  m_running.push_back(&wait);

  bool received = false;
  bool quit = false;
  MSG msg{};
  for (;;) {
    // The timer keeps the loop awake so the time limit is checked: due when
    // this wait's time is up, not every millisecond (a nested wait may have
    // moved it, so it is set again each time round).
    const DWORD elapsed = GetTickCount() - start;
    SetTimer(m_window, kWakeTimerId, elapsed < timeout ? timeout - elapsed : 1, nullptr);
    const BOOL got = GetMessageW(&msg, m_window, 0, 0);
    if (got == 0 || got == -1) {
      quit = got == 0;
      break;
    }
    auto* carried = reinterpret_cast<INMessage*>(msg.wParam);
    if (msg.message == m_carrierMessage && carried && carried->IsResponse()) {
      if (carried->GetCommand() == request->GetCommand() &&
          carried->GetSequence() == request->GetSequence()) {
        received = response->Parse(carried->GetData(), carried->GetSize());
        delete carried;
        break;
      }
      m_deferred.push_back(carried);
      // A stream of other answers comes before any timer: the limit must
      // hold here too.
      if (GetTickCount() - start >= timeout) break;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (wait.givenUp) {
      TLOGW(kTraceDebug, u"WaitResponse %d %d given up\n", static_cast<int>(request->GetCommand()),
            static_cast<int>(request->GetSequence()));
      break;
    }
    if (GetTickCount() - start >= timeout) break;
  }
  m_running.pop_back();

  // Responses for other (outer) waits go back in arrival order.
  std::vector<INMessage*> deferred;
  deferred.swap(m_deferred);
  for (INMessage* message : deferred) {
    PostMessageW(m_window, m_carrierMessage, reinterpret_cast<WPARAM>(message), 0);
  }
  if (quit) PostQuitMessage(0);

  --waitDepth;
  TLOGW(kTraceDebug, u"WaitResponse count %d\n", waitDepth);
  if (waitDepth < 1) KillTimer(m_window, kWakeTimerId);
  return received;
}
