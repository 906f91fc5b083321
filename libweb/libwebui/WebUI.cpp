#include "WebUI.h"

#include "Tracer.h"

CWebUI::CWebUI() { FillHandlerTables(); }

CWebUI::~CWebUI() = default;

void CWebUI::FillHandlerTables() {
  m_windowHandlers[kInternalMessage] = &CWebUI::OnInternalMessage;
  m_windowHandlers[kPluginSendMessage] = &CWebUI::OnExternalPluginSendMessage;
  m_windowHandlers[kPluginLoadMessage] = &CWebUI::OnExternalPluginLoadPlugin;
  m_windowHandlers[WM_TIMER] = &CWebUI::OnTimerProc;

  m_commandHandlers[7501] = &CWebUI::OnExternalPluginStartup;
  m_commandHandlers[7502] = &CWebUI::OnExternalPluginShutdown;
  m_commandHandlers[7503] = &CWebUI::OnExternalPluginIeStatusChanged;
  m_commandHandlers[7504] = &CWebUI::OnExternalPluginIeNewWindow;
  m_commandHandlers[7021] = &CWebUI::OnExternalPluginRefreshPage;
  m_commandHandlers[7615] = &CWebUI::OnExternalPluginCursorChanged;
  m_commandHandlers[7616] = &CWebUI::OnExternalPluginTooltip;
  m_commandHandlers[7617] = &CWebUI::OnExternalPluginContextMenu;
}

LRESULT CWebUI::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL*) {
  const auto found = m_windowHandlers.find(message);
  if (found == m_windowHandlers.end()) {
    TLOGW(kTraceWarning, u"Process unknown message 0x%x\n", message);
    return -1;
  }
  return (this->*found->second)(wParam, lParam);
}

// --- IWebUI ------------------------------------------------------------------

bool CWebUI::Init(UINT, IVoHandler*, UINT) {
  TRACE_SCOPE();
  return true;
}

bool CWebUI::Uninit() {
  TRACE_SCOPE();
  return true;
}

bool CWebUI::Start(IReceiveHandler*, IMessageFactory*) {
  TRACE_SCOPE();
  return GetMessageWindow() != nullptr;
}

bool CWebUI::Stop() {
  TRACE_SCOPE();
  return true;
}

IWebView* CWebUI::CreateWebView() {
  TRACE_SCOPE();
  return nullptr;
}

bool CWebUI::DestoryWebView(IWebView* view) {
  TRACE_SCOPE();
  delete view;
  return true;
}

IWebWindow* CWebUI::CreateWebWindow(UINT, UINT, UINT, UINT, UINT, UINT, UINT, const WCHAR*) {
  TRACE_SCOPE();
  return nullptr;
}

bool CWebUI::DestoryWebWindow(IWebWindow* window) {
  TRACE_SCOPE();
  delete window;
  return true;
}

bool CWebUI::CloseWebWindow(UINT) { return true; }

IWebCollection* CWebUI::GetCollection() { return nullptr; }

IWebExpandCommunicator* CWebUI::GetCommunicator() { return &m_communicator; }

bool CWebUI::NoOp1(UINT, UINT) { return true; }

bool CWebUI::NoOp2() { return true; }

// --- Window messages -----------------------------------------------------------

LRESULT CWebUI::OnInternalMessage(WPARAM wParam, LPARAM lParam) {
  return OnINMessage(reinterpret_cast<INMessage*>(wParam), lParam);
}

LRESULT CWebUI::OnExternalPluginSendMessage(WPARAM, LPARAM) { return 0; }

LRESULT CWebUI::OnExternalPluginLoadPlugin(WPARAM, LPARAM) { return 0; }

LRESULT CWebUI::OnTimerProc(WPARAM, LPARAM) { return 0; }

int CWebUI::OnINMessage(INMessage* message, LPARAM) {
  if (!message) return -1;
  return -1;
}

bool CWebUI::NotCareResponse(const INMessage* message) { return message == nullptr; }

// --- Plugin commands -------------------------------------------------------------

int CWebUI::OnExternalPluginStartup(INMessage*, LPARAM) { return 0; }
int CWebUI::OnExternalPluginShutdown(INMessage*, LPARAM) { return 0; }
int CWebUI::OnExternalPluginIeStatusChanged(INMessage*, LPARAM) { return 0; }
int CWebUI::OnExternalPluginIeNewWindow(INMessage*, LPARAM) { return 0; }
int CWebUI::OnExternalPluginRefreshPage(INMessage* message, LPARAM) { return message ? 1 : -1; }
int CWebUI::OnExternalPluginCursorChanged(INMessage* message, LPARAM) { return message ? 1 : -1; }
int CWebUI::OnExternalPluginTooltip(INMessage* message, LPARAM) { return message ? 1 : -1; }
int CWebUI::OnExternalPluginContextMenu(INMessage* message, LPARAM) { return message ? 1 : -1; }
