// Keyboard and mouse input: focus, activation, capture, cursors, key
// state, the caret and the input method.
//
// Input read from the display (X11) is posted to the owner thread's queue as
// window messages, with MSG::pt in screen coordinates and MSGF_INPUT in
// MSG::lPrivate: mouse messages go to the capture window, else to the window
// under the pointer (WM_NCHITTEST decides between WM_LBUTTONDOWN and
// WM_NCLBUTTONDOWN, and WM_SETCURSOR is sent on every move); keys go to the
// focus window as WM_KEYDOWN / WM_KEYUP with virtual-key codes, followed by
// WM_CHAR in UTF-16 for text. Headless, tests post or send the same messages.
//
// Differences from Windows:
// - Focus, activation and capture are kept per process, not per thread, so
//   AttachThreadInput has nothing to join and only reports success.
// - The foreground window is this process's active window (X11: while one
//   of its windows has the display's input focus).
// - Keyboard focus and embedded windows of other processes: clicking the
//   host's own area gives the host's top-level window the input focus; the
//   embedded process takes the focus itself when its window is clicked (see
//   docs/cross-process-contract.md).
// - Cursors are the standard shapes only; a cursor handle is the IDC_ value
//   itself, the same in every process (so another process can name one).
// - The caret is state only (the toolkit draws its own); its position places
//   the input method's spot.
#pragma once

#include "WinTypes.h"
#include "Window.h"

// Focus and activation (WM_KILLFOCUS / WM_SETFOCUS, WM_ACTIVATE with
// WA_ACTIVE / WA_INACTIVE, WM_NCACTIVATE). SetFocus activates the window's
// top-level window first. Return the previous window.
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
BOOL AttachThreadInput(DWORD attachThread, DWORD attachToThread, BOOL attach);

// Capture: mouse input goes to the window wherever the pointer is (X11: the
// pointer is grabbed). WM_CAPTURECHANGED goes to the window that loses it.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// Cursors. LoadCursorW(null, IDC_*) returns the standard cursor; any other
// instance or name fails with ERROR_FILE_NOT_FOUND (there are no cursor
// resources).
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
#define MAKEINTRESOURCEW(id) \
  (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Shows the cursor over this process's windows (X11: on the top-level window
// under the pointer or holding the capture). Null hides it. Returns the
// previous one. A value that is no standard cursor shows the arrow.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// X11: the pointer's position on the screen; headless: the last position set
// by SetCursorPos or carried by input messages that a window received.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

// Mouse message wParam flags.
#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_MBUTTON 0x0010u
#define WHEEL_DELTA 120

// Key state as of the last key message the calling process took from its
// queues (high bit: down; low bit: toggled), as on Windows.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// WM_MOUSELEAVE / WM_MOUSEHOVER requests. A hover request brings one
// WM_MOUSEHOVER when the pointer has rested dwHoverTime (HOVER_DEFAULT:
// 400 ms) within 2 pixels each way, and ends without one when the pointer
// leaves the window. Differs from Windows: TME_HOVER is taken on the
// window's own thread only (ERROR_ACCESS_DENIED elsewhere); TME_QUERY is
// not supported.
#define TME_HOVER 0x00000001u
#define TME_LEAVE 0x00000002u
#define TME_CANCEL 0x80000000u
#define HOVER_DEFAULT 0xFFFFFFFFu
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);

// The caret: one per process, state only.
BOOL CreateCaret(HWND window, HANDLE bitmap, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
// Client coordinates of the caret's window; (0, 0) without a caret.
BOOL GetCaretPos(POINT* point);
BOOL ShowCaret(HWND window);
BOOL HideCaret(HWND window);

// Input method. On X11 each top-level window has an input context (XIM,
// over-the-spot when the input method offers it); ImmSetCompositionWindow
// with CFS_POINT or CFS_FORCE_POSITION moves its spot to that client point.
// Without an input method (and headless) the calls succeed and do nothing.
// WM_IME_STARTCOMPOSITION / WM_IME_COMPOSITION are sent when the input
// method takes a key for a composition.
struct HIMC__;
using HIMC = HIMC__*;
#define CFS_DEFAULT 0x0000u
#define CFS_RECT 0x0001u
#define CFS_POINT 0x0002u
#define CFS_FORCE_POSITION 0x0020u
struct COMPOSITIONFORM {
  DWORD dwStyle;
  POINT ptCurrentPos;
  RECT rcArea;
};
using LPCOMPOSITIONFORM = COMPOSITIONFORM*;
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
BOOL ImmSetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form);

// Synthesised input, as if from the mouse and keyboard. X11: through the
// XTest extension, so the events come back from the server like real ones
// (the calling thread must then pump its messages); headless: routed at
// once, exactly as display input is.
// Difference from Windows: with MOUSEEVENTF_ABSOLUTE, dx and dy are screen
// pixels (not 0..65535); without it they are relative pixels.
#define INPUT_MOUSE 0u
#define INPUT_KEYBOARD 1u
#define MOUSEEVENTF_MOVE 0x0001u
#define MOUSEEVENTF_LEFTDOWN 0x0002u
#define MOUSEEVENTF_LEFTUP 0x0004u
#define MOUSEEVENTF_RIGHTDOWN 0x0008u
#define MOUSEEVENTF_RIGHTUP 0x0010u
#define MOUSEEVENTF_MIDDLEDOWN 0x0020u
#define MOUSEEVENTF_MIDDLEUP 0x0040u
#define MOUSEEVENTF_WHEEL 0x0800u
#define MOUSEEVENTF_ABSOLUTE 0x8000u
#define KEYEVENTF_KEYUP 0x0002u
#define KEYEVENTF_UNICODE 0x0004u
#define VK_PACKET 0xE7
struct MOUSEINPUT {
  LONG dx;
  LONG dy;
  DWORD mouseData;  // wheel: signed delta, WHEEL_DELTA per notch
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};
struct KEYBDINPUT {
  WORD wVk;
  WORD wScan;  // KEYEVENTF_UNICODE: the UTF-16 unit typed
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};
struct INPUT {
  DWORD type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
  };
};
// Returns how many inputs were inserted.
UINT SendInput(UINT count, const INPUT* inputs, int size);
