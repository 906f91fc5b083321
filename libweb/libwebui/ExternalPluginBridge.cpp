/*
 * Routes messages between this module and the external plugin process. SendMessageW sends straight
 * to the plugin node once it is attached; otherwise it posts kPluginLoadMessage and waits for the
 * alive event, blocking off the UI thread and pumping messages on it. OnLoadPlugin launches the
 * process and OnPluginStartup matches the startup event to it, sends an AttachReq and, if that is
 * answered within 2000 ms, sets the alive event and starts a one-second service check. A death, a
 * failed attach or a timeout ends in PluginGone or ForgetPlugin, which return to the no-plugin
 * state so that the next send launches again.
 */
#include "ExternalPluginBridge.h"

#include "ConfigManager.h"
#include "ModuleDirectory.h"
#include "PluginExternal.h"
#include "ProcessUtil.h"
#include "TextConvert.h"
#include "Tracer.h"
#include "WebModule.h"
#include "WebUI.h"
#include "WebWrapper.h"

using namespace PluginExternal;

// The single bridge: Initial sets it, Destroy clears it, and ServiceTimerProc reaches the object
// only through it.
ExternalPluginBridge* ExternalPluginBridge::m_pInstance = nullptr;

// Records the creating thread's id; SendMessageW compares against it to tell UI-thread sends from
// all others.
ExternalPluginBridge::ExternalPluginBridge(HWND messageWindow, const std::u16string& pluginName)
    : m_pluginName(pluginName),
      m_messageWindow(messageWindow),
      m_uiThreadId(GetCurrentThreadId()) {}

// Returns false for a null window, or when an instance already exists, and leaves that existing
// instance as it is.
bool ExternalPluginBridge::Initial(HWND messageWindow, const std::u16string& pluginName) {
  TRACE_SCOPE();
  if (!messageWindow) {
    VISTRA_ASSERT_LINE2("hMsgWnd", 0);
    return false;
  }
  if (m_pInstance) {
    VISTRA_ASSERT_LINE2("m_pInstance == NULL", 0);
    return false;
  }
  m_pInstance = new ExternalPluginBridge(messageWindow, pluginName);
  // Manual-reset and initially unsignalled, so once set after a successful attach every zero-wait
  // IsAttached test sees it until ForgetPlugin resets it.
  m_pInstance->m_PluginModuleAliveEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_pInstance->m_PluginModuleAliveEvent) {
    VISTRA_ASSERT_LINE2("m_pInstance->m_PluginModuleAliveEvent", 0);
    // No half-built bridge: the next Start may try again.
    delete m_pInstance;
    m_pInstance = nullptr;
    return false;
  }
  return true;
}

// Does nothing when no instance exists; it only closes the launch's process handle and does not
// end the plugin process.
void ExternalPluginBridge::Destroy() {
  if (!m_pInstance) return;
  m_pInstance->StopServiceCheckTimer();
  m_pInstance->ClosePluginProcess();
  if (m_pInstance->m_PluginModuleAliveEvent) CloseHandle(m_pInstance->m_PluginModuleAliveEvent);
  delete m_pInstance;
  m_pInstance = nullptr;
}

// A zero-timeout poll: true from a successful AttachReq until ForgetPlugin resets the event.
bool ExternalPluginBridge::IsAttached() const {
  return WaitForSingleObject(m_PluginModuleAliveEvent, 0) == WAIT_OBJECT_0;
}

