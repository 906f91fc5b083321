/*
 * Provides the shared behaviour of borderless DuiLib windows. Creation stores the delete mode, and
 * WM_CREATE then sets up the paint manager and builds the skin. HandleMessage sends each message
 * through four stages in turn: a fixed handler for known messages, HandleCustomMessage for private
 * messages, the paint manager, and finally CWindowWnd. The window draws no non-client area, so
 * HitTest decides from the skin's size box and caption where dragging and sizing happen. ShowModal
 * runs its own message loop and disables the owner until this window is gone.
 */
#include "win_impl_base.h"

#include "DuiExComboWnd.h"
#include "DuiExTooltipWnd.h"
#include "EditContextMenu.h"
#include "Tracer.h"

using namespace DuiLib;

namespace {

// A caption whose bottom is not below its top counts as absent, so HitTest reports the whole
// client area as HTCLIENT.
bool IsEmptyCaption(const RECT& caption) { return caption.bottom <= caption.top; }

}  // namespace

WindowDefaultImpl::WindowDefaultImpl() = default;

WindowDefaultImpl::~WindowDefaultImpl() = default;

LPCTSTR WindowDefaultImpl::GetWindowClassName() const { return u"VistraWindow"; }

LPCTSTR WindowDefaultImpl::GetSkinFile() { return u""; }

void WindowDefaultImpl::Init() {}

HWND WindowDefaultImpl::Create(HWND parent, bool delayedDelete) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  // Set before creation, because WM_CREATE calls BuildWindow during CWindowWnd::Create, and
  // BuildWindow passes this flag to AttachDialog.
  m_bDelayedDelete = delayedDelete;
  return CWindowWnd::Create(parent, kWindowName, kStyle, kExStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT);
}

HWND WindowDefaultImpl::Create(HWND parent, int x, int y, int cx, int cy, bool delayedDelete) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  m_bDelayedDelete = delayedDelete;
  return CWindowWnd::Create(parent, kWindowName, kStyle, kExStyle, x, y, cx, cy);
}

HWND WindowDefaultImpl::CreatePopup(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x,
                                    int y, int cx, int cy) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  // Popups always use delayed delete, whatever their caller wants.
  m_bDelayedDelete = true;
  HWND window = CWindowWnd::Create(parent, name, style, exStyle, x, y, cx, cy);
  TLOGW(kTraceDebug, u"WindowId = %u,Name = %s, X:[%d],Y:[%d],CX:[%d],CY[%d]",
        static_cast<unsigned>(HandleToValue(window)), name ? name : u"", x, y, cx, cy);
  return window;
}

void WindowDefaultImpl::ShowWindow(bool show, bool takeFocus) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  CWindowWnd::ShowWindow(show, takeFocus);
}

