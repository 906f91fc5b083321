// The default window procedure.
#include <algorithm>
#include <cstring>

#include "DisplayConnection.h"
#include "LastError.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

// Stores the new caption under the state lock, then tells the display only for top-level windows.
// The display call is made after the lock is released.
LRESULT SetText(const std::shared_ptr<WindowRecord>& record, LPARAM lParam) {
  const auto* text = reinterpret_cast<LPCWSTR>(lParam);
  {
    StateLock lock(StateMutex());
    // A null text pointer clears the caption instead of failing.
    record->text = text ? text : u"";
  }
  if (record->isTopLevel()) {
    if (DisplayConnection* display = DisplayOf(record)) display->SyncTitle(*record);
  }
  return TRUE;
}

// Copies at most capacity - 1 characters plus a terminator and returns the count copied. For
// example, text "Hello" with capacity 4 writes "Hel" and returns 3. A null buffer or zero capacity
// writes nothing.
LRESULT GetText(const std::shared_ptr<WindowRecord>& record, WPARAM capacity, LPARAM lParam) {
  auto* buffer = reinterpret_cast<LPWSTR>(lParam);
  if (!buffer || capacity == 0) return 0;
  StateLock lock(StateMutex());
  const size_t count = std::min<size_t>(record->text.size(), capacity - 1);
  std::memcpy(buffer, record->text.data(), count * sizeof(WCHAR));
  buffer[count] = 0;
  return static_cast<LRESULT>(count);
}

// Maps each border hit code to the resize arrow for that edge or corner. Any other code gives
// null, so the caller falls through to its own handling.
LPCWSTR SizingCursor(int hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT:
      return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM:
      return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return IDC_SIZENESW;
    default:
      return nullptr;
  }
}

LRESULT DefaultSetCursor(const std::shared_ptr<WindowRecord>& record, LPARAM lParam) {
  // The hit-test code is the low word of lParam, read as signed so that negative codes keep their
  // sign.
  const int hit = static_cast<SHORT>(lParam & 0xFFFF);
  if (LPCWSTR sizing = SizingCursor(hit)) {
    SetCursor(LoadCursorW(nullptr, sizing));
    return TRUE;
  }
  // In the client area the class cursor is used. Without one, FALSE is returned and the cursor is
  // left unchanged.
  if (hit == HTCLIENT) {
    HCURSOR cursor = nullptr;
    {
      StateLock lock(StateMutex());
      if (record->windowClass) cursor = record->windowClass->cursor;
    }
    if (cursor) {
      SetCursor(cursor);
      return TRUE;
    }
    return FALSE;
  }
  // Other non-client areas show the arrow but still return FALSE.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  return FALSE;
}

// Clamps a proposed size to the tracking limits, only for resizable top-level windows that are not
// maximized. Moves (SWP_NOSIZE) pass untouched. The limits start from the defaults, and the window
// procedure may adjust them through WM_GETMINMAXINFO.
void ClampToTrackSize(const std::shared_ptr<WindowRecord>& record, WINDOWPOS* position) {
  if (!position || (position->flags & SWP_NOSIZE)) return;
  bool resizable = false;
  bool maximized = false;
  {
    StateLock lock(StateMutex());
    resizable = record->isTopLevel() && (record->style & (WS_THICKFRAME | WS_CAPTION)) != 0;
    maximized = record->state == ShowState::Maximized;
  }
  if (!resizable || maximized) return;
  MINMAXINFO info = DefaultMinMaxInfo();
  CallWindow(record, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The upper bound is max(min, max), so std::clamp always gets lo <= hi. When the maximum is
  // smaller, the minimum wins: min 200, max 150 and cx 100 give 200.
  position->cx = std::clamp<int>(position->cx, info.ptMinTrackSize.x,
                                 std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
  position->cy = std::clamp<int>(position->cy, info.ptMinTrackSize.y,
                                 std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
}

// After a position change, reports the stored rect as WM_MOVE and WM_SIZE, skipping whichever part
// the flags mark unchanged.
void SendMoveAndSize(const std::shared_ptr<WindowRecord>& record, const WINDOWPOS* position) {
  if (!position) return;
  if (!(position->flags & SWP_NOMOVE)) {
    POINT origin;
    {
      StateLock lock(StateMutex());
      origin = POINT{record->rect.left, record->rect.top};
    }
    CallWindow(record, WM_MOVE, 0, MakePointParam(origin.x, origin.y));
  }
  if (!(position->flags & SWP_NOSIZE)) {
    WPARAM kind = SIZE_RESTORED;
    int width = 0;
    int height = 0;
    {
      StateLock lock(StateMutex());
      if (record->state == ShowState::Maximized) kind = SIZE_MAXIMIZED;
      if (record->state == ShowState::Minimized) kind = SIZE_MINIMIZED;
      // A minimized window reports SIZE_MINIMIZED with 0 x 0. Otherwise the size kind follows the
      // show state.
      width = kind == SIZE_MINIMIZED ? 0 : record->width();
      height = kind == SIZE_MINIMIZED ? 0 : record->height();
    }
    CallWindow(record, WM_SIZE, kind, MakePointParam(width, height));
  }
}

LRESULT SystemCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  // The low four bits of a system command carry extra data, such as the sizing edge, so they are
  // masked off before the switch. The full wParam still goes to RunSizeMoveLoop.
  const UINT command = static_cast<UINT>(wParam) & 0xFFF0u;
  switch (command) {
    case SC_MINIMIZE:
      ShowWindow(window, SW_MINIMIZE);
      return 0;
    case SC_MAXIMIZE:
      ShowWindow(window, SW_MAXIMIZE);
      return 0;
    case SC_RESTORE:
      ShowWindow(window, SW_RESTORE);
      return 0;
    case SC_CLOSE:
      SendMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case SC_MOVE:
    case SC_SIZE:
      // A maximized window is neither moved nor sized.
      if (!IsZoomed(window)) {
        RunSizeMoveLoop(window, static_cast<UINT>(wParam), PointFromParam(lParam));
      }
      return 0;
    default:
      return 0;
  }
}

// A caption press starts a move. Border codes HTLEFT..HTBOTTOMRIGHT map in order onto the WMSZ_
// edges: HTTOPLEFT (13) gives 13 - 10 + 1 = 4, which is WMSZ_TOPLEFT. Other areas return 0.
LRESULT NonClientButtonDown(HWND window, WPARAM hit, LPARAM lParam) {
  const int code = static_cast<int>(hit);
  if (code == HTCAPTION) {
    return SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
  }
  if (code >= HTLEFT && code <= HTBOTTOMRIGHT) {
    return SendMessageW(window, WM_SYSCOMMAND,
                        SC_SIZE | static_cast<UINT>(code - HTLEFT + WMSZ_LEFT), lParam);
  }
  return 0;
}

}  // namespace

}  // namespace platform_internal

