/*
 * A host-owned DuiLib window that embeds one module web view and drives a single-page run. Open
 * calls Create, whose WM_CREATE runs Build. The layout builder calls back CreateControl, which
 * hands it the view's own control, and Build then initialises the view and attaches the
 * page-message handler. The view's events update the status label, the caption and m_title, while
 * Navigate clears the completion flag that OnDocumentComplete sets. RunHostView owns the sequence:
 * start the module, open the window, navigate, pump messages until that flag is set, report, then
 * tear everything down.
 */
#include "HostViewWindow.h"

#include <cstdio>
#include <vector>

#include "HostLoop.h"
#include "HostPageMessages.h"
#include "HostSteps.h"
#include "TextConvert.h"
#include "WebWindowRun.h"

using namespace DuiLib;

// Create delivers WM_CREATE before it returns, so the layout is already built when the window is
// centred and shown.
bool HostViewWindow::Open() {
  if (!Create(nullptr, u"Vistra host", WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME, WS_EX_APPWINDOW,
              80, 60, 900, 640)) {
    return false;
  }
  CenterWindow();
  ShowWindow(true, true);
  return true;
}

// The view's control goes before the window; the IsWindow test lets Shut run even when the window
// is already gone.
void HostViewWindow::Shut() {
  if (m_view) m_view->DestoryControl();
  if (IsWindow(GetHWND())) DestroyWindow(GetHWND());
}

// The paint manager needs the HWND before the builder uses it, and passing this as the callback is
// what routes the layout's control classes to CreateControl. The page-message handler is attached
// only when the view's Init succeeds.
void HostViewWindow::Build() {
  m_pm.Init(GetHWND());
  CDialogBuilder builder;
  CControlUI* root = builder.Create(u"host/HostWindow.xml", nullptr, this, &m_pm);
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  // The layout has initialised the view's control: the plugin made its browser.
  if (m_view && m_view->Init() && m_pageMessages) m_view->SetKrnHandler(m_pageMessages);
}

LRESULT HostViewWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      Build();
      return 0;
    // lParam is in screen coordinates, hence the conversion. Example: with a caption bottom of 40,
    // a press at client y 10 on the band returns HTCAPTION and the system drags the window; the
    // same press on the reload ButtonUI returns HTCLIENT, so the click reaches the button.
    case WM_NCHITTEST: {
      // The tool band drags the window; its button stays a button.
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(GetHWND(), &point);
      CControlUI* control = m_pm.FindControl(point);
      const bool onButton = control && std::u16string_view(control->GetClass()) == u"ButtonUI";
      return point.y < m_pm.GetCaptionRect().bottom && !onButton ? HTCAPTION : HTCLIENT;
    }
    case WM_ENTERSIZEMOVE:
      if (m_view) m_view->StartSnapshootMode();
      break;
    case WM_EXITSIZEMOVE:
      if (m_view) m_view->StopSnapshootMode();
      break;
    case WM_SHOWWINDOW:
      if (m_view) m_view->DisplayChange(wParam != 0);
      break;
    default:
      break;
  }
  // Cases that break fall through to the paint manager and then to default handling; WM_CREATE and
  // WM_NCHITTEST return early and reach neither.
  LRESULT result = 0;
  if (m_pm.MessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

// A null class name compares as empty. Both remote class names get the same control; with no view,
// every name yields nullptr.
CControlUI* HostViewWindow::CreateControl(LPCTSTR className) {
  const std::u16string_view name = className ? className : u"";
  if (m_view && (name == u"ZelRemoteActiveXControlUI" || name == u"ZelRemoteWebBrowserControlUI")) {
    return m_view->GetControl();
  }
  return nullptr;
}

// Only a click from the control named reload, and only while a view exists, sets the status and
// refreshes.
void HostViewWindow::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender &&
      std::u16string_view(msg.pSender->GetName().GetData()) == u"reload" && m_view) {
    SetStatus(u"Reloading…");
    m_view->Refresh();
  }
}

// m_url is what OnRefresh navigates to again. Clearing the flag makes a waiting DocumentComplete
// loop wait for this navigation, not an earlier one.
void HostViewWindow::Navigate(const std::u16string& url) {
  m_url = url;
  m_documentComplete = false;
  if (m_view) m_view->Navigate(url.c_str());
}

