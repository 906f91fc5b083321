/*
 * Runs the host's Win32 message loop, giving DuiLib's CPaintManagerUI::TranslateMessage the first
 * look at each message and dispatching only the messages it does not take.
 */
#include "HostLoop.h"

#include <algorithm>

#include "UIlib.h"

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  MSG message{};
  for (;;) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return done();
      if (!DuiLib::CPaintManagerUI::TranslateMessage(&message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (done()) return true;
    }
    if (done()) return true;
    // Unsigned subtraction keeps the elapsed time right across a tick-count wrap. Each wait gets
    // at most 50 ms, or what remains if less, so 100 ms spent of 120 leaves a 20 ms wait.
    const DWORD spent = GetTickCount() - start;
    if (spent >= milliseconds) return false;
    WaitMessageTimeout(std::min<DWORD>(milliseconds - spent, 50));
  }
}

void PumpMessagesFor(DWORD milliseconds) {
  PumpMessagesUntil([] { return false; }, milliseconds);
}