using namespace platform_internal;

// Handles a fixed set of messages and returns 0 for every other one.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // Creation continues with TRUE even when the record is not found or there is no name.
      if (auto record = FindWindow(window)) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (create && create->lpszName) SetText(record, reinterpret_cast<LPARAM>(create->lpszName));
      }
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_NCHITTEST:
      // The whole window counts as client area, so default non-client sizing never starts from hit
      // testing here.
      return HTCLIENT;
    case WM_SETTEXT:
      if (auto record = FindWindow(window)) return SetText(record, lParam);
      return FALSE;
    case WM_GETTEXT:
      if (auto record = FindWindow(window)) return GetText(record, wParam, lParam);
      return 0;
    case WM_GETTEXTLENGTH:
      if (auto record = FindWindow(window)) {
        StateLock lock(StateMutex());
        return static_cast<LRESULT>(record->text.size());
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (BeginPaint(window, &paint)) EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_WINDOWPOSCHANGING:
      if (auto record = FindWindow(window)) {
        ClampToTrackSize(record, reinterpret_cast<WINDOWPOS*>(lParam));
      }
      return 0;
    case WM_WINDOWPOSCHANGED:
      if (auto record = FindWindow(window)) {
        SendMoveAndSize(record, reinterpret_cast<const WINDOWPOS*>(lParam));
      }
      return 0;
    case WM_SETCURSOR:
      if (auto record = FindWindow(window)) return DefaultSetCursor(record, lParam);
      return FALSE;
    case WM_ACTIVATE:
      // The low word of wParam is the activation state. An activated window takes focus unless it
      // is minimized.
      if ((wParam & 0xFFFF) != WA_INACTIVE && !IsIconic(window)) SetFocus(window);
      return 0;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_NCLBUTTONDOWN:
      return NonClientButtonDown(window, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
      if (static_cast<int>(wParam) == HTCAPTION) {
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        // A caption double-click toggles maximize only for windows with a maximize box or a sizing
        // frame.
        if (style & WS_MAXIMIZEBOX || style & WS_THICKFRAME) {
          SendMessageW(window, WM_SYSCOMMAND, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        }
      }
      return 0;
    case WM_SYSCOMMAND:
      return SystemCommand(window, wParam, lParam);
    case WM_SYSKEYDOWN:
      // The high bit of GetKeyState means Alt is held, so only Alt+F4 becomes SC_CLOSE.
      if (wParam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)) {
        SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (auto record = FindWindow(window)) {
        HWND parent = nullptr;
        {
          StateLock lock(StateMutex());
          // Wheel input bubbles from a child to its parent. Windows of any other kind drop it and
          // return 0.
          if (record->kind == WindowKind::Child) parent = record->parent;
        }
        if (parent) return SendMessageW(parent, message, wParam, lParam);
      }
      return 0;
    default:
      return 0;
  }
}
