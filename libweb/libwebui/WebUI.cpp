/*
 * Implements the module object. A message window uses two tables to route window messages, and the
 * commands carried by node messages, to member handlers. The object also runs the Init/Uninit and
 * Start/Stop lifecycle of the process-wide singletons and the host's factory calls for web views
 * and windows. Node messages arrive as window message kInternalMessage with the INMessage pointer
 * in wParam. OnINMessage dispatches each one by command or hands it to CKrnProxy, and deletes it
 * in either case. Stop takes the plugin and the node down before stopping CKrnProxy, and Uninit
 * destroys the singletons in the reverse of the order Init created them.
 */
#include "WebUI.h"

#include "ConfigManager.h"
#include "DrClientManager.h"
#include "ExternalPluginBridge.h"
#include "ImageLoader.h"
#include "KrnProxy.h"
#include "ModuleDirectory.h"
#include "PluginExternal.h"
#include "RemoteControlProxy.h"
#include "Tracer.h"
#include "WebCollection.h"
#include "WebExternal.h"
#include "WebModule.h"
#include "WebWindow.h"
#include "WebWrapper.h"
#include "Webview.h"

using namespace PluginExternal;

// Both tables are filled once here and then only read by OnMessage and OnINMessage.
CWebUI::CWebUI() { FillHandlerTables(); }

// Queued node messages still hold heap INMessage pointers; draining them here frees them when the
// module object goes away.
CWebUI::~CWebUI() { DropReceivedMessages(); }

void CWebUI::DropReceivedMessages() {
  // Messages the node posted that nobody handled are owned by the queue's
  // reader; nobody will read them any more.
  MSG msg;
  // Removes only kInternalMessage entries addressed to the message window; each entry's wParam is
  // the INMessage that OnInternalMessage would have taken and deleted.
  while (PeekMessageW(&msg, GetMessageWindow(), kInternalMessage, kInternalMessage, PM_REMOVE)) {
    delete reinterpret_cast<INMessage*>(msg.wParam);
  }
}

void CWebUI::FillHandlerTables() {
  m_windowHandlers[kInternalMessage] = &CWebUI::OnInternalMessage;
  m_windowHandlers[kPluginSendMessage] = &CWebUI::OnExternalPluginSendMessage;
  m_windowHandlers[kPluginLoadMessage] = &CWebUI::OnExternalPluginLoadPlugin;
  m_windowHandlers[WM_TIMER] = &CWebUI::OnTimerProc;

  // Commands not listed here go to CKrnProxy through OnINMessage, unless NotCareResponse drops
  // them.
  m_commandHandlers[kStartupEvent] = &CWebUI::OnExternalPluginStartup;
  m_commandHandlers[kShutdownEvent] = &CWebUI::OnExternalPluginShutdown;
  m_commandHandlers[kIeStatusChanged] = &CWebUI::OnExternalPluginIeStatusChanged;
  m_commandHandlers[kIeNewWindow] = &CWebUI::OnExternalPluginIeNewWindow;
  m_commandHandlers[kRefreshPage] = &CWebUI::OnExternalPluginRefreshPage;
  m_commandHandlers[kWebbrowserCursor] = &CWebUI::OnExternalPluginCursorChanged;
  m_commandHandlers[kWebbrowserTooltip] = &CWebUI::OnExternalPluginTooltip;
  m_commandHandlers[kWebbrowserContextMenu] = &CWebUI::OnExternalPluginContextMenu;
  m_commandHandlers[kPageMessage] = &CWebUI::OnExternalPluginPageMessage;
}

LRESULT CWebUI::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL*) {
  // Unknown window messages are logged and answered with -1; the handled flag is not written.
  const auto found = m_windowHandlers.find(message);
  if (found == m_windowHandlers.end()) {
    TLOGW(kTraceWarning, u"Process unknown message 0x%x\n", message);
    return -1;
  }
  // Calls the member handler through its pointer-to-member on this object.
  return (this->*found->second)(wParam, lParam);
}

// --- IWebUI ------------------------------------------------------------------

bool CWebUI::Init(UINT hostValue, IVoHandler* handler, UINT) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // Configuration is read from the config folder under the module directory before any singleton
  // is created.
  CConfigManager::Initial(ModuleDirectoryW() + u"config/");
  // The singletons, in the order Uninit takes them down in reverse.
  CImageLoader::GetInstance();
  CDrClientManager::GetInstance();
  CWebCollection::GetInstance();
  // The handler is cast to IWebUIHandler; a handler of any other type reaches CWebExternal::Init
  // as nullptr.
  CWebExternal::GetInstance()->Init(hostValue, dynamic_cast<IWebUIHandler*>(handler));
  CKrnProxy::GetInstance();
  return true;
}

bool CWebUI::Uninit() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  CKrnProxy::DestroyInstance();
  CWebExternal::DestroyInstance();
  CWebCollection::DestroyInstance();
  CDrClientManager::DestroyInstance();
  CImageLoader::DestroyInstance();
  CConfigManager::_OnDestory();
  return true;
}

