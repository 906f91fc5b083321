// Windows, per-thread message queues, window procedures and timers.
//
// A window belongs to the thread that created it; that thread's GetMessageW /
// PeekMessageW loop dispatches its posted messages, its timers and the
// messages other threads send to it. A message sent from another thread (or,
// as WM_COPYDATA, from another process) runs inside the owner's
// GetMessageW/PeekMessageW/SendMessage wait, never on the sender's thread.
//
// Handles are 32-bit values unique among the live windows of all the user's
// processes. A window made with the class "Message" under HWND_MESSAGE, or
// any window that receives WM_COPYDATA, listens for other processes as the
// cross-process contract (docs/cross-process-contract.md) describes.
// IsWindow answers for other processes' handles too.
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
  POINT pt;
};
using LPMSG = MSG*;

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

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
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_SHOWWINDOW 0x0018u
#define WM_COPYDATA 0x004Au
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_TIMER 0x0113u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_USER 0x0400u

using ATOM = WORD;
// Classes are per process. "Message" is predefined (DefWindowProcW).
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// The new window belongs to the calling thread. WM_NCCREATE/WM_CREATE are
// sent to the class procedure before the call returns.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Owner thread only. Sends WM_DESTROY and WM_NCDESTROY, kills its timers and
// drops its queued messages; the handle is never reused while the process lives.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Returns the previous value. Last error is left unchanged on success, so
// callers may SetLastError(0) first and test it after, as on Windows.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// window == null: any message of the thread (windows and thread messages);
// otherwise only that window's. Returns 0 on WM_QUIT, -1 on error.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
// Waits until the calling thread's queue has something to take, or the timeout.
// Returns WAIT_OBJECT_0 or WAIT_TIMEOUT. (A narrow form of MsgWaitForMultipleObjects.)
DWORD WaitMessageTimeout(DWORD milliseconds);

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Same thread: calls the procedure directly. Other thread of this process:
// waits for the owner to run it. Other process: only WM_COPYDATA crosses.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Returns non-zero on success with the procedure's result in *result; 0 on
// failure (ERROR_INVALID_WINDOW_HANDLE) or time-out (ERROR_TIMEOUT). The
// timeout covers the whole exchange. SMTO_BLOCK: the caller dispatches no
// sent messages of its own while it waits.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, PDWORD_PTR result);

// Timer messages are generated while the owner's loop waits, at most one
// pending WM_TIMER per timer, like Windows. With a procedure, DispatchMessageW
// calls it instead of the window procedure. Returns the id (non-zero) or 0.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);
