/*
 * Implements a top-level web window: a DuiLib window that hosts a CWebView, receives its events
 * and is registered in CWebCollection under the view id of the browser control. Show and
 * OpenWindow create the window, read its view id, register it, then navigate to an address or show
 * it. When the final message for the window arrives, the object removes itself from the collection
 * and deletes itself. OnCreate sizes the window from a preset rect plus the skin's padding and
 * places it relative to any parent. Caption and client-hole rects from the host are shifted by the
 * padding, and HitTest consults the holes.
 */
#include "WebWindow.h"

#include <vector>

#include "DrClientManager.h"
#include "KrnProxy.h"
#include "ModuleDirectory.h"
#include "RemoteUI.h"
#include "TextConvert.h"
#include "Tracer.h"
#include "WebCollection.h"

using namespace DuiLib;

namespace {

// Window text set by Init; it stays until RefreshTitle replaces it with the page's title once the
// document completes.
constexpr const char16_t* kLoadingTitle = u"正在加载中...";
// Names of the four padding controls in the skin, in the same order as m_padding and the fields of
// RECT.
constexpr const char16_t* kPaddingNames[4] = {u"left", u"top", u"right", u"bottom"};

// OnCreate treats a rect of all zeros as having no preset size.
bool AllZero(const RECT& rect) {
  return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

}  // namespace

std::string CWebWindow::Show(IRemoteControlProxy* proxy, const WCHAR* identity, int x, int y,
                             int width, int height, const WCHAR* address) {
  TRACE_SCOPE();
  auto* window = new CWebWindow(proxy, identity);
  // Any non-zero value counts as placed: (0,0,800,600) is placed at the origin, while (0,0,0,0)
  // gets the default size and is centred.
  const bool placed = x != 0 || y != 0 || width != 0 || height != 0;
  if (placed) window->SetPresetRect(RECT{x, y, x + width, y + height});
  HWND created = placed ? window->Create(nullptr, x, y, width, height, true)
                        : window->Create(nullptr, 0, 0, kNewWindowWidth, kNewWindowHeight, true);
  if (!created) {
    delete window;
    return {};
  }
  const std::string id = window->ViewId();
  if (id.empty()) {
    // No browser control (the plugin did not answer): a window that can show
    // nothing and that the host could never reach is not left behind.
    LOG_ERROR("web window without a browser control, closed");
    // The object is not deleted here: once its window is gone, OnFinalMessage deletes it.
    DestroyWindow(created);
    return {};
  }
  CWebCollection::GetInstance()->AddWindow(id.c_str(), static_cast<IWebWindow*>(window));
  if (!placed) window->CenterWindow();
  // A null address leaves the new window without navigation.
  if (address) window->Navigate(address);
  return id;
}

// The web view is created with the window and sends its events to this object; the PageCreate call
// is paired with PageDestroy in the destructor.
CWebWindow::CWebWindow(IRemoteControlProxy* proxy, const WCHAR* identity)
    : m_identity(identity ? identity : u""),
      m_pWebView(std::make_unique<CWebView>(proxy)),
      m_pRemoteProxy(proxy) {
  TRACE_SCOPE();
  m_pWebView->SetEventHandler(this);
  m_handler.Bind(m_pWebView.get(), this, this);
  CDrClientManager::GetInstance()->PageCreate(u"WebWindow", m_identity.c_str());
}

CWebWindow::~CWebWindow() {
  TRACE_SCOPE();
  CDrClientManager::GetInstance()->PageDestroy(u"WebWindow", m_identity.c_str());
}

HWND CWebWindow::Create(HWND parent, bool delayedDelete) {
  m_bDelayedDelete = delayedDelete;
  return CWindowWnd::Create(parent, kCreationText, kWebStyle, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT);
}

HWND CWebWindow::Create(HWND parent, int x, int y, int cx, int cy, bool delayedDelete) {
  HWND window = CreatePopup(parent, kCreationText, kWebStyle, 0, x, y, cx, cy);
  m_bDelayedDelete = delayedDelete;
  return window;
}

LRESULT CWebWindow::OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  const LRESULT result = WindowDefaultImpl::OnCreate(message, wParam, lParam, handled);
  constexpr UINT kResizeFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  // A preset rect sets only the size; SWP_NOMOVE keeps the position given to Create.
  if (!AllZero(m_presetRect)) {
    SetWindowPos(CWindowWnd::GetHWND(), nullptr, 0, 0, m_presetRect.right - m_presetRect.left,
                 m_presetRect.bottom - m_presetRect.top, kResizeFlags);
  }
  const RECT padding = m_pm.GetWindowPadding();
  RECT rect{};
  GetWindowRect(CWindowWnd::GetHWND(), &rect);
  LOG_DEBUG("[%d,%d,%d,%d] [%d,%d,%d,%d]", static_cast<int>(rect.left), static_cast<int>(rect.top),
            static_cast<int>(rect.right), static_cast<int>(rect.bottom),
            static_cast<int>(padding.left), static_cast<int>(padding.top),
            static_cast<int>(padding.right), static_cast<int>(padding.bottom));
  // Grows the window by the padding on every side: an 800x600 window with padding 10 on each side
  // becomes 820x620.
  SetWindowPos(CWindowWnd::GetHWND(), nullptr, 0, 0,
               rect.right - rect.left + padding.left + padding.right,
               rect.bottom - rect.top + padding.top + padding.bottom, kResizeFlags);
  if (HWND parent = ::GetParent(CWindowWnd::GetHWND())) {
    RECT parentRect{};
    GetWindowRect(parent, &parentRect);
    const POINT relative = m_pm.GetRelativePos();
    // With a parent, the window moves to the parent's top-left corner plus the skin's relative
    // position and keeps its size.
    const int x = parentRect.left + relative.x;
    const int y = parentRect.top + relative.y;
    SetWindowPos(CWindowWnd::GetHWND(), nullptr, x, y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    LOG_DEBUG("(%d,%d)", x, y);
  }
  return result;
}

void CWebWindow::Init() {
  TRACE_SCOPE();
  // Padding controls missing from the skin stay null, and OnShowPadding skips them.
  for (int i = 0; i < 4; ++i) m_padding[i] = m_pm.FindControl(kPaddingNames[i]);
  if (!m_pWebView) {
    VISTRA_ASSERT_LINE("m_pWebView");
    return;
  }
  m_pWebView->Init();
  SetWindowTextW(CWindowWnd::GetHWND(), kLoadingTitle);
}

void CWebWindow::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_WINDOWINIT) return;  // nothing to prepare
  // The skin leaves the close button to the window.
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender &&
      std::u16string_view(msg.pSender->GetName().GetData()) == u"closebtn") {
    OnBtnClose();
  }
}