bool WindowDefaultImpl::ShowModal() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  const HWND window = GetHWND();
  LOG_DEBUG("this[%08x]", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
  // Looks for the owner first and the parent second, which is the reverse of GetOwnerWindow's
  // order.
  HWND owner = ::GetWindow(window, GW_OWNER);
  if (!owner) owner = ::GetParent(window);
  ::ShowWindow(window, SW_SHOWNORMAL);
  // The owner stays disabled while the loop runs, so input only reaches this window.
  if (owner) EnableWindow(owner, FALSE);
  MSG message{};
  bool quit = false;
  while (IsWindow(window)) {
    // GetMessageW returns zero on WM_QUIT. The loop stops, and the quit is posted again below so
    // that the outer loop also ends.
    if (!GetMessageW(&message, nullptr, 0, 0)) {
      quit = true;
      break;
    }
    // The owner is re-enabled as soon as this window is asked to close, which is before the window
    // is destroyed. The system can then hand activation back to the owner rather than to another
    // application.
    if (message.message == WM_CLOSE && message.hwnd == window && owner) {
      EnableWindow(owner, TRUE);
      ::SetFocus(owner);
    }
    // Messages the paint manager translates are not translated or dispatched again.
    if (!CPaintManagerUI::TranslateMessage(&message)) {
      ::TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (quit) {
    // Reposts the WM_QUIT exit code that was taken from the queue. In this case the owner is left
    // disabled.
    PostQuitMessage(static_cast<int>(message.wParam));
  } else if (owner) {
    EnableWindow(owner, TRUE);
    ::SetFocus(owner);
  }
  // Returns true whether the loop ended by destruction or by WM_QUIT.
  return true;
}

HWND WindowDefaultImpl::GetOwnerWindow() const {
  HWND parent = ::GetParent(GetHWND());
  return parent ? parent : ::GetWindow(GetHWND(), GW_OWNER);
}

void WindowDefaultImpl::Notify(TNotifyUI&) {}

DuiLib::CControlUI* WindowDefaultImpl::CreateControl(LPCTSTR) { return nullptr; }

void WindowDefaultImpl::OnFinalMessage(HWND) {
  // Undoes the registrations made in OnCreate and BuildWindow, then releases the controls of the
  // skin tree.
  m_pm.RemovePreMessageFilter(this);
  m_pm.RemoveNotifier(this);
  m_pm.ReapObjects(m_pm.GetRoot());
}

LRESULT WindowDefaultImpl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = true;
  LRESULT result = 0;
  switch (message) {
    case WM_CREATE:
      result = OnCreate(message, wParam, lParam, handled);
      break;
    case WM_DESTROY:
      // Handed on so that the paint manager and the default procedure still see the destruction.
      handled = false;
      break;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_HOTKEY:
      // Answering WM_NCCALCSIZE with 0 turns the whole window into client area. WM_NCPAINT and
      // WM_HOTKEY are swallowed without reaching the paint manager.
      return 0;  // no non-client area is drawn
    case WM_NCACTIVATE:
      result = OnNcActivate(message, wParam, lParam, handled);
      break;
    case WM_GETMINMAXINFO:
      result = OnGetMinMaxInfo(message, wParam, lParam, handled);
      break;
    case WM_SIZE:
      result = OnSize(message, wParam, lParam, handled);
      break;
    case WM_LBUTTONDOWN:
      ::SetCapture(GetHWND());
      handled = false;
      break;
    case WM_LBUTTONUP:
      ::ReleaseCapture();
      handled = false;
      break;
    case WM_SYSCOMMAND:
      result = OnSysCommand(message, wParam, lParam, handled);
      break;
    case WM_SIZING:
      result = OnSizing(message, wParam, lParam, handled);
      break;
    case WM_NCLBUTTONDBLCLK:
      result = OnNcLButtonDblClk(message, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      result = OnClose(message, wParam, lParam, handled);
      break;
    case WM_SETFOCUS:
      result = OnSetFocus(message, wParam, lParam, handled);
      break;
    case WM_KILLFOCUS:
      result = OnKillFocus(message, wParam, lParam, handled);
      break;
    case WM_KEYDOWN:
      result = OnKeyDown(message, wParam, lParam, handled);
      break;
    case WM_MOUSEMOVE:
      result = OnMouseMove(message, wParam, lParam, handled);
      break;
    case WM_LBUTTONDBLCLK:
      result = OnLButtonDblClk(message, wParam, lParam, handled);
      break;
    case WM_WINDOWPOSCHANGED:
      result = OnWindowPosChanged(message, wParam, lParam, handled);
      break;
    case WM_NCHITTEST:
      result = OnNcHitTest(message, wParam, lParam, handled);
      break;
    case WM_WINDOWPOSCHANGING:
      result = OnWindowPosChanging(message, wParam, lParam, handled);
      break;
    case WM_ENTERSIZEMOVE:
      result = OnEnterSizeMove(message, wParam, lParam, handled);
      break;
    case WM_EXITSIZEMOVE:
      result = OnExitSizeMove(message, wParam, lParam, handled);
      break;
    case WM_IME_COMPOSITION:
      result = OnIMEComposition(message, wParam, lParam, handled);
      break;
    default:
      handled = false;
      break;
  }
  // Order of handling: the handler's result, then private messages, then the paint manager, then
  // CWindowWnd. The first stage that marks a message as handled stops the chain.
  if (handled) return result;
  result = HandleCustomMessage(message, wParam, lParam, handled);
  if (handled) return result;
  if (m_pm.MessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

LRESULT WindowDefaultImpl::OnCreate(UINT, WPARAM, LPARAM, bool&) {
  m_pm.Init(GetHWND());
  m_pm.AddPreMessageFilter(this);
  m_dragHelper.SetManager(&m_pm);
  // Seeds the last position with the window's current top-left corner. Its size is only filled in
  // later, by OnWindowPosChanging.
  m_lastPosition.hwnd = GetHWND();
  RECT rect{};
  if (IsWindow(GetHWND()) && GetWindowRect(GetHWND(), &rect)) {
    m_lastPosition.x = rect.left;
    m_lastPosition.y = rect.top;
  }
  LOG_DEBUG("oldPos-pos[%d,%d],size[%d,%d],hwnd[%08x]", m_lastPosition.x, m_lastPosition.y,
            m_lastPosition.cx, m_lastPosition.cy,
            static_cast<unsigned>(HandleToValue(m_lastPosition.hwnd)));
  BuildWindow();
  return 0;
}

void WindowDefaultImpl::BuildWindow() {
  // Builds from markup that was already loaded into the builder if there is any; otherwise it
  // loads the skin file named by GetSkinFile.
  CControlUI* root = m_builder.GetMarkup()->IsValid()
                         ? m_builder.Create(this, &m_pm)
                         : m_builder.Create(GetSkinFile(), nullptr, this, &m_pm);
  TLOGW(kTraceDebug, u"this[%08x],window[%08x],skin[%s]",
        static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)),
        static_cast<unsigned>(HandleToValue(GetHWND())), GetSkinFile());
  // Must run after the skin is built, because the anchor, the offset and the client size all come
  // from it.
  PlaceByAnchor();
  // Icons: the platform's windows have none; the skin's choice is kept by
  // the paint manager.
  if (LPCTSTR title = m_pm.GetWindowTitle(); title && *title) SetWindowTextW(GetHWND(), title);
  DWORD exStyle = static_cast<DWORD>(GetWindowLongW(GetHWND(), GWL_EXSTYLE));
  // The two styles are kept mutually exclusive. A tool window gets no taskbar button, and any
  // other window is forced to have one.
  if (m_pm.IsToolWindow()) {
    exStyle = (exStyle & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
  } else {
    exStyle = (exStyle & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW;
  }
  LOG_INFO("ToolWindow[%d],ExtStyle[%08x]", m_pm.IsToolWindow() ? 1 : 0,
           static_cast<unsigned>(exStyle));
  SetWindowLongW(GetHWND(), GWL_EXSTYLE, static_cast<LONG>(exStyle));
  // Attaches the root only after the styles are set. Notifications are registered next, and Init
  // runs last, when the tree is in place.
  m_pm.AttachDialog(root, m_bDelayedDelete);
  m_pm.AddNotifier(this);
  Init();
}

void WindowDefaultImpl::PlaceByAnchor() {
  const POINT relative = m_pm.GetRelativePos();
  const int anchor = m_pm.GetWindowAnchor();
  // Anchor 1 places the window from the reference's top-left corner and anchor 2 from its
  // bottom-right corner. Any other value leaves the window where it was created.
  if (anchor != 1 && anchor != 2) return;
  RECT reference{};
  HWND owner = GetOwnerWindow();
  if (!owner || !GetWindowRect(owner, &reference)) {
    // With no owner, or when the owner's rectangle cannot be read, the work area of the primary
    // monitor is used as the reference.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &reference, 0);
  }
  RECT client{};
  GetClientRect(GetHWND(), &client);
  int x = reference.left + relative.x;
  int y = reference.top + relative.y;
  if (anchor == 2) {
    // The client rectangle starts at 0, so right and bottom give its width and height. Example:
    // owner {100,100,900,700}, client 300×200, offset (10,10), anchor 2 gives x=900−300−10=590 and
    // y=700−200−10=490.
    x = reference.right - client.right - relative.x;
    y = reference.bottom - client.bottom - relative.y;
  }
  SetWindowPos(GetHWND(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT WindowDefaultImpl::OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (IsIconic(GetHWND())) {
    handled = false;
    return 0;
  }
  // Returns TRUE when deactivating and FALSE when activating, and no default non-client painting
  // happens. A minimised window goes to default processing instead.
  return wParam == 0 ? TRUE : FALSE;
}

LRESULT WindowDefaultImpl::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, bool& handled) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(GetHWND(), MONITOR_DEFAULTTONEAREST), &monitor);
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  info->ptMaxPosition = POINT{0, 0};
  // Maximising fills the work area of the nearest monitor, measured from that monitor's corner, so
  // the borderless window leaves the taskbar visible.
  info->ptMaxSize =
      POINT{monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top};
  handled = false;
  return 0;
}

LRESULT WindowDefaultImpl::OnSize(UINT, WPARAM, LPARAM, bool& handled) {
  const SIZE corner = m_pm.GetRoundCorner();
  if (!IsIconic(GetHWND()) && (corner.cx != 0 || corner.cy != 0)) {
    RECT rect{};
    GetWindowRect(GetHWND(), &rect);
    // Moves the rectangle to the origin because the window region uses window coordinates. The +1
    // below is needed because CreateRoundRectRgn leaves out the right and bottom edges.
    OffsetRect(&rect, -rect.left, -rect.top);
    HRGN region = CreateRoundRectRgn(rect.left, rect.top, rect.right + 1, rect.bottom + 1,
                                     corner.cx, corner.cy);
    // SetWindowRgn takes ownership of the region. Nothing happens when minimised or when the
    // corner is 0×0.
    SetWindowRgn(GetHWND(), region, TRUE);
  }
  handled = false;
  return 0;
}

LRESULT WindowDefaultImpl::OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, bool&) {
  // Leaves the handled flag true, so system commands skip the paint manager and go straight to
  // CWindowWnd.
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

LRESULT WindowDefaultImpl::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool&) {
  // The lParam carries screen coordinates, which HitTest needs as client coordinates.
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(GetHWND(), &point);
  return HitTest(point);
}

bool WindowDefaultImpl::InCaption(POINT client) const {
  RECT caption = const_cast<CPaintManagerUI&>(m_pm).GetCaptionRect();
  RECT area{};
  GetClientRect(GetHWND(), &area);
  // caption.right is a distance from the right edge. Example: caption {0,0,150,32} in a window 800
  // wide matches x in [0,650) and y in [0,32).
  return client.x >= caption.left && client.x < area.right - caption.right &&
         client.y >= caption.top && client.y < caption.bottom;
}

LRESULT WindowDefaultImpl::HitTest(POINT client) {
  RECT area{};
  GetClientRect(GetHWND(), &area);
  // A maximised window has no sizing border. Example: size box 4 on every side in an 800×600
  // window: (2,2) gives HTTOPLEFT and (400,598) gives HTBOTTOM.
  if (!IsZoomed(GetHWND())) {
    const RECT box = m_pm.GetSizeBox();
    const bool left = client.x < box.left;
    const bool right = client.x >= area.right - box.right;
    if (client.y < box.top) {
      if (left) return HTTOPLEFT;
      if (right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (client.y >= area.bottom - box.bottom) {
      if (left) return HTBOTTOMLEFT;
      if (right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  if (IsEmptyCaption(m_pm.GetCaptionRect()) || !PtInRect(&area, client) || !InCaption(client)) {
    return HTCLIENT;
  }
  CControlUI* control = m_pm.FindControl(client);
  if (!control) return HTCLIENT;
  // Controls that set their own cursor, and buttons, stay clickable inside the caption. Any other
  // control there makes the point drag the window.
  if ((control->GetControlFlags() & UIFLAG_SETCURSOR) != 0) return HTCLIENT;
  if (std::u16string_view(control->GetClass()) == u"ButtonUI") return HTCLIENT;
  return HTCAPTION;
}

LRESULT WindowDefaultImpl::OnWindowPosChanging(UINT, WPARAM, LPARAM lParam, bool&) {
  const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
  if (!position) return 0;
  LOG_DEBUG("this[%08x],Flag:%08x,Pos:(%d,%d),Size:(%d,%d),After:%08x",
            static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)), position->flags, position->x,
            position->y, position->cx, position->cy,
            static_cast<unsigned>(HandleToValue(position->hwndInsertAfter)));
  const UINT ignored = SWP_NOMOVE | SWP_SHOWWINDOW | SWP_HIDEWINDOW;
  // Records only changes to this window that carry a move and are not show or hide requests. The
  // stored position is left for these flags.
  if ((position->flags & ignored) == 0 && position->hwnd == GetHWND()) {
    m_lastPosition = *position;
    LOG_DEBUG("oldPos-pos[%d,%d],size[%d,%d],hwnd[%08x]", m_lastPosition.x, m_lastPosition.y,
              m_lastPosition.cx, m_lastPosition.cy,
              static_cast<unsigned>(HandleToValue(m_lastPosition.hwnd)));
  }
  return 0;
}

LRESULT WindowDefaultImpl::OnIMEComposition(UINT, WPARAM, LPARAM, bool& handled) {
  // Left unhandled so that default IME processing still composes. This handler only moves the
  // composition window to the caret.
  handled = false;
  HIMC context = ImmGetContext(GetHWND());
  if (!context) return 0;
  POINT caret{};
  GetCaretPos(&caret);
  COMPOSITIONFORM form{};
  form.dwStyle = CFS_POINT;
  form.ptCurrentPos = caret;
  ImmSetCompositionWindow(context, &form);
  LOG_DEBUG("[%d,%d]", static_cast<int>(caret.x), static_cast<int>(caret.y));
  ImmReleaseContext(GetHWND(), context);
  return 0;
}

LRESULT WindowDefaultImpl::OnEnterSizeMove(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowDefaultImpl::OnExitSizeMove(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

// Defines a handler that does nothing and leaves the message to the later stages of HandleMessage.
#define VISTRA_DEFAULT_HANDLER(name)                                     \
  LRESULT WindowDefaultImpl::name(UINT, WPARAM, LPARAM, bool& handled) { \
    handled = false;                                                     \
    return 0;                                                            \
  }
VISTRA_DEFAULT_HANDLER(OnSizing)
VISTRA_DEFAULT_HANDLER(OnNcLButtonDblClk)
VISTRA_DEFAULT_HANDLER(OnClose)
VISTRA_DEFAULT_HANDLER(OnSetFocus)
VISTRA_DEFAULT_HANDLER(OnKillFocus)
VISTRA_DEFAULT_HANDLER(OnKeyDown)
VISTRA_DEFAULT_HANDLER(OnMouseMove)
VISTRA_DEFAULT_HANDLER(OnLButtonDblClk)
VISTRA_DEFAULT_HANDLER(OnWindowPosChanged)
#undef VISTRA_DEFAULT_HANDLER

LRESULT WindowDefaultImpl::HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                               bool& handled) {
  // A message is unhandled unless a case below sets the flag, so other messages, and failed
  // requests, continue to the paint manager.
  handled = false;
  switch (message) {
    case kRunOnWindowMessage:
      // The task is run but not deleted, so it stays owned by the sender. The message counts as
      // handled even when the task is null or empty.
      if (auto* task = reinterpret_cast<WindowTask*>(wParam); task && *task) (*task)();
      handled = true;
      return 0;
    case kCreateTooltipMessage: {
      auto* tooltip = new CTooltipWnd();
      HWND window = tooltip->CreateFor(GetHWND());
      // The new window's handle is written through lParam when lParam is non-null, and it is also
      // returned.
      if (auto* out = reinterpret_cast<HWND*>(lParam)) *out = window;
      handled = true;
      return reinterpret_cast<LRESULT>(window);
    }
    case kCreateComboDropMessage: {
      auto* owner = reinterpret_cast<CComboCtrl*>(wParam);
      // With no combo control, the request stays unhandled and returns 0.
      if (!owner) return 0;
      auto* drop = new CComboDropWnd(owner);
      HWND window =
          drop->CreatePopup(GetHWND(), u"ComboDrop", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
      if (auto* out = reinterpret_cast<HWND*>(lParam)) *out = window;
      handled = true;
      return reinterpret_cast<LRESULT>(window);
    }
    case kEditContextMenuMessage: {
      auto* edit = reinterpret_cast<CEditUI*>(wParam);
      if (!edit) return 0;
      auto* menu = new CEditContextMenu(&m_pm, edit, static_cast<UINT>(lParam));
      // If the menu window cannot be created, the message stays unhandled and the result is 0.
      if (!menu->Create(GetHWND(), true)) return 0;
      menu->ShowWindow();
      handled = true;
      return 1;
    }
    default:
      return 0;
  }
}

LRESULT WindowDefaultImpl::MessageHandler(UINT message, WPARAM wParam, LPARAM, bool& handled) {
  // Runs as the paint manager's pre-filter. Only key presses are looked at.
  if (message != WM_KEYDOWN) return 0;
  LRESULT result = 0;
  switch (wParam) {
    case VK_RETURN:
    case VK_ESCAPE:
      result = ResponseDefaultKeyEvent(wParam);
      break;
    case VK_F5:
      result = ResponseRefresh();
      break;
    case VK_F12:
      result = ResponseDevTools();
      break;
    default:
      return 0;
  }
  // A key is consumed only when its hook returns non-zero. The base hooks all return 0, so Escape
  // closes the window and the key still travels on.
  if (result != 0) handled = true;
  return result;
}

LRESULT WindowDefaultImpl::ResponseDefaultKeyEvent(WPARAM key) {
  if (key == VK_ESCAPE) Close();
  return 0;
}

LRESULT WindowDefaultImpl::ResponseRefresh() { return 0; }

LRESULT WindowDefaultImpl::ResponseDevTools() { return 0; }