bool ExternalPluginBridge::PluginRunning() const {
  // Read once: another thread may close it; a closed handle just fails.
  const HANDLE process = m_pluginProcess;
  // WAIT_TIMEOUT on the process handle means the process is still running; a signalled handle
  // means it has exited.
  if (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return true;
  // Gone, or known by id only: the liveness test decides (and logs a death).
  return CProcessUtil::IsProcessAlive3(m_pluginProcessId);
}

void ExternalPluginBridge::ClosePluginProcess() {
  // The exchange takes the handle exactly once, so repeated calls never close the same handle
  // twice.
  if (HANDLE process = m_pluginProcess.exchange(nullptr)) CloseHandle(process);
}

bool ExternalPluginBridge::SendMessageW(INMessage* message) {
  TRACE_SCOPE();
  const bool onUiThread = GetCurrentThreadId() == m_uiThreadId;
  // Off the UI thread nothing of this object is read after the wait below:
  // Stop may destroy the bridge meanwhile.
  const HWND window = m_messageWindow;
  // An id of 0 means no plugin is launched or known, which goes straight to requesting a launch.
  if (m_pluginProcessId != 0) {
    if (PluginRunning()) {
      if (IsAttached()) {
        return onUiThread ? OnSendMessage(message) : SendOnUiThread(window, message);
      }
    } else if (onUiThread) {
      // The plugin died: forget it so that the launch below starts a new one.
      PluginGone();
    }
  }
  // Reached whenever no attached plugin exists. A dead plugin seen off the UI thread is not
  // forgotten here, because its state belongs to the UI thread. The load request goes through the
  // node when there is one, else straight to the message window.
  if (CWebModule* node = CWebModule::PeekInstance()) {
    node->PostMessageW(kPluginLoadMessage, 0);
  } else {
    ::PostMessageW(m_messageWindow, kPluginLoadMessage, 0, 0);
  }
  if (!onUiThread) {
    // Waits up to kStartupWaitLimit (5000 ms) for the alive event that a successful attach on the
    // UI thread sets.
    if (WaitForSingleObject(m_PluginModuleAliveEvent, kStartupWaitLimit) != WAIT_OBJECT_0) {
      LOG_ERROR("EPB SM wait for plugin module startup timeout.\n");
      return false;
    }
    return SendOnUiThread(window, message);
  }
  // Blocking here would stop the UI thread from handling the posted load and the startup handshake
  // it waits for, so this path pumps messages instead.
  if (!WaitForPluginOnUiThread()) {
    // A plugin that did not attach in time would hold every later send for
    // the whole limit: give it up so the next send starts afresh.
    if (m_pluginProcessId != 0 && !IsAttached()) AbandonPlugin();
    return false;
  }
  return OnSendMessage(message);
}

// True only when the handler returns 0; because a cross-thread SendMessageW blocks until the UI
// thread has handled the message, the caller's message stays valid throughout.
bool ExternalPluginBridge::SendOnUiThread(HWND window, INMessage* message) {
  // The node and the plugin's ids belong to the UI thread: the send runs
  // there (window message 6036), which finds no bridge once Stop ran.
  return ::SendMessageW(window, kPluginSendMessage, 0, reinterpret_cast<LPARAM>(message)) == 0;
}

// The alive event is reset first, so a concurrent IsAttached test fails before the ids are
// cleared. Unlike PluginGone, this gives up no waits.
void ExternalPluginBridge::ForgetPlugin() {
  ResetEvent(m_PluginModuleAliveEvent);
  ClosePluginProcess();
  m_sentToPlugin.clear();
  m_pluginProcessId = 0;
  m_pluginNodeId = 0;
  StopServiceCheckTimer();
}

void ExternalPluginBridge::PluginGone() {
  // Nothing will answer what the plugin was asked: its waits end now instead
  // of at their limits.
  CWebModule* node = CWebModule::PeekInstance();
  // The snapshot is taken before ForgetPlugin clears the deque; with no node nothing is given up
  // and 0 is logged.
  const std::vector<ModuleResponseWaiter::RequestKey> asked(m_sentToPlugin.begin(),
                                                            m_sentToPlugin.end());
  const int ended = node ? node->Waiter().GiveUp(asked) : 0;
  TLOGW(kTraceWarning, u"EPB plugin gone: process %u, node %u; %d waits for its answers end now",
        static_cast<unsigned>(m_pluginProcessId), static_cast<unsigned>(m_pluginNodeId), ended);
  ForgetPlugin();
}

// Only requests are kept, because a response has no wait attached to it. At 1024 keys the oldest
// is dropped, and a wait for that key then runs to its own limit.
void ExternalPluginBridge::RememberRequest(const INMessage& message) {
  if (message.IsResponse()) return;
  if (m_sentToPlugin.size() >= kRememberedRequests) m_sentToPlugin.pop_front();
  m_sentToPlugin.push_back({message.GetCommand(), message.GetSequence()});
}

// Returns true only if the alive event became set while the loop ran; an abort message, the time
// limit, WM_QUIT or a GetMessageW error all return false.
bool ExternalPluginBridge::WaitForPluginOnUiThread() {
  const DWORD start = GetTickCount();
  // Waits may nest (a handler dispatched here may send too): the wake-up
  // timer goes only when the outermost wait ends.
  ++m_waitDepth;
  // The 10 ms timer keeps GetMessageW returning, so the timeout and attach checks run even when no
  // other message arrives.
  SetTimer(m_messageWindow, kWaitTimerId, 10, nullptr);
  bool attached = false;
  MSG msg{};
  BOOL got;
  // The loop ends when GetMessageW returns 0 (WM_QUIT) or -1 (an error).
  while ((got = GetMessageW(&msg, m_messageWindow, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    // The abort message is dispatched first and then ends the wait as failed.
    if (msg.message == kAbortWaitMessage) break;
    // Unsigned subtraction keeps the elapsed time correct across a GetTickCount wraparound.
    if (GetTickCount() - start >= kStartupWaitLimit) {
      TLOGW(kTraceWarning, u"Wait for plugin process timeout.");
      break;
    }
    if (IsAttached()) {
      attached = true;
      break;
    }
  }
  // The host's own loop must still see its WM_QUIT.
  if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
  if (--m_waitDepth == 0) KillTimer(m_messageWindow, kWaitTimerId);
  return attached;
}

bool ExternalPluginBridge::OnSendMessage(INMessage* message) {
  if (!message) {
    VISTRA_ASSERT_LINE2("pMessage", 0);
    return false;
  }
  LOG_DEBUG("Command:%d, Sequence:%d, Response:%d", static_cast<int>(message->GetCommand()),
            static_cast<int>(message->GetSequence()), message->IsResponse() ? 1 : 0);
  // Without a node the call returns false, and the request is not remembered.
  CWebModule* node = CWebModule::PeekInstance();
  if (!node) {
    VISTRA_ASSERT_LINE("CWebModule::GetInstance()");
    return false;
  }
  // The request is remembered before it is sent, so a plugin death found later ends any wait the
  // caller starts for it.
  RememberRequest(*message);
  return node->SendMessageTo(message, m_pluginNodeId, 0, nullptr);
}

bool ExternalPluginBridge::OnLoadPlugin() {
  TRACE_SCOPE();
  // When a plugin is already launched or known, nothing is done and the call returns true.
  if (m_pluginProcessId != 0) return true;
  const std::u16string path = ModuleDirectoryW() + m_pluginName;
  TLOGW(kTraceInfo, u"path:%s\n", path.c_str());
  const std::u16string reportUrl = CConfigManager::GetString(kCfgErrRptServURL);
  const std::u16string version = CConfigManager::GetString(kVerVersion);
  // The AppId in decimal digits, widened one char at a time; this works because the digits are
  // ASCII.
  const std::u16string appId = [] {
    const std::string text = std::to_string(CConfigManager::GetAppId());
    return std::u16string(text.begin(), text.end());
  }();
  TLOGW(kTraceWarning, u"version:%s", version.c_str());
  // Started from an argument vector: configuration text can never add or
  // split arguments. The log still shows the whole line.
  const std::vector<std::u16string> arguments{u"-Rpt=" + reportUrl, u"-AppId=" + appId,
                                              u"-AppVer=" + version};
  TLOGW(kTraceInfo, u"%s %s %s %s", path.c_str(), arguments[0].c_str(), arguments[1].c_str(),
        arguments[2].c_str());
  PROCESS_INFORMATION information{};
  if (!CreateProcessFromArgvW(path.c_str(), arguments, nullptr, &information)) {
    LOG_ERROR("EPB LP -- Create process failed. [%d]", static_cast<int>(GetLastError()));
    return false;
  }
  // The thread handle is not needed; the process handle is kept so that PluginRunning can poll it.
  if (information.hThread) CloseHandle(information.hThread);
  // Any earlier handle is closed before the new one replaces it.
  ClosePluginProcess();
  m_pluginProcess = information.hProcess;
  m_pluginProcessId = information.dwProcessId;
  LOG_INFO("EPB LP process:%u", static_cast<unsigned>(m_pluginProcessId));
  return true;
}

void ExternalPluginBridge::OnPluginStartup(INMessage* message) {
  TRACE_SCOPE();
  // A null message, or a message of another type, fails the cast and is asserted and ignored.
  auto* event = dynamic_cast<StartupEvent*>(message);
  if (!event) {
    VISTRA_ASSERT_LINE("pEvent");
    return;
  }
  const std::string eventGroup = event->GetGroupName();
  LOG_INFO("GroupId[%s] ProcessId[%d]", eventGroup.c_str(),
           static_cast<int>(event->GetProcessId()));
  if (m_pluginNodeId != 0 && event->GetSourceNodeId() == m_pluginNodeId &&
      m_pluginProcessId != event->GetProcessId()) {
    ClosePluginProcess();  // a restarted plugin node: known by id from now on
    m_pluginProcessId = event->GetProcessId();
  }
  // Startup events from any process other than the launched or adopted one are ignored, and so is
  // every startup event while no process is known.
  if (m_pluginProcessId == 0 || m_pluginProcessId != event->GetProcessId()) return;

  m_pluginNodeId = event->GetSourceNodeId();
  CWebModule* node = CWebModule::PeekInstance();
  // The group comes in a 16-byte buffer; strnlen keeps the name inside it even when it is not
  // NUL-terminated.
  char group[16] = {};
  UINT length = sizeof group;
  if (!node || !node->GetGroup(group, &length)) {
    VISTRA_ASSERT_LINE("CWebModule::GetInstance()->GetGroup(groupId, length)");
    return;
  }
  AttachReq request(kNewRequest);
  request.SetGroupName(std::string(group, strnlen(group, sizeof group)));
  if (!node->SendMessageTo(&request, m_pluginNodeId, CWebModule::kPluginModuleCode,
                           eventGroup.c_str())) {
    TLOGW(kTraceWarning, u"Send AttachReq failed.");
    AbandonPlugin();
    return;
  }
  MessageRsp response;
  // A reply within 2000 ms sets the alive event, which releases waiting senders, and starts the
  // one-second service check; a send failure or timeout abandons the plugin, so the next send
  // relaunches it.
  if (node->Waiter().WaitResponse(&request, &response, 2000)) {
    SetEvent(m_PluginModuleAliveEvent);
    StartServiceCheckTimer();
  } else {
    TLOGW(kTraceWarning, u"AttachReq timeout.");
    AbandonPlugin();
  }
}

void ExternalPluginBridge::AbandonPlugin() {
  // A plugin that cannot be attached would never send another startup
  // event: end it (only while it still runs our plugin executable) and
  // forget it, so that the next send launches a fresh one.
  const std::u16string path =
      Utf8ToUtf16(PlatformFileName(Utf16ToUtf8(ModuleDirectoryW() + m_pluginName)));
  CProcessUtil::KillProcessIfRunning(m_pluginProcessId, path.c_str());
  PluginGone();
}

void ExternalPluginBridge::OnPluginShutdown(INMessage* event) {
  TRACE_SCOPE();
  if (!event) {
    VISTRA_ASSERT_LINE("pEvent");
    return;
  }
  // Only the shutdown of the current plugin node counts. Unlike PluginGone, the remembered waits
  // are not given up here.
  if (event->GetSourceNodeId() != m_pluginNodeId) return;
  ForgetPlugin();
}

void ExternalPluginBridge::OnIeStatusChanged(INMessage* message) {
  TRACE_SCOPE();
  auto* event = dynamic_cast<IeStatusChangedEvent*>(message);
  if (!event) {
    VISTRA_ASSERT_LINE("pEvent");
    return;
  }
  const std::string controlId = event->GetControlId();
  LOG_DEBUG("ControlId[%s] Status[%d]", controlId.c_str(), static_cast<int>(event->GetStatus()));
  const int value = WebWrapper::OnStatusChanged(controlId, event->GetStatus());
  // The wrapper's result goes back to the plugin only when the event asks for a reply.
  if (!event->GetReplyFlag()) return;
  IeStatusChangedRsp response(*event);
  response.SetValue(value);
  CWebModule* node = CWebModule::PeekInstance();
  if (!node || !node->SendMessageTo(&response, m_pluginNodeId, 0, nullptr)) {
    TLOGW(kTraceWarning, u"Send IeStatusChangedRsp failed.");
  }
}

void ExternalPluginBridge::OnIeNewWindow(INMessage* message) {
  TRACE_SCOPE();
  auto* event = dynamic_cast<IeNewWindowEvent*>(message);
  if (!event) {
    VISTRA_ASSERT_LINE("pEvent");
    return;
  }
  const std::string controlId = event->GetControlId();
  TLOGW(kTraceDebug, u"ControlId[%S]", controlId.c_str());
  std::string newControlId;
  WebWrapper::OnNewWindow(controlId, newControlId);
  // A response is always sent for a new-window event, carrying whatever id the wrapper filled in.
  IeNewWindowRsp response(*event);
  response.SetControlId(newControlId);
  CWebModule* node = CWebModule::PeekInstance();
  if (!node || !node->SendMessageTo(&response, m_pluginNodeId, 0, nullptr)) {
    TLOGW(kTraceWarning, u"Send IeNewWindowRsp failed.");
  }
}

bool ExternalPluginBridge::UnloadPlugin() {
  TRACE_SCOPE();
  // Returns true when there is nothing to shut down: no process, or no attached node. This call
  // forgets nothing itself.
  if (m_pluginProcessId == 0 || m_pluginNodeId == 0) return true;
  CWebModule* node = CWebModule::PeekInstance();
  ShutdownReq request(kNewRequest);
  if (!node || !node->SendMessageTo(&request, m_pluginNodeId, 0, nullptr)) {
    TLOGW(kTraceWarning, u"Send ShutdownReq failed.");
    return false;
  }
  MessageRsp response;
  // Waits up to 2000 ms for the plugin to acknowledge the ShutdownReq.
  if (!node->Waiter().WaitResponse(&request, &response, 2000)) {
    TLOGW(kTraceWarning, u"ShutdownReq timeout.");
    return false;
  }
  return true;
}

void ExternalPluginBridge::StartServiceCheckTimer() {
  // A timer procedure is used, so the check runs through ServiceTimerProc from any message loop on
  // this thread, WaitForPluginOnUiThread's included.
  const UINT_PTR result =
      SetTimer(m_messageWindow, kServiceCheckTimerId, kServiceCheckPeriod, &ServiceTimerProc);
  TLOGW(kTraceWarning, u"StartServiceCheckTimer %d", static_cast<int>(result));
}

void ExternalPluginBridge::StopServiceCheckTimer() {
  KillTimer(m_messageWindow, kServiceCheckTimerId);
}

// Forwards through m_pInstance, so a tick that arrives after Destroy does nothing.
void ExternalPluginBridge::ServiceTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  if (m_pInstance) m_pInstance->OnTimer(id);
}

void ExternalPluginBridge::OnTimer(UINT_PTR id) {
  if (id == kServiceCheckTimerId) CheckService();
}

void ExternalPluginBridge::CheckService() {
  CWebModule* node = CWebModule::PeekInstance();
  DWORD processId = 0;
  // The plugin counts as alive only while the node reports a nonzero process id for its node.
  // Otherwise its waits end, it is forgotten (which also stops this timer), and the wrapper is
  // told.
  if (node && node->GetNodeProcessInfo(m_pluginNodeId, &processId) && processId != 0) return;
  PluginGone();
  NotifyPluginShutdown();
}

void ExternalPluginBridge::NotifyPluginShutdown() { WebWrapper::OnPluginShutdown(); }