DuiLib::CControlUI* CWebWindow::CreateControl(LPCTSTR className) {
  return m_handler.CreateControl(className);
}

LRESULT CWebWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The hook runs only once a view is bound; the default handling still sees every message
  // afterwards.
  if (m_handler.View()) m_handler.MessageHook(message, wParam);
  return WindowDefaultImpl::HandleMessage(message, wParam, lParam);
}

void CWebWindow::Navigate(const WCHAR* address) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pWebView) {
    VISTRA_ASSERT_LINE("m_pWebView");
    return;
  }
  // The address is stored so Refresh and OnRefresh can navigate to it again; a null address
  // becomes empty.
  m_address = address ? address : u"";
  m_pWebView->Navigate(m_address.c_str());
}

void CWebWindow::Refresh() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pWebView) {
    VISTRA_ASSERT_LINE("m_pWebView");
    return;
  }
  m_pWebView->Navigate(m_address.c_str());
}

bool CWebWindow::SetKrnHandler(IReceiveHandler* handler) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pWebView) {
    VISTRA_ASSERT_LINE("m_pWebView");
    return false;
  }
  m_pWebView->SetKrnHandler(handler);
  return true;
}

RECT CWebWindow::Padded(int left, int top, int right, int bottom) const {
  const RECT padding = const_cast<CPaintManagerUI&>(m_pm).GetWindowPadding();
  // Shifts the rect by the left and top padding only: with padding left 10 and top 5, (0,0,100,30)
  // becomes (10,5,110,35).
  return RECT{left + padding.left, top + padding.top, right + padding.left, bottom + padding.top};
}

