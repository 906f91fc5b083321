// Windows, per-thread message queues, window procedures and timers.
//
// A window belongs to the thread that created it; that thread's GetMessageW /
// PeekMessageW loop dispatches its posted messages, its timers and the
// messages other threads send to it. A message sent from another thread (or,
// as WM_COPYDATA, from another process) runs inside the owner's
// GetMessageW/PeekMessageW/WaitMessageTimeout/SendMessage wait, never on the
// sender's thread. A thread gets its queue on its first call here.
//
// Handles are 32-bit values in [1, 0x7FFFFFFF], unique among the live windows
// of all the user's processes: a handle is claimed by creating its endpoint
// R/wnd/<8 lower-case hex digits> (R = RuntimeDirectory()). Every window,
// message-only or top-level, gets such an endpoint and receives WM_COPYDATA
// from other processes of the same user as docs/cross-process-contract.md
// describes (at most 128 KiB of data per message). IsWindow answers for other
// processes' handles too. When the runtime directory is refused, windows
// still work inside the process and a line on standard error says so.
//
// Threads: any thread may post, send, and query windows; creation,
// destruction, timers and retrieval act on the calling thread's windows.
// When a thread ends, its remaining windows are destroyed without messages.
#pragma once

#include "WinTypes.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;        // input: the cursor's screen position when it happened; else (0, 0)
  DWORD lPrivate;  // platform use: MSGF_INPUT marks input read from the display
};
using LPMSG = MSG*;
#define MSGF_INPUT 0x0001u

#define LOWORD(value) (static_cast<WORD>(static_cast<DWORD_PTR>(value) & 0xFFFF))
#define HIWORD(value) (static_cast<WORD>((static_cast<DWORD_PTR>(value) >> 16) & 0xFFFF))
#define MAKELONG(low, high) \
  (static_cast<LONG>(static_cast<WORD>(low) | (static_cast<DWORD>(static_cast<WORD>(high)) << 16)))
#define MAKELPARAM(low, high) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(low, high))))
#define MAKEWPARAM(low, high) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(low, high))))
// Signed coordinates of mouse messages.
#define GET_X_LPARAM(value) (static_cast<int>(static_cast<SHORT>(LOWORD(value))))
#define GET_Y_LPARAM(value) (static_cast<int>(static_cast<SHORT>(HIWORD(value))))
#define GET_WHEEL_DELTA_WPARAM(value) (static_cast<SHORT>(HIWORD(value)))

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HANDLE hIcon;
  HANDLE hCursor;
  HANDLE hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HANDLE hIconSm;
};

#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3)))

#define GWLP_WNDPROC (-4)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_USERDATA GWLP_USERDATA

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_ACTIVATEAPP 0x001Cu
#define WM_SETCURSOR 0x0020u
#define WM_MOUSEACTIVATE 0x0021u
#define WM_GETMINMAXINFO 0x0024u
#define WM_WINDOWPOSCHANGING 0x0046u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_COPYDATA 0x004Au
#define WM_DISPLAYCHANGE 0x007Eu
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_NCCALCSIZE 0x0083u
#define WM_NCHITTEST 0x0084u
#define WM_NCPAINT 0x0085u
#define WM_NCACTIVATE 0x0086u
#define WM_NCMOUSEMOVE 0x00A0u
#define WM_NCLBUTTONDOWN 0x00A1u
#define WM_NCLBUTTONUP 0x00A2u
#define WM_NCLBUTTONDBLCLK 0x00A3u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_IME_STARTCOMPOSITION 0x010Du
#define WM_IME_ENDCOMPOSITION 0x010Eu
#define WM_IME_COMPOSITION 0x010Fu
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MOUSEWHEEL 0x020Au
#define WM_SIZING 0x0214u
#define WM_CAPTURECHANGED 0x0215u
#define WM_MOVING 0x0216u
#define WM_ENTERSIZEMOVE 0x0231u
#define WM_EXITSIZEMOVE 0x0232u
#define WM_MOUSEHOVER 0x02A1u
#define WM_MOUSELEAVE 0x02A3u
#define WM_HOTKEY 0x0312u
#define WM_USER 0x0400u

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u

using ATOM = WORD;
// Classes are per process. The class style CS_DBLCLKS turns a second click
// within 500 ms and 4 pixels into WM_LBUTTONDBLCLK / WM_RBUTTONDBLCLK.
// "Message" is predefined (DefWindowProcW). The class cursor
// (hCursor, SetClassLongW GCL_HCURSOR) is what DefWindowProcW shows over the
// client area.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// The new window belongs to the calling thread. WM_NCCREATE/WM_CREATE are
// sent to the class procedure before the call returns.
//
// Three kinds (see WindowState.h for geometry and state):
// - parent HWND_MESSAGE: a message-only window, never shown;
// - WS_CHILD with a parent window of this process: a child window. Children
//   have no native window of their own: they are areas of their top-level
//   window, painted into its back buffer after it and given the input that
//   falls on them (the topmost child under the point wins);
// - anything else: a top-level window (the parent, if any, becomes its
//   owner, as on Windows). It has a back buffer and, when a display answers,
//   an X11 window (see NativeWindow.h). CW_USEDEFAULT places it at (0, 0),
//   sized 640 x 480. It starts hidden unless the style has WS_VISIBLE.
// There is no non-client area: the client area is the whole window (a
// window manager may draw a frame outside it for windows without WS_POPUP).
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Owner thread only (else ERROR_ACCESS_DENIED). Sends WM_DESTROY and
// WM_NCDESTROY, kills its timers, drops its queued messages, fails pending
// sends to it and removes its endpoint. Handles are random; a later window may
// get the same value again, as on Windows.
BOOL DestroyWindow(HWND window);
// Own windows: registry lookup. Another process's handle: its endpoint
// accepts a connection (the connection is kept for the next send).
BOOL IsWindow(HWND window);
// For another process's window the thread is unknown: the process id (from
// the endpoint's peer credentials) is stored and also returned.
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

