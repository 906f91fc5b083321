/*
 * Ties a Win32 window to a C++ object. Create registers the class, and a class that already exists
 * counts as success. It then passes this through CreateWindowExW. The static __WndProc binds the
 * object to the HWND at WM_NCCREATE through GWLP_USERDATA and sends each later message to the
 * virtual HandleMessage. At WM_NCDESTROY it undoes the binding and calls OnFinalMessage last.
 * ShowModal runs its own message loop while the owner is disabled; the other helpers act on the
 * bound handle.
 */
#include "WindowWnd.h"

#include <algorithm>

#include "Attributes.h"
#include "PaintManagerUI.h"
#include "UILog.h"

namespace DuiLib {

namespace {

// The GetLastError value when the class is already registered, which every Create after the first
// meets.
constexpr DWORD kErrorClassAlreadyExists = 1410;

}  // namespace

CWindowWnd::CWindowWnd() = default;
CWindowWnd::~CWindowWnd() = default;

HWND CWindowWnd::GetHWND() const { return m_hWnd; }
CWindowWnd::operator HWND() const { return m_hWnd; }

UINT CWindowWnd::GetClassStyle() const { return CS_DBLCLKS; }

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = GetClassStyle();
  windowClass.lpfnWndProc = &CWindowWnd::__WndProc;
  windowClass.hInstance = CPaintManagerUI::GetInstance();
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = GetWindowClassName();
  if (RegisterClassExW(&windowClass) != 0) return true;
  if (GetLastError() == kErrorClassAlreadyExists) return true;
  UILog(UILOG_ERROR, "window class %s cannot be registered (error %u)",
        Narrow(GetWindowClassName()).c_str(), GetLastError());
  return false;
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT rc,
                        HMENU menu) {
  return Create(parent, name, style, exStyle, rc.left, rc.top, rc.right - rc.left,
                rc.bottom - rc.top, menu);
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx,
                        int cy, HMENU menu) {
  if (!RegisterWindowClass()) return nullptr;
  // Passing this as the creation parameter is how __WndProc finds the object at WM_NCCREATE.
  HWND window = CreateWindowExW(exStyle, GetWindowClassName(), name, style, x, y, cx, cy, parent,
                                menu, CPaintManagerUI::GetInstance(), this);
  if (!window) {
    UILog(UILOG_ERROR, "window of class %s cannot be created (error %u)",
          Narrow(GetWindowClassName()).c_str(), GetLastError());
  }
  return window;
}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  // Only WM_NCCREATE carries the creation parameter. Messages that arrive before it find no stored
  // object and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    self = create ? static_cast<CWindowWnd*>(create->lpCreateParams) : nullptr;
    if (self) {
      self->m_hWnd = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  } else {
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The old procedure runs first. Then the link is cleared so that no later message reaches the
    // object. OnFinalMessage comes last, and after it the object is not touched again.
    if (message == WM_NCDESTROY && self) {
      const LRESULT result = CallWindowProcW(self->m_OldWndProc, window, message, wParam, lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(window);
      return result;
    }
  }
  if (self) return self->HandleMessage(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages a subclass leaves unhandled go to m_OldWndProc through CallWindowProcW.
  return CallWindowProcW(m_OldWndProc, m_hWnd, message, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (!IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Blocks until the window is destroyed, with the owner (or else the parent) disabled. The result
// is the wParam of the last WM_CLOSE posted to the window, as Close posts it, or 0 if there was
// none.
UINT CWindowWnd::ShowModal() {
  if (!IsWindow(m_hWnd)) return 0;
  const HWND window = m_hWnd;
  HWND owner = GetWindow(window, GW_OWNER);
  if (!owner) owner = GetParent(window);
  ::ShowWindow(window, SW_SHOWNORMAL);
  if (owner) EnableWindow(owner, FALSE);
  UINT result = 0;
  MSG message{};
  bool quit = false;
  while (IsWindow(window)) {
    // GetMessageW returns 0 on WM_QUIT. The quit is posted again after the loop so that the outer
    // loop ends too.
    if (!GetMessageW(&message, nullptr, 0, 0)) {
      quit = true;
      break;
    }
    // The owner is enabled again before the close is dispatched, so it is already enabled when
    // this window goes away.
    if (message.message == WM_CLOSE && message.hwnd == window) {
      result = static_cast<UINT>(message.wParam);
      if (owner) {
        EnableWindow(owner, TRUE);
        ::SetFocus(owner);
      }
    }
    // A message taken by the paint manager's TranslateMessage is not dispatched again.
    if (!CPaintManagerUI::TranslateMessage(&message)) {
      ::TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (owner) {
    EnableWindow(owner, TRUE);
    ::SetFocus(owner);
  }
  if (quit) PostQuitMessage(static_cast<int>(message.wParam));
  return result;
}

void CWindowWnd::Close(UINT result) {
  if (IsWindow(m_hWnd)) PostMessageW(m_hWnd, WM_CLOSE, result, 0);
}

// Centers on the owner when it is visible and not minimized, otherwise on the nearest monitor's
// work area, then clamps into that work area. Example: work area 0..1920, window 400 wide, owner
// 1700..2100: x = 1900 - 200 = 1700, clamped to 1920 - 400 = 1520.
void CWindowWnd::CenterWindow() {
  if (!IsWindow(m_hWnd)) return;
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT area = monitor.rcWork;
  RECT center = area;
  HWND owner = GetWindow(m_hWnd, GW_OWNER);
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &center);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  int x = (center.left + center.right) / 2 - width / 2;
  int y = (center.top + center.bottom) / 2 - height / 2;
  // The max is applied last, so a window larger than the work area lines up with its left or top
  // edge.
  x = std::max<int>(area.left, std::min<int>(x, area.right - width));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
  SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(m_hWnd, message, wParam, lParam);
}

// A negative cx or cy keeps the current client extent. The values go to SetWindowPos, which sizes
// the whole window rectangle.
void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT client{};
  if (!GetClientRect(m_hWnd, &client)) return;
  if (cx < 0) cx = client.right - client.left;
  if (cy < 0) cy = client.bottom - client.top;
  SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace DuiLib
