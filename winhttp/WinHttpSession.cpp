/*
 * Opens the module's asynchronous HTTP session and turns a Win32 failure code into an HRESULT.
 */
#include "WinHttpSession.h"

#include "Tracer.h"

namespace winhttp {

DWORD HresultFromWin32(DWORD error) {
  // Zero and values already negative as LONG, such as HRESULTs, pass unchanged; otherwise 12029
  // (0x2EFD) becomes 0x80072EFD.
  if (static_cast<LONG>(error) <= 0) return error;
  return (error & 0x0000FFFFu) | 0x80070000u;
}

DWORD WinHttpSession::Initialize() {
  TRACE_SCOPE();
  HINTERNET handle =
      OpenSessionHandle(u"Mozilla/5.0", kAccessTypeDefaultProxy, nullptr, nullptr, kFlagAsync);
  Attach(handle);
  if (!handle) {
    const DWORD error = GetLastError();
    LOG_WARN("WinHttpSession::Initialize, open session error, errorcode[%ld]\n",
             static_cast<long>(error));
    return HresultFromWin32(error);
  }
  return 0;
}

}  // namespace winhttp