bool CWebWindow::SetCaption(int left, int top, int right, int bottom) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  RECT caption = Padded(left, top, right, bottom);
  m_pm.SetCaptionRect(caption);
  return true;
}

bool CWebWindow::SetClientHole(int left, int top, int right, int bottom) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // Holes accumulate; this file never removes them, and every later HitTest checks each one.
  m_clientHoles.push_back(Padded(left, top, right, bottom));
  return true;
}

bool CWebWindow::Show(bool show) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  ShowWindow(show, true);
  return true;
}

// Returns the paint manager's window, which DestoryWebWindow checks with IsWindow.
HWND CWebWindow::GetHWND() { return m_pm.GetPaintWindow(); }

void CWebWindow::GetWindowId(char* buffer, UINT* capacity) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pWebView) {
    VISTRA_ASSERT_LINE("m_pWebView");
    return;
  }
  m_pWebView->GetViewId(buffer, capacity);
}

bool CWebWindow::ShowModal() { return WindowDefaultImpl::ShowModal(); }

std::string CWebWindow::ViewId() {
  // The id is read into a 4096-byte buffer whose last byte is forced to NUL, so even a full buffer
  // gives a terminated string; with no web view the id is empty.
  std::vector<char> id(4096, '\0');
  UINT capacity = static_cast<UINT>(id.size());
  if (m_pWebView) m_pWebView->GetViewId(id.data(), &capacity);
  id.back() = '\0';
  return id.data();
}

std::string CWebWindow::CreateWebWindow() { return OpenWindow(); }

std::string CWebWindow::OpenWindow() {
  TRACE_SCOPE();
  auto* window = new CWebWindow(m_pRemoteProxy, m_identity.c_str());
  if (!window->Create(nullptr, 0, 0, kNewWindowWidth, kNewWindowHeight, true)) {
    delete window;
    return {};
  }
  const std::string id = window->ViewId();
  if (id.empty()) {
    LOG_ERROR("web window without a browser control, closed");
    DestroyWindow(window->CWindowWnd::GetHWND());
    return {};
  }
  CWebCollection::GetInstance()->AddWindow(id.c_str(), static_cast<IWebWindow*>(window));
  window->CenterWindow();
  window->ShowWindow(true, true);
  return id;
}

void CWebWindow::OnFinalMessage(HWND window) {
  WindowDefaultImpl::OnFinalMessage(window);
  // The id is read while the web view still exists, so the right collection entry is removed;
  // after the object deletes itself, nothing may touch it.
  CWebCollection::GetInstance()->RemoveWindow(ViewId().c_str());
  delete this;
}

void CWebWindow::OnBtnClose() {
  TRACE_SCOPE();
  LOG_INFO("ischeck=%s", "true");
  if (!m_pWebView) {
    VISTRA_ASSERT_LINE("m_pWebView");
    return;
  }
  // CloseCheck can veto the close, in which case both the control and the window stay open.
  if (!m_pWebView->CloseCheck()) return;
  m_pWebView->DestoryControl();
  Close();
}

void CWebWindow::OnShowPadding(bool show) {
  for (CControlUI* padding : m_padding) {
    if (padding) padding->SetVisible(show);
  }
}

void CWebWindow::RefreshTitle() {
  TRACE_SCOPE();
  if (!m_pWebView) {
    VISTRA_ASSERT_LINE("m_pWebView");
    return;
  }
  // Same bounded-buffer read as ViewId: 4096 wide characters, with the last one forced to NUL.
  std::vector<WCHAR> title(4096, u'\0');
  UINT capacity = static_cast<UINT>(title.size());
  m_pWebView->GetTitle(title.data(), &capacity);
  title.back() = u'\0';
  TLOGW(kTraceInfo, u"%s", title.data());
  SetWindowTextW(CWindowWnd::GetHWND(), title.data());
}