bool CWebUI::Start(IReceiveHandler* receiveHandler, IMessageFactory* factory) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // CKrnProxy gets the receive handler and factory first, then the node starts on the message
  // window. The bridge is initialised last with the plugin name from the remote-control proxy, and
  // its result is Start's result.
  CKrnProxy::GetInstance()->Start(receiveHandler, factory);
  CWebModule::GetInstance()->Starup(GetMessageWindow());
  return ExternalPluginBridge::Initial(GetMessageWindow(),
                                       GetRemoteControlProxy()->GetPluginName());
}

bool CWebUI::Stop() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // The plugin is unloaded and the bridge destroyed before the node is stopped; each step is
  // skipped when its singleton does not exist.
  if (ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance()) {
    bridge->UnloadPlugin();
    ExternalPluginBridge::Destroy();
  }
  if (CWebModule* node = CWebModule::PeekInstance()) {
    node->Stop();
    CWebModule::DestroyInstance();
  }
  // Messages still queued may have been built by kernel modules about to be unloaded.
  DropReceivedMessages();
  CKrnProxy::GetInstance()->Stop();
  return true;
}

IWebView* CWebUI::CreateWebView() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // With nothrow new, an allocation failure returns nullptr to the host instead of throwing.
  return new (std::nothrow) CWebView(GetRemoteControlProxy());
}

bool CWebUI::DestoryWebView(IWebView* view) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // The view is deleted directly; a null view is accepted, since deleting null does nothing.
  delete view;
  return true;
}

IWebWindow* CWebUI::CreateWebWindow(UINT p1, UINT p2, UINT p3, UINT p4, UINT p5, UINT p6, UINT,
                                    const WCHAR* name) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // Lives until the process ends, as the windows it names may.
  static auto* named = new std::map<std::u16string, std::string>;
  // A null or empty name turns off reuse: the window is created and the name is not remembered.
  const std::u16string key = name ? name : u"";
  std::string identifier;
  if (!key.empty()) {
    const auto found = named->find(key);
    if (found != named->end()) {
      // A remembered name is reused only while the collection still has a window handle for its
      // id. For example, if name "A" maps to id "x" and that window has closed, the entry is
      // erased, Show creates a new window, and "A" is then mapped to the new id.
      if (CWebCollection::GetInstance()->GetWindowHandle(found->second.c_str())) {
        identifier = found->second;
      } else {
        named->erase(found);
      }
    }
  }
  if (!identifier.empty()) return CWebCollection::GetInstance()->GetWindow(identifier.c_str());
  // p5 and p6 form the address through WebWindowAddress; if all four coordinates are 0, Show picks
  // the default size and centres the window.
  identifier =
      CWebWindow::Show(GetRemoteControlProxy(), name, static_cast<int>(p1), static_cast<int>(p2),
                       static_cast<int>(p3), static_cast<int>(p4), WebWindowAddress(p5, p6));
  if (!key.empty()) (*named)[key] = identifier;
  return CWebCollection::GetInstance()->GetWindow(identifier.c_str());
}

bool CWebUI::DestoryWebWindow(IWebWindow* window) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // A web window deletes itself once its window is gone; deleting it under a
  // live window would leave the window calling a freed object.
  auto* webWindow = dynamic_cast<CWebWindow*>(window);
  // Any other IWebWindow, or a web window whose window is already gone, is deleted here.
  if (webWindow && IsWindow(webWindow->GetHWND())) {
    DestroyWindow(webWindow->GetHWND());
    return true;
  }
  delete window;
  return true;
}

bool CWebUI::CloseWebWindow(UINT value) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  // Any non-zero value is passed to CloseAllWindow as true.
  return CWebCollection::GetInstance()->CloseAllWindow(value != 0);
}

IWebCollection* CWebUI::GetCollection() { return CWebCollection::GetInstance(); }

IWebExpandCommunicator* CWebUI::GetCommunicator() { return &m_communicator; }

// Both accept any input and report success without doing anything.
bool CWebUI::NoOp1(UINT, UINT) { return true; }

bool CWebUI::NoOp2() { return true; }

IWebPageMessenger* CWebUI::GetPageMessenger() { return &m_pageMessenger; }

// --- Window messages -----------------------------------------------------------

LRESULT CWebUI::OnInternalMessage(WPARAM wParam, LPARAM lParam) {
  // wParam carries the INMessage pointer, which OnINMessage takes over and deletes.
  return OnINMessage(reinterpret_cast<INMessage*>(wParam), lParam);
}

LRESULT CWebUI::OnExternalPluginSendMessage(WPARAM, LPARAM lParam) {
  ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance();
  // Unlike kInternalMessage, the message comes in lParam; the result is 0 when the bridge exists
  // and accepts it, and -1 otherwise.
  return bridge && bridge->OnSendMessage(reinterpret_cast<INMessage*>(lParam)) ? 0 : -1;
}

LRESULT CWebUI::OnExternalPluginLoadPlugin(WPARAM, LPARAM) {
  ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance();
  return bridge && bridge->OnLoadPlugin() ? 0 : -1;
}

