// The display under the windows, the native (X11) window of a window
// handle, and a waitable descriptor for the calling thread's queue.
//
// The backend is chosen once per process, when it first needs one: X11 when
// $DISPLAY names a server that answers, else headless (the same windows and
// messages with nothing on screen). Each thread that owns top-level windows
// has its own connection to the server. If the server goes away, the process
// logs it once and keeps running: its windows stay as headless windows and
// calls that need the server fail with ERROR_NOT_SUPPORTED.
//
// Embedding across processes: a top-level window with an X11 window
// publishes its X11 window id beside its endpoint (R/wnd/<handle>.x11, see
// docs/cross-process-contract.md), so another process of the same user can
// resolve the handle and parent a native window of its own into it.
#pragma once

#include "WinTypes.h"
#include "Window.h"

#define DISPLAY_BACKEND_HEADLESS 0u
#define DISPLAY_BACKEND_X11 1u

// Which backend this process uses (chooses it on first call).
DWORD GetDisplayBackend();

struct NATIVEWINDOWINFO {
  DWORD backend;         // DISPLAY_BACKEND_X11 when 'window' is set
  char display[128];     // the $DISPLAY value of the window's connection
  std::uint64_t window;  // X11 window id
  DWORD processId;       // the process that owns the window
};
// Resolves a window handle of this process or of another process of the same
// user. Fails with ERROR_INVALID_WINDOW_HANDLE for a handle that names no
// window of the user, and ERROR_NOT_SUPPORTED for a window without an X11
// window (message-only, child and headless windows).
BOOL GetNativeWindowInfo(HWND window, NATIVEWINDOWINFO* info);

// A descriptor that becomes readable when the calling thread's queue may have
// work: posted or sent messages, packets for its windows' endpoints, display
// events. For threads whose main loop belongs to another library: wait on it
// (with GetMessageQueueTimeout as the longest wait), then take messages with
// PeekMessageW(PM_REMOVE) until it returns FALSE; that clears the readiness.
// The descriptor belongs to the queue: never close it. -1 on failure.
int GetMessageQueueDescriptor();
// Milliseconds until the calling thread's next timer (or 0 when messages are
// waiting already); -1 when nothing is due.
int GetMessageQueueTimeout();