void HostViewWindow::SetStatus(const std::u16string& text) {
  if (CControlUI* status = m_pm.FindControl(u"status")) status->SetText(text.c_str());
}

void HostViewWindow::OnDocumentComplete() {
  // The buffer holds 1024 WCHARs and capacity is passed in and out. The last element is forced to
  // zero so the copy stops inside the buffer even if GetTitle fills it; without a view the title
  // is empty.
  std::vector<WCHAR> title(1024, u'\0');
  UINT capacity = static_cast<UINT>(title.size());
  if (m_view) m_view->GetTitle(title.data(), &capacity);
  title.back() = u'\0';
  m_title = title.data();
  SetStatus(u"Web view: " + m_title);
  SetWindowTextW(GetHWND(), m_title.c_str());
  std::printf("host: document complete: %s\n", Utf16ToUtf8(m_title).c_str());
  std::fflush(stdout);
  // Set last, so a caller that sees DocumentComplete true also finds m_title filled.
  m_documentComplete = true;
}

void HostViewWindow::OnNavigateError() { SetStatus(u"The page could not be loaded"); }

void HostViewWindow::OnRefresh() {
  // The host decides what refreshing means: the same address again.
  Navigate(m_url);
}

void HostViewWindow::OnCursorChanged(HCURSOR cursor) { SetCursor(cursor); }

void HostViewWindow::OnPluginShutdown() {
  SetStatus(u"The page's process has gone");
  if (m_view) m_view->DestoryControl();
}

// Only the first page is used. If Load or Create fails it returns at once; from InitAndStart on,
// StopAndUninit, Release and Unload run whatever happens.
int RunHostView(HostSteps& host, const WebWindowOptions& options) {
  const std::string url = WebWindowRun::PageUrl(options.pages.front());
  if (url.empty()) {
    std::fprintf(stderr, "vistra-host: no such page: %s\n", options.pages.front().c_str());
    return 1;
  }
  if (options.seconds > 0 && GetDisplayBackend() != DISPLAY_BACKEND_X11) {
    std::fprintf(stderr, "vistra-host: no display to show the window on (DISPLAY)\n");
    return 1;
  }
  if (!host.Load() || !host.Create()) return 1;
  bool ok = host.InitAndStart();
  IWebView* view = ok ? host.Module()->CreateWebView() : nullptr;
  if (view) {
    // The handler and the window live in this block; the view is destroyed after the window is
    // shut and before either of them goes.
    HostPageMessages pageMessages(host.Module()->GetPageMessenger());
    HostViewWindow window(view, &pageMessages);
    view->SetEventHandler(&window);
    ok = window.Open();
    // An empty view id after Open counts as the plugin not having started.
    char id[64] = {};
    UINT capacity = sizeof id;
    view->GetViewId(id, &capacity);
    if (ok && id[0] == 0) {
      std::fprintf(stderr, "vistra-host: the plugin did not start; no web view\n");
      ok = false;
    }
    if (ok) {
      window.Navigate(Utf8ToUtf16(url));
      // Waits at most 30000 ms for OnDocumentComplete to set the flag.
      ok = PumpMessagesUntil([&] { return window.DocumentComplete(); }, 30000);
      if (!ok) std::fprintf(stderr, "vistra-host: the page did not complete\n");
    }
    if (ok) {
      std::printf("title: %s\n", Utf16ToUtf8(window.Title()).c_str());
      if (!options.pngPath.empty()) {
        // Allows 400 ms of painting before the picture is taken; a failed save prints nothing
        // here.
        PumpMessagesFor(400);
        if (SaveWindowImage(window.GetHWND(), options.pngPath.c_str())) {
          std::printf("png: %s\n", options.pngPath.c_str());
        }
      }
      std::fflush(stdout);
      if (options.seconds > 0) PumpMessagesFor(static_cast<DWORD>(options.seconds) * 1000);
    }
    window.Shut();
    host.Module()->DestoryWebView(view);
  } else if (ok) {
    std::fprintf(stderr, "vistra-host: the module made no web view\n");
    ok = false;
  }
  host.StopAndUninit();
  host.Release();
  host.Unload();
  return ok ? 0 : 1;
}
