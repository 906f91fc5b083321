// Waits on the UI thread for the response to a request while the module's
// message window keeps working: messages of that window are dispatched
// during the wait, responses to other requests are set aside and posted
// again afterwards. Waits may nest. UI thread (the window's owner) only.
#pragma once

#include <vector>

#include "Win32.h"

class INMessage;

class ModuleResponseWaiter {
 public:
  // The window message that carries received messages (wParam: INMessage*).
  static constexpr UINT kDefaultCarrierMessage = 6026;
  static constexpr UINT_PTR kWakeTimerId = 287601;

  void SetWindow(HWND window, UINT carrierMessage = kDefaultCarrierMessage);

  // True when a response with the request's command and sequence arrived
  // within 'timeout' ms and response->Parse accepted it.
  bool WaitResponse(const INMessage* request, INMessage* response, UINT timeout);

  // Nesting depth of waits in this process (UI thread).
  static int Depth();

 private:
  HWND m_window = nullptr;
  UINT m_carrierMessage = kDefaultCarrierMessage;
  std::vector<INMessage*> m_deferred;
};
