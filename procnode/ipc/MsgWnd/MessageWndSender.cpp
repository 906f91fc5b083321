#include "ipc/MsgWnd/MessageWndSender.h"

#include "SharedDataUtil.h"
#include "Tracer.h"

namespace {

constexpr UINT kSendTimeoutMs = 500;

}  // namespace

bool CMessageWndSender::SendDataByPort(const void* packet, DWORD length, DWORD port) {
  return Send(packet, length, port, false);
}

bool CMessageWndSender::SendDataByPortSync(const void* packet, DWORD length, DWORD port) {
  return Send(packet, length, port, true);
}

bool CMessageWndSender::Send(const void* packet, DWORD length, DWORD port, bool sync) {
  const char* tag = sync ? "[!IPC-MWS-SDBPS!]" : "[!IPC-MWS-SDBP!]";
  HWND window = ValueToHandle(port);
  if (packet == nullptr || length == 0 || port == 0) {
    LOG_WARN("%s %08x,%u,%08x", tag, PointerBits(packet), length, port);
    return false;
  }
  LOG_DEBUG("%s len = %u,dest = %08x\n", tag, length, port);
  COPYDATASTRUCT copyData{0, length, const_cast<void*>(packet)};
  DWORD_PTR result = 0;
  // The send itself tells a closed window apart; a separate IsWindow probe
  // would cost another connection to the peer on every packet.
  const LRESULT sent =
      SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copyData),
                          sync ? SMTO_BLOCK : SMTO_NORMAL, kSendTimeoutMs, &result);
  LOG_DEBUG("len = %u,dest = %08x", length, port);
  if (sent != 0) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_INVALID_WINDOW_HANDLE) {
    LOG_WARN("%s %08x,%u,%08x", tag, PointerBits(packet), length, port);
    return false;
  }
  LOG_WARN("[!IPC-MWS-SDBP!] SendMessage Failed,code = %u", code);
  // A receiver too busy to answer in time still got the packet queued.
  return code == ERROR_TIMEOUT;
}
