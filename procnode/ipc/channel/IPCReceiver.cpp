/*
 * Default handlers that only log a not-implemented error; the timer and data handlers return 1 and
 * the request handler returns 0, which OnReceiveMessage passes back as the request's result.
 */
#include "ipc/channel/IPCReceiver.h"

LRESULT CIPCReceiverDefaultImp::OnTimer(UINT timerId) {
  LOG_ERROR("[!IPC-RDI-OT!] Not Impl,TimerId = %u.\n", timerId);
  return 1;
}

LRESULT CIPCReceiverDefaultImp::OnReciveData(const std::uint8_t*, DWORD, DWORD) {
  LOG_ERROR("[!IPC-RDI-ORD!] Not Impl.\n");
  return 1;
}

LRESULT CIPCReceiverDefaultImp::OnRequest(const std::uint8_t*, DWORD) {
  LOG_ERROR("[!IPC-RDI-OR!] Not Impl.\n");
  return 0;
}