void CWebWindow::OnNewWindow(char* buffer, UINT* size) {
  TRACE_SCOPE();
  // A null size pointer skips opening a window altogether.
  if (!size) return;
  const std::string id = OpenWindow();
  // The new id, empty when opening failed, is copied into the caller's buffer through
  // CopyToCallerBuffer's size handling.
  CopyToCallerBuffer(id, buffer, size);
}

void CWebWindow::OnStateChange() {}

void CWebWindow::OnNavigateComplete() {}

void CWebWindow::OnNavigateError() {
  TRACE_SCOPE();
  const std::u16string path = ModuleDirectoryW() + Utf8ToUtf16(kNotFoundPage);
  TLOGW(kTraceDebug, u"%s", path.c_str());
  // m_errorPage allows a single fallback: once it is set, later errors, including a failure of the
  // error page itself, trigger no further navigation.
  if (m_errorPage || !m_pWebView) return;
  m_errorPage = true;
  m_pWebView->Navigate(path.c_str());
}

void CWebWindow::OnDocumentComplete() {
  TRACE_SCOPE();
  RefreshTitle();
  BringWindowToTop(CWindowWnd::GetHWND());
  // A hidden web view is made visible only after its document completes.
  if (m_pWebView && !m_pWebView->IsVisible()) m_pWebView->SetVisible(true);
}

bool CWebWindow::OnClosing() {
  OnBtnClose();
  return true;
}

void CWebWindow::OnRefresh() {
  if (m_pWebView) m_pWebView->Navigate(m_address.c_str());
}

void CWebWindow::OnCursorChanged(HCURSOR cursor) {
  // Changing the class cursor affects every window of this class, so later default cursor handling
  // keeps the new cursor; SetCursor applies it immediately.
  SetClassLongPtrW(CWindowWnd::GetHWND(), GCL_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
  SetCursor(cursor);
}

void CWebWindow::OnTooltip(const char*) {}

void CWebWindow::OnContextMenu(UINT) {}

void CWebWindow::OnPluginShutdown() {
  TRACE_SCOPE();
  if (m_pWebView) m_pWebView->DestoryControl();
  // On plugin shutdown the control is destroyed without CloseCheck, unlike in OnBtnClose.
  Close();
}

LRESULT CWebWindow::ResponseDefaultKeyEvent(WPARAM key) {
  // Escape goes through the same close check as the close button.
  if (key == VK_ESCAPE) OnBtnClose();
  return 0;
}

LRESULT CWebWindow::ResponseRefresh() {
  if (m_pWebView) m_pWebView->Refresh();
  return 0;
}

LRESULT CWebWindow::ResponseDevTools() {
  if (m_pWebView) m_pWebView->ShowDevTools(1);
  return 0;
}

LRESULT CWebWindow::OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  // The system uses the low four bits of wParam, so they are masked off before comparing.
  switch (static_cast<UINT>(wParam) & 0xFFF0u) {
    case SC_MINIMIZE:
      if (m_pWebView) m_pWebView->DisplayChange(false);
      break;
    case SC_RESTORE:
      OnShowPadding(true);
      if (m_pWebView) m_pWebView->DisplayChange(true);
      break;
    case SC_MAXIMIZE:
      OnShowPadding(false);
      break;
    default:
      break;
  }
  return WindowDefaultImpl::OnSysCommand(message, wParam, lParam, handled);
}

LRESULT CWebWindow::HitTest(POINT client) {
  RECT area{};
  GetClientRect(CWindowWnd::GetHWND(), &area);
  // Points inside a client hole report HTCLIENT, so they stay clickable even within the caption;
  // all other points get the base hit test.
  if (PtInRect(&area, client)) {
    for (const RECT& hole : m_clientHoles) {
      if (PtInRect(&hole, client)) return HTCLIENT;
    }
  }
  return WindowDefaultImpl::HitTest(client);
}
