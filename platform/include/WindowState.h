// Window geometry and state: styles, show state, position and size, text,
// parents and owners, enabling, z-order, monitors and window regions.
//
// Coordinates: a top-level window's rectangle is in screen coordinates; a
// child's (and a window parented into another process's window) is in its
// parent's client coordinates. The client area is the whole window, so the
// client rectangle is always (0, 0, width, height).
//
// Threads: any thread may query. Calls that change a window run on its owner
// thread: from another thread they are sent there and wait for it, as on
// Windows. Messages (WM_WINDOWPOSCHANGING ...) are sent on the owner thread.
//
// Differences from Windows:
// - No non-client area and no system menu; WS_CAPTION, WS_THICKFRAME and
//   WS_SYSMENU only tell the window manager what the window is (X11: a
//   window with WS_POPUP gets no frame; others may get one outside the
//   window's rectangle). Hit testing is the application's (WM_NCHITTEST).
// - One monitor: the X11 screen or, headless, a virtual screen of
//   1920 x 1080 ($VISTRA_HEADLESS_SCREEN=WxH changes it). The work area is
//   _NET_WORKAREA when a window manager publishes it, else the screen.
// - Regions: rectangles and round rectangles only (X11: the shape
//   extension; headless: the saved image is transparent outside).
// - Minimising without a window manager unmaps the window.
#pragma once

#include "WinTypes.h"
#include "Window.h"

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_TABSTOP 0x00010000u
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_LAYERED 0x00080000u
#define WS_EX_NOACTIVATE 0x08000000u

#define CW_USEDEFAULT (static_cast<int>(0x80000000))

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_ID (-12)
#define GCL_HCURSOR (-12)
#define GCLP_HCURSOR GCL_HCURSOR

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// wParam of WM_SIZE.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// wParam of WM_ACTIVATE (low word).
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOSENDCHANGING 0x0400u
#define SWP_ASYNCWINDOWPOS 0x4000u

#define HWND_TOP (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<LONG_PTR>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2)))

#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// wParam of WM_SYSCOMMAND (the low four bits are the system's own).
#define SC_SIZE 0xF000u
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_CLOSE 0xF060u
#define SC_RESTORE 0xF120u

// WM_NCHITTEST results.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTCLOSE 20

// wParam of WM_SIZING: the edge being dragged.
#define WMSZ_LEFT 1
#define WMSZ_RIGHT 2
#define WMSZ_TOP 3
#define WMSZ_TOPLEFT 4
#define WMSZ_TOPRIGHT 5
#define WMSZ_BOTTOM 6
#define WMSZ_BOTTOMLEFT 7
#define WMSZ_BOTTOMRIGHT 8

// lParam of WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

// lParam of WM_GETMINMAXINFO. Filled with the defaults (the work area as
// maximised size and position, 1 x 1 minimum track size, the screen as
// maximum track size) before it is sent.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
using LPMINMAXINFO = MINMAXINFO*;

// Style bits, visible and state flags. IsWindowVisible also needs every
// parent to be visible, as on Windows.
BOOL IsWindowVisible(HWND window);
BOOL IsZoomed(HWND window);
BOOL IsIconic(HWND window);
BOOL IsWindowEnabled(HWND window);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);

// SW_SHOW*, SW_HIDE, SW_MINIMIZE, SW_MAXIMIZE, SW_RESTORE. Sends
// WM_SHOWWINDOW when visibility changes, then moves the window as
// SetWindowPos does (WM_WINDOWPOSCHANGING/CHANGED, WM_MOVE, WM_SIZE with
// SIZE_MAXIMIZED / SIZE_MINIMIZED / SIZE_RESTORED). Maximising sends
// WM_GETMINMAXINFO and takes the work area; restoring returns to the
// rectangle before. The activating commands activate the window
// (WM_ACTIVATE, focus). Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);

// Sends WM_WINDOWPOSCHANGING (the receiver may change the WINDOWPOS), applies
// it, then sends WM_WINDOWPOSCHANGED (whose default processing sends WM_MOVE
// and WM_SIZE). SWP_NOSENDCHANGING skips the first. SWP_SHOWWINDOW and
// SWP_HIDEWINDOW show and hide without WM_SHOWWINDOW. A size change
// invalidates the whole window. Sizes below 0 become 0.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// Maps points between two windows' client coordinates (null: the screen).
// Returns the x offset in the low word and the y offset in the high word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// The topmost visible, enabled top-level window of this process at a screen
// point, then its deepest child there; null when none.
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint);

// A child's parent (also a window of another process that the window was
// parented into with SetParent); null for top-level windows, as on Windows.
HWND GetParent(HWND window);
// The new parent may be a window of this process or, for a top-level window,
// another process's window (embedding: the native window is reparented into
// it through the contract of NativeWindow.h; the position is then in that
// window's client coordinates). Null makes the window top-level again.
// Returns the previous parent, or null with last error set.
HWND SetParent(HWND window, HWND newParent);
HWND GetWindow(HWND window, UINT command);
HWND GetAncestor(HWND window, UINT flags);
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
BOOL IsChild(HWND parent, HWND window);

// Sends WM_ENABLE on change. A disabled window gets no mouse or key input.
BOOL EnableWindow(HWND window, BOOL enable);

// Text: WM_SETTEXT / WM_GETTEXT through the window procedure. On X11 the
// text of a top-level window is its title (_NET_WM_NAME in UTF-8 and
// WM_NAME).
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
int GetWindowTextLengthW(HWND window);

// Raises the window (a child among its siblings, a top-level window among
// this process's windows and on screen) and, while this process has the
// active window, activates its top-level window, as on Windows.
BOOL BringWindowToTop(HWND window);

// Class data: GCL_HCURSOR only.
DWORD SetClassLongW(HWND window, int index, LONG value);
DWORD GetClassLongW(HWND window, int index);
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);
ULONG_PTR GetClassLongPtrW(HWND window, int index);

// Monitors. There is one monitor (handle value 1).
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
#define MONITOR_DEFAULTTONULL 0u
#define MONITOR_DEFAULTTOPRIMARY 1u
#define MONITOR_DEFAULTTONEAREST 2u
#define MONITORINFOF_PRIMARY 1u
struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// cbSize must be sizeof(MONITORINFO).
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

#define SPI_GETWORKAREA 0x0030u
// Only SPI_GETWORKAREA (a RECT in 'param').
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID param, UINT winIni);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXDRAG 68
#define SM_CYDRAG 69
int GetSystemMetrics(int index);

// Regions. A region is owned by the caller until SetWindowRgn takes it.
struct HRGN__;
using HRGN = HRGN__*;
using HGDIOBJ = void*;
HRGN CreateRectRgn(int left, int top, int right, int bottom);
// Corners are quarter ellipses of widthEllipse x heightEllipse, as on
// Windows (the right and bottom edges are exclusive).
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse,
                        int heightEllipse);
// Whether the point lies inside the region.
BOOL PtInRegion(HRGN region, int x, int y);
// Frees regions (and nothing else here). TRUE on success.
BOOL DeleteObject(HGDIOBJ object);
// Takes ownership of 'region' (null removes the shape). The window shows only
// the region; input outside it goes to what lies below.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw);

// Rectangle helpers.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