// Timer messages are accepted and ignored.
LRESULT CWebUI::OnTimerProc(WPARAM, LPARAM) { return 0; }

int CWebUI::OnINMessage(INMessage* message, LPARAM lParam) {
  if (!message) return -1;
  TLOGW(kTraceDebug, u"SLA -- o.in.m -- command: %d sequence: %d\n",
        static_cast<int>(message->GetCommand()), static_cast<int>(message->GetSequence()));
  int result;
  const auto found = m_commandHandlers.find(message->GetCommand());
  if (found != m_commandHandlers.end()) {
    // The handler's result is returned unchanged; handlers return -1 when the message is not of
    // their class, and the page-message handler returns the messenger's result.
    result = (this->*found->second)(message, lParam);
  } else if (NotCareResponse(message)) {
    result = -1;
  } else {
    result = CKrnProxy::GetInstance()->OnReceive(message) ? 0 : -1;
  }
  // Deleted on every path, including handled ones, so no handler may keep the pointer after
  // returning.
  delete message;
  return result;
}

bool CWebUI::NotCareResponse(const INMessage* message) {
  if (!message) return true;
  // Only responses are dropped; a request or event with one of these commands still reaches
  // CKrnProxy.
  if (!message->IsResponse()) return false;
  switch (message->GetCommand()) {
    case kAttach:
    case kShutdown:
    case kCloseControl:
    case kSetControlInfo:
    case kIeNavigate:
    case kReservedPlainAnswer:
    case kWebbrowserEventSilent:
    case kRefreshPage:
    case kReservedNoClass:
    // Answers to the page-message records come late only after their wait gave up.
    case kPageAnswer:
    case kHostMessage:
    case kRunScript:
      return true;
    default:
      return false;
  }
}

// --- Plugin commands -------------------------------------------------------------

int CWebUI::OnExternalPluginStartup(INMessage* message, LPARAM) {
  if (ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance()) {
    bridge->OnPluginStartup(message);
  }
  return 0;
}

int CWebUI::OnExternalPluginShutdown(INMessage* message, LPARAM) {
  if (ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance()) {
    bridge->OnPluginShutdown(message);
  }
  return 0;
}

int CWebUI::OnExternalPluginIeStatusChanged(INMessage* message, LPARAM) {
  if (ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance()) {
    bridge->OnIeStatusChanged(message);
  }
  return 0;
}

int CWebUI::OnExternalPluginIeNewWindow(INMessage* message, LPARAM) {
  if (ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance()) {
    bridge->OnIeNewWindow(message);
  }
  return 0;
}

int CWebUI::OnExternalPluginRefreshPage(INMessage* message, LPARAM) {
  auto* request = dynamic_cast<RefreshPageReq*>(message);
  if (!request) return -1;
  WebWrapper::OnRefresh(request->GetControlId());
  // The answer is built from the request and sent to the node and module that sent it; without a
  // node nothing is sent, but the refresh has already run.
  MessageRsp response(*request);
  if (CWebModule* node = CWebModule::PeekInstance()) {
    node->SendMessageTo(&response, request->GetSourceNodeId(), request->GetSourceModule(), nullptr);
  }
  return 1;
}

int CWebUI::OnExternalPluginCursorChanged(INMessage* message, LPARAM) {
  auto* event = dynamic_cast<WebbrowserCursorEvent*>(message);
  if (!event) return -1;
  WebWrapper::OnCursorChanged(event->GetControlId(),
                              reinterpret_cast<HCURSOR>(static_cast<UINT_PTR>(event->GetValue())));
  return 1;
}

int CWebUI::OnExternalPluginTooltip(INMessage* message, LPARAM) {
  auto* event = dynamic_cast<WebbrowserTooltipEvent*>(message);
  if (!event) return -1;
  WebWrapper::OnTooltip(event->GetControlId(), event->GetText());
  return 1;
}

int CWebUI::OnExternalPluginPageMessage(INMessage* message, LPARAM) {
  auto* event = dynamic_cast<PageMessageEvent*>(message);
  if (!event) return -1;
  // The messenger's result (taken, no handler or refused) is both carried in the answer and
  // returned from here.
  const int result = m_pageMessenger.OnPageMessage(*event);
  // The answer also lets the plugin drop the text's mapping.
  MessageRsp response(*event, result);
  CWebModule* node = CWebModule::PeekInstance();
  // A failed send is only logged; the result is still returned to OnINMessage.
  if (!node || !node->SendMessageTo(&response, event->GetSourceNodeId(), event->GetSourceModule(),
                                    nullptr)) {
    TLOGW(kTraceWarning, u"Send page message answer failed.");
  }
  return result;
}

int CWebUI::OnExternalPluginContextMenu(INMessage* message, LPARAM) {
  auto* event = dynamic_cast<WebbrowserContextMenuEvent*>(message);
  if (!event) return -1;
  WebWrapper::OnContextMenu(event->GetControlId(), event->GetValue());
  return 1;
}
