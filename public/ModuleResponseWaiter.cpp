#include "ModuleResponseWaiter.h"

#include "INMessage.h"
#include "Tracer.h"

namespace {
int waitDepth = 0;
}

void ModuleResponseWaiter::SetWindow(HWND window, UINT carrierMessage) {
  m_window = window;
  m_carrierMessage = carrierMessage;
}

int ModuleResponseWaiter::Depth() { return waitDepth; }

bool ModuleResponseWaiter::WaitResponse(const INMessage* request, INMessage* response,
                                        UINT timeout) {
  // Without its window a wait would pump the whole thread and leak a thread timer.
  if (!request || !response || !m_window) return false;
  ++waitDepth;
  TLOGW(kTraceDebug, u"WaitResponse %d %d count %d\n", static_cast<int>(request->GetCommand()),
        static_cast<int>(request->GetSequence()), waitDepth);
  const DWORD start = GetTickCount();
  // The timer keeps the loop awake so the time limit is checked.
  SetTimer(m_window, kWakeTimerId, 1, nullptr);

  bool received = false;
  bool quit = false;
  MSG msg{};
  for (;;) {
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
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (GetTickCount() - start >= timeout) break;
  }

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
