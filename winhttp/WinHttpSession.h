// The module's HTTP session handle. Single owner thread (the module's).
#pragma once

#include "WinHttpHandle.h"

namespace winhttp {

class WinHttpSession : public WinHttpHandle {
 public:
  // Opens an asynchronous session with the default proxy; 0, or the last
  // error as an HRESULT.
  DWORD Initialize();
};

// HRESULT of a Win32 error: 0x8007xxxx for positive errors.
DWORD HresultFromWin32(DWORD error);

}  // namespace winhttp
