// Waits on the UI thread for the response to a request while the module's
// message window keeps working: messages of that window are dispatched
// during the wait, responses to other requests are set aside and posted
// again afterwards. Waits may nest. UI thread (the window's owner) only.
#pragma once

#include <vector>

#include "ThreadChecker.h"
#include "Win32.h"

class INMessage;

class ModuleResponseWaiter {
 public:
  // The window message that carries received messages (wParam: INMessage*).
  static constexpr UINT kDefaultCarrierMessage = 6026;
  static constexpr UINT_PTR kWakeTimerId = 287601;

  // A request as its response names it.
  struct RequestKey {
    UINT command = 0;
    UINT sequence = 0;
    bool operator==(const RequestKey&) const = default;
  };

  void SetWindow(HWND window, UINT carrierMessage = kDefaultCarrierMessage);

  // True when a response with the request's command and sequence arrived
  // within 'timeout' ms and response->Parse accepted it.
  bool WaitResponse(const INMessage* request, INMessage* response, UINT timeout);

  // Ends every running wait (this one's nested waits included) for the
  // answer to one of 'requests' as soon as the message being dispatched
  // returns, with the result of its time-out: whoever was to answer is gone.
  // Returns how many waits it ends.
  int GiveUp(const std::vector<RequestKey>& requests);

  // Nesting depth of waits in this process (UI thread).
  static int Depth();

 private:
  struct RunningWait {
    RequestKey request;
    bool givenUp = false;
  };

  HWND m_window = nullptr;
  UINT m_carrierMessage = kDefaultCarrierMessage;
  std::vector<INMessage*> m_deferred;
  std::vector<RunningWait*> m_running;  // innermost last
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