// GWLP_USERDATA, GWLP_WNDPROC, GWL_STYLE, GWL_EXSTYLE, GWLP_ID, and only for
// this process's windows. Changing GWL_EXSTYLE updates the native window's
// hints (tool window, topmost); changing WS_VISIBLE in GWL_STYLE does not
// show or hide (as on Windows).
LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Returns the previous value. Last error is left unchanged on success, so
// callers may SetLastError(0) first and test it after, as on Windows.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The default processing, as on Windows:
// - WM_NCCREATE -> TRUE; WM_CLOSE -> DestroyWindow; WM_NCHITTEST -> HTCLIENT;
// - WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH keep the window text;
// - WM_PAINT validates (BeginPaint/EndPaint); WM_WINDOWPOSCHANGING clamps a
//   resizable top-level window to WM_GETMINMAXINFO's track sizes;
//   WM_WINDOWPOSCHANGED sends WM_MOVE and WM_SIZE;
// - WM_SETCURSOR shows the class cursor over HTCLIENT and the sizing cursors
//   over the border hit codes; WM_ACTIVATE gives the focus to the window;
// - WM_NCLBUTTONDOWN on HTCAPTION or a sizing code sends WM_SYSCOMMAND
//   SC_MOVE / SC_SIZE, which runs the modal move/size loop: WM_ENTERSIZEMOVE,
//   then WM_MOVING or WM_SIZING and SetWindowPos for each mouse move, until the
//   left button is released (Escape restores the start rectangle), then
//   WM_EXITSIZEMOVE. The loop ends at once when the window is destroyed.
//   WM_NCLBUTTONDBLCLK on HTCAPTION maximises or restores;
// - WM_SYSCOMMAND SC_MINIMIZE / SC_MAXIMIZE / SC_RESTORE -> ShowWindow,
//   SC_CLOSE -> WM_CLOSE; WM_SYSKEYDOWN Alt+F4 -> SC_CLOSE;
// - WM_MOUSEWHEEL goes to the parent of a child window;
// - everything else 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// window == null: any message of the thread (windows and thread messages);
// otherwise only that window's (-1 when it is no window of this process).
// Order: sent messages run first, then posted messages (input from the
// display among them, in arrival order), then WM_QUIT from PostQuitMessage
// (whatever the filter), then WM_PAINT for a window with an invalid area
// (it stays until validated), then due timers. Returns 0 on WM_QUIT.
// Display events (X11) are read inside these calls and inside the waits of
// SendMessage and WaitMessageTimeout, never by another thread.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Does nothing and returns FALSE: the display backend posts WM_CHAR (UTF-16,
// one message per unit) right after the WM_KEYDOWN that typed it.
BOOL TranslateMessage(const MSG* message);
// A WM_TIMER whose lParam is a procedure calls it only when it is the
// procedure of a live timer of that window and id (a posted WM_TIMER cannot
// make the thread call an arbitrary address).
LRESULT DispatchMessageW(const MSG* message);
// Waits until the calling thread's queue has something to take, or the timeout.
// Returns WAIT_OBJECT_0 or WAIT_TIMEOUT. (A narrow form of MsgWaitForMultipleObjects.)
DWORD WaitMessageTimeout(DWORD milliseconds);

// Another process's window: FALSE with ERROR_NOT_SUPPORTED (only sent
// WM_COPYDATA crosses processes). A null window posts a thread message.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// ERROR_INVALID_THREAD_ID when that thread has no queue yet.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Same thread: calls the procedure directly. Other thread of this process:
// waits for the owner to run it. Other process: only WM_COPYDATA crosses.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Returns non-zero on success with the procedure's result in *result; 0 on
// failure (ERROR_INVALID_WINDOW_HANDLE) or time-out (ERROR_TIMEOUT). The
// timeout covers the whole exchange. SMTO_BLOCK: the caller dispatches no
// sent messages of its own while it waits. A timed-out message is still run
// by the receiver later, as on Windows; WM_COPYDATA to another thread or
// process carries a copy of its data, so the caller's buffer may go at once.
// Other process: WM_COPYDATA only (else ERROR_NOT_SUPPORTED), at most
// 128 KiB of data (else ERROR_INVALID_PARAMETER); connections are kept per
// target window and re-opened when the receiver closed them.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, PDWORD_PTR result);

// Timer messages are generated while the owner's loop waits, at most one
// pending WM_TIMER per timer, like Windows. With a procedure, DispatchMessageW
// calls it instead of the window procedure. Returns the id (non-zero) or 0.
// Owner thread only (ERROR_ACCESS_DENIED otherwise). Periods are not raised
// to Windows' 10 ms minimum; 0 means 1 ms. A null window makes a thread timer
// with a fresh id.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);
