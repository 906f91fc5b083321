// Sends a packet to a receiver window (any process) as WM_COPYDATA.
//
// Stateless; any thread may send. A send blocks the caller for at most 500 ms.
#pragma once

#include "Win32.h"

class CMessageWndSender {
 public:
  // Plain form: the caller may handle messages sent to it while it waits.
  bool SendDataByPort(const void* packet, DWORD length, DWORD port);
  // Sync form: the caller handles nothing else while it waits.
  bool SendDataByPortSync(const void* packet, DWORD length, DWORD port);

 private:
  bool Send(const void* packet, DWORD length, DWORD port, bool sync);
};
