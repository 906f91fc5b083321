/*
 * Bridges an IWebView and its DuiLib host window. The dialog builder gets the view's control
 * through CreateControl, and the host's messages reach the view through MessageHook. The view's
 * events update the title, the cursor, the visibility and the window's lifetime. Bind can be
 * called again to swap the pointers, and each handler that uses a pointer checks it for null
 * first.
 */
#include "WebviewHandler.h"

#include <string>
#include <vector>

#include "Tracer.h"

namespace {

// "Not implemented", as the log has always said it (code page 936).
constexpr const char16_t* kNotImplemented = u"没有实现";

bool IsBrowserClass(LPCTSTR className) {
  if (!className) return false;
  const std::u16string_view name(className);
  // Exact, case-sensitive match; a null name never matches.
  return name == u"ZelRemoteActiveXControlUI" || name == u"ZelRemoteWebBrowserControlUI";
}

}  // namespace

CDuiWebviewHandler::CDuiWebviewHandler(IWebView* view, IWebviewWindowHandler* windowHandler,
                                       DuiLib::CWindowWnd* hostWindow,
                                       DuiLib::CControlUI* titleControl) {
  Bind(view, windowHandler, hostWindow, titleControl);
}

void CDuiWebviewHandler::Bind(IWebView* view, IWebviewWindowHandler* windowHandler,
                              DuiLib::CWindowWnd* hostWindow, DuiLib::CControlUI* titleControl) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  m_pWebView = view;
  m_pWindowHandler = windowHandler;
  m_pHostWindow = hostWindow;
  m_pTitleControl = titleControl;
}

DuiLib::CControlUI* CDuiWebviewHandler::CreateControl(LPCTSTR className) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  if (!m_pWebView || !IsBrowserClass(className)) return nullptr;
  return m_pWebView->GetControl();
}

LRESULT CDuiWebviewHandler::MessageHook(UINT message, WPARAM wParam) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  if (!m_pWebView) return 0;
  // Snapshot mode spans a move or a resize. WM_SHOWWINDOW's wParam is nonzero when the window is
  // shown, and a display change is passed on as visible.
  switch (message) {
    case WM_ENTERSIZEMOVE:
      m_pWebView->StartSnapshootMode();
      break;
    case WM_EXITSIZEMOVE:
      m_pWebView->StopSnapshootMode();
      break;
    case WM_SHOWWINDOW:
      m_pWebView->DisplayChange(wParam != 0);
      break;
    case WM_DISPLAYCHANGE:
      m_pWebView->DisplayChange(true);
      break;
    default:
      break;
  }
  return 0;
}

void CDuiWebviewHandler::RefreshTitle() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pWebView) {
    VISTRA_ASSERT_LINE("m_pWebView");
    return;
  }
  // Without a title control, the window caption is not updated either.
  if (!m_pTitleControl) return;
  // The capacity goes in as 4,096 characters. The last element is then forced to zero, so the text
  // is terminated even if the view filled every slot.
  std::vector<WCHAR> title(4096, u'\0');
  UINT capacity = static_cast<UINT>(title.size());
  if (!m_pWebView->GetTitle(title.data(), &capacity)) return;
  title.back() = u'\0';
  TLOGW(kTraceInfo, u"%s", title.data());
  m_pTitleControl->SetText(title.data());
  if (m_pHostWindow) SetWindowTextW(m_pHostWindow->GetHWND(), title.data());
}

void CDuiWebviewHandler::OnNewWindow(char* buffer, UINT* size) {
  TRACE_SCOPE();
  if (!m_pWindowHandler || !size) return;
  const std::string id = m_pWindowHandler->CreateWebWindow();
  // *size must exceed the ID length to leave room for the terminator. For ID "w7", a size of 3
  // copies "w7" and its zero and leaves *size at 3; a size of 2 or a null buffer sets *size to 3.
  if (buffer && *size > id.size()) {
    std::copy(id.c_str(), id.c_str() + id.size() + 1, buffer);
  } else {
    *size = static_cast<UINT>(id.size() + 1);
  }
}

void CDuiWebviewHandler::OnStateChange() {}

void CDuiWebviewHandler::OnNavigateComplete() {}

void CDuiWebviewHandler::OnNavigateError() { TLOGW(kTraceWarning, kNotImplemented); }

void CDuiWebviewHandler::OnDocumentComplete() {
  TRACE_SCOPE();
  RefreshTitle();
  if (m_pHostWindow) BringWindowToTop(m_pHostWindow->GetHWND());
  if (m_pWebView && !m_pWebView->IsVisible()) m_pWebView->SetVisible(true);
}

bool CDuiWebviewHandler::OnClosing() {
  TLOGW(kTraceWarning, kNotImplemented);
  // Returns true after logging, whatever the page's state.
  return true;
}

void CDuiWebviewHandler::OnRefresh() { TLOGW(kTraceWarning, kNotImplemented); }

void CDuiWebviewHandler::OnCursorChanged(HCURSOR cursor) {
  if (!m_pHostWindow) return;
  // The class cursor is what default WM_SETCURSOR handling restores, so the new cursor survives
  // later mouse moves; it applies to every window of that class. SetCursor shows it at once.
  SetClassLongPtrW(m_pHostWindow->GetHWND(), GCL_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
  SetCursor(cursor);
}

void CDuiWebviewHandler::OnTooltip(const char*) {}

void CDuiWebviewHandler::OnContextMenu(UINT) {}

void CDuiWebviewHandler::OnPluginShutdown() {
  TRACE_SCOPE();
  // The view's control is destroyed before the host window closes.
  if (m_pWebView) m_pWebView->DestoryControl();
  if (m_pHostWindow) m_pHostWindow->Close();
}
