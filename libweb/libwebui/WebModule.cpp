/*
 * Joins the node network under a group named after the parent process. It turns each received
 * payload into a message on the receiving thread and posts it to the message window. Starup sets
 * the window and the waiter before Start, because the receiving thread posts to m_messageWindow. A
 * message object made here is freed here only when its post fails.
 */
#include "WebModule.h"

#include <cstdio>

#include "ConfigManager.h"
#include "KrnProxy.h"
#include "MessageFactory.h"
#include "ProcessUtil.h"
#include "Tracer.h"

std::string CWebModule::GroupName() {
  const DWORD parent = CProcessUtil::GetParentProcessId(GetCurrentProcessId());
  // With no parent found the name is empty, and Starup then fails.
  if (parent == 0) return {};
  char name[32];
  // The id is zero-padded to ten digits: parent 4321 gives "GROUP0000004321".
  std::snprintf(name, sizeof name, "GROUP%010u", static_cast<unsigned>(parent));
  return name;
}

bool CWebModule::Starup(HWND messageWindow) {
  TRACE_SCOPE();
  TLOGW(kTraceInfo, u"LM -- s.mw -- 0x%x\n", HandleToValue(messageWindow));
  m_messageWindow = messageWindow;
  // The window and waiter are set even when the group lookup below fails.
  m_waiter.SetWindow(messageWindow, ModuleResponseWaiter::kDefaultCarrierMessage);

  const std::string group = GroupName();
  LOG_DEBUG("[GroupName]%s", group.c_str());
  if (group.empty()) return false;

  ProcNodeOptions options{};
  options.reserved0 = 2;
  options.reserved1 = 5;
  // Each option is read from config with a fallback value: 500, 100 and 1000.
  options.heartbeatSendInterval =
      static_cast<UINT>(CConfigManager::GetValue("HeartBeatSendInterval", 500));
  options.heartbeatCheckInterval =
      static_cast<UINT>(CConfigManager::GetValue("HeartBeatCheckInterval", 100));
  options.waitForObjectTimeout =
      static_cast<UINT>(CConfigManager::GetValue("WaitForObjectTimeout", 1000));
  if (!Start(group.c_str(), kModuleCode, &options)) {
    TLOGW(kTraceFault, u"SLA -- s.ns -- LM Start Failed!");
    return false;
  }
  return true;
}

BOOL CWebModule::PostMessageW(UINT message, WPARAM wParam) {
  return ::PostMessageW(m_messageWindow, message, wParam, 0);
}

void CWebModule::OnReceiveMessage(const void* data, UINT size) {
  if (!data || size == 0) return;
  const MessageFrame frame = ReadFrame(data, size);
  LOG_DEBUG("LM -- o.r.m -- command: %u, sequence: %u, is response: %s\n", frame.command,
            frame.sequence, frame.isResponse ? "true" : "false");
  // This node's own broadcasts come back to it.
  if (size >= sizeof frame && frame.sourceNodeId == GetID()) return;

  // The module's own command table is tried first; the proxy's factories get only payloads it does
  // not know.
  INMessage* message = MessageFactory::CreateMessage(data, size).release();
  // Never create the proxy from this thread: it belongs to the UI thread's lifecycle.
  CKrnProxy* proxy = CKrnProxy::PeekInstance();
  if (!message && proxy) message = proxy->CreateMessage(data, size);
  if (!message) return;
  // The message pointer travels in wParam, and after a successful post the window's handler takes
  // the object.
  if (!PostMessageW(ModuleResponseWaiter::kDefaultCarrierMessage,
                    reinterpret_cast<WPARAM>(message))) {
    TLOGW(kTraceWarning, u"LM -- o.r.m -- Failed. Error code: %d\n",
          static_cast<int>(GetLastError()));
    // The window is gone; nobody else will free the message.
    delete message;
  }
}
