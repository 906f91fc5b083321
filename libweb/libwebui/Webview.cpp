/*
 * Implements the host-facing web view on a remote control that the proxy creates and a WebWrapper
 * that is made with the view. GetControl creates the control lazily. Init registers the wrapper
 * under the control's id and adds the control's window to the collection; Navigate and the title
 * and window requests then go through the wrapper. DestoryControl forgets the kernel handler,
 * destroys the remote and removes the collection entry; the destructor forgets the handler again.
 */
#include "Webview.h"

#include "KrnProxy.h"
#include "RemoteUI.h"
#include "Tracer.h"
#include "WebCollection.h"

namespace {

bool IsUrlSpace(WCHAR c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; }

// Strips spaces, CR, LF and tabs from the ends only, so "  a b\r\n" becomes "a b". An all-blank
// address becomes empty and is still sent.
std::u16string Trimmed(const WCHAR* url) {
  std::u16string_view text(url);
  while (!text.empty() && IsUrlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsUrlSpace(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

}  // namespace

CWebView::CWebView(IRemoteControlProxy* remoteProxy)
    : m_pRemoteProxy(remoteProxy), m_pIeWrapper(std::make_unique<WebWrapper>()) {
  LOG_DEBUG("this[%08x]", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
}

CWebView::~CWebView() {
  LOG_DEBUG("this[%08x]", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
  ForgetKrnHandler();
}

void CWebView::ForgetKrnHandler() {
  // Never create the proxy here: the view may outlive the module's Uninit.
  CKrnProxy* proxy = CKrnProxy::PeekInstance();
  if (proxy && !m_krnHandlerId.empty()) proxy->RemoveHandler(m_krnHandlerId);
  // The name is cleared so that a later call, such as the destructor after DestoryControl, removes
  // nothing a second time.
  m_krnHandlerId.clear();
}

bool CWebView::SetEventHandler(IWebviewEventHandler* handler) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  m_pIeWrapper->SetEventHandler(handler);
  return true;
}

void CWebView::SetKrnHandler(IReceiveHandler* handler) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
    return;
  }
  // Stored so that ForgetKrnHandler removes the same name it registered.
  m_krnHandlerId = m_pRemoteUI->GetRemoteId();
  CKrnProxy::GetInstance()->AddHandler(handler, m_krnHandlerId);
}

DuiLib::CControlUI* CWebView::GetControl() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteProxy) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteProxy");
    return nullptr;
  }
  // The control is created on the first call only; later calls return the same one.
  if (!m_pRemoteUI) m_pRemoteUI = m_pRemoteProxy->CreateControl();
  return m_pRemoteUI;
}

void CWebView::DestoryControl() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
    return;
  }
  // The id is read before DestoryRemote and used after it for the collection entry. The kernel
  // handler is forgotten before the control goes.
  const std::string controlId = m_pRemoteUI->GetRemoteId();
  ForgetKrnHandler();
  m_pRemoteUI->DestoryRemote();
  if (controlId.empty()) {
    VISTRA_ASSERT_LINE("0 != strControlId.size()");
    return;
  }
  CWebCollection::GetInstance()->RemoveWindow(controlId.c_str());
}

void CWebView::GetViewId(char* buffer, UINT* capacity) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
    return;
  }
  CopyToCallerBuffer(m_pRemoteUI->GetRemoteId(), buffer, capacity);
}

bool CWebView::GetTitle(WCHAR* buffer, UINT* capacity) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pIeWrapper) {
    VISTRA_ASSERT_LINE("NULL != m_pIeWrapper");
    return false;
  }
  // Returns true even when the wrapper's request failed, in which case the empty title copies just
  // the terminator. For example, "Home" with capacity 10 copies 5 characters, while capacity 4
  // leaves the buffer untouched and sets the capacity to 5.
  CopyToCallerBuffer(m_pIeWrapper->GetTitle(), buffer, capacity);
  return true;
}

bool CWebView::Init() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pIeWrapper) {
    VISTRA_ASSERT_LINE("NULL != m_pIeWrapper");
    return false;
  }
  // Called before the null check, so with no control Initial refuses and the wrapper stays
  // unregistered. Its result is ignored, and the view's result comes from the collection.
  m_pIeWrapper->Initial(m_pRemoteUI);
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE("m_pRemoteUI");
    return false;
  }
  const std::string controlId = m_pRemoteUI->GetRemoteId();
  if (controlId.empty()) return false;
  return CWebCollection::GetInstance()->AddWindow(controlId.c_str(), m_pRemoteUI->GetWindow());
}

void CWebView::Navigate(const WCHAR* url) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!url) return;
  // A null address has already returned above, without any assertion.
  const std::u16string trimmed = Trimmed(url);
  if (!m_pRemoteUI || !m_pIeWrapper) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteUI && NULL != m_pIeWrapper");
    return;
  }
  m_pIeWrapper->Navigate(trimmed.c_str());
}

void CWebView::Refresh() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
    return;
  }
  // Looks the wrapper up in the registry by control id and calls its handler's OnRefresh; nothing
  // is sent to the plugin.
  WebWrapper::OnRefresh(m_pRemoteUI->GetRemoteId());
}

void CWebView::GoForward() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
}

void CWebView::GoBack() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
}

void CWebView::StartSnapshootMode() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
    return;
  }
  m_pRemoteUI->StartSnapshootMode();
}

void CWebView::StopSnapshootMode() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
    return;
  }
  m_pRemoteUI->StopSnapshootMode();
}

void CWebView::DisplayChange(bool show) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
    return;
  }
  m_pRemoteUI->DisplayChange(show);
}

bool CWebView::CloseCheck() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
    return false;
  }
  // Only checks that the control exists; the plugin is not asked.
  return true;
}

bool CWebView::IsVisible() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  return m_pRemoteUI && m_pRemoteUI->IsVisible();
}

bool CWebView::SetVisible(bool visible) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  // Without a control, nothing is done and false is returned; otherwise the result is true
  // whatever the control does.
  if (!m_pRemoteUI) return false;
  m_pRemoteUI->SetVisible(visible);
  return true;
}

bool CWebView::ShowDevTools(UINT unused) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  if (!m_pRemoteUI) return false;
  m_pRemoteUI->ShowDevTools(unused);
  return true;
}

HWND CWebView::GetIeWnd() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  if (!m_pRemoteUI || !m_pIeWrapper) return nullptr;
  // Unknown ids give null at once; otherwise the wrapper's request waits up to 2 s.
  return WebWrapper::GetIeWnd(m_pRemoteUI->GetRemoteId());
}
