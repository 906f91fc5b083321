// Shared state of the window facility inside the platform layer: the window
// registry, per-thread message queues and the cross-process endpoints.
//
// Ownership: the registry (process-wide, never destroyed) holds every live
// window; a window holds its owner's queue. A queue is created on a thread's
// first window call and lives until that thread ends (its thread_local
// holder) or the last window or pending send holding it lets go.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Input.h"
#include "NativeWindow.h"
#include "Paint.h"
#include "Window.h"
#include "WindowState.h"

namespace platform_internal {

using Clock = std::chrono::steady_clock;

class ThreadQueue;

// A message sent from another thread of this process; 'done', 'failed' and
// 'result' are guarded by the sender queue's mutex.
struct SentMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // WM_COPYDATA crossing threads carries its own copy, so a sender that gave
  // up waiting may free its buffer before the receiver runs.
  std::vector<BYTE> copyBytes;
  COPYDATASTRUCT copy{};
  std::shared_ptr<ThreadQueue> sender;
  // Set instead of a message: work to run on the owner thread (calls that
  // change another thread's window run there, as on Windows).
  std::function<LRESULT()> task;
  bool done = false;
  bool failed = false;
  LRESULT result = 0;
};

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  std::chrono::milliseconds elapse{1};
  TIMERPROC procedure = nullptr;
  Clock::time_point due;
  // A hover request (TrackMouseEvent TME_HOVER), as Windows keeps one: when
  // due it becomes a single WM_MOUSEHOVER, never a WM_TIMER. 'origin' is
  // the screen point the pointer must stay near.
  bool hover = false;
  POINT origin{};
};

struct WindowRecord;
class DisplayConnection;

enum class MouseAction { Move, LeftDown, LeftUp, RightDown, RightUp, MiddleDown, MiddleUp, Wheel };
struct MouseInput {
  MouseAction action = MouseAction::Move;
  POINT screen{};
  int wheelDelta = 0;
  DWORD time = 0;
  bool fromDisplay = false;
};
struct KeyInput {
  UINT virtualKey = 0;
  bool down = true;
  std::u16string text;        // typed text (WM_CHAR units) for a key press
  bool typesDefault = false;  // synthesised: type what the key types in the default layout
  DWORD scanCode = 0;
  bool fromDisplay = false;
  DWORD time = 0;
};
// Input waiting to be routed: like Windows, input is given its window when
// the thread takes it, so a capture set meanwhile applies.
struct RawInput {
  bool isMouse = true;
  MouseInput mouse;
  KeyInput key;
  DWORD topLevelHint = 0;
};

// What a file descriptor of a queue's wait set stands for.
struct Watch {
  enum class Kind { Listener, Connection, Display } kind = Kind::Listener;
  DWORD window = 0;
  Clock::time_point lastUsed;
  std::uint64_t serial = 0;  // set by AddWatch: tells a reused descriptor apart
};

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD threadId);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  DWORD threadId() const { return threadId_; }
  bool valid() const { return wakeFd_ >= 0 && waitFd_ >= 0; }
  // Any thread: interrupts the owner's wait.
  void Wake();
  // Owner thread: waits up to 'timeout' ms (-1: forever) for a wake-up or a
  // packet; serves endpoint packets and connections while doing so.
  // Returns true when 'extraFd' became readable.
  bool Wait(int timeout, int extraFd = -1, bool serveEndpoints = true);
  // Owner thread: runs sent messages from other threads and pending packets
  // without blocking.
  void RunIncoming();

  // Owner thread: endpoint descriptors served by Wait.
  void AddWatch(int fd, Watch watch);
  void RemoveWatch(int fd);
  void CloseWindowWatches(DWORD window);
  Watch* FindWatch(int fd);
  // The display connection's descriptor (owned by the connection).
  void AddDisplayWatch(int fd);
  void RemoveDisplayWatch(int fd);
  // The wait set's descriptor, for loops of other libraries.
  int WaitDescriptor();
  size_t ConnectionCount() const;
  int LeastRecentlyUsedConnection() const;
  // Owner thread: runs the messages other threads have sent by now; later
  // ones wait for the next call, so a stream of sends cannot hold the owner
  // away from its posted messages, timers and time limits.
  void RunQueuedSends();

  std::mutex mutex;
  std::deque<MSG> posted;                             // guarded by mutex
  std::deque<std::shared_ptr<SentMessage>> incoming;  // guarded by mutex
  bool quitPosted = false;                            // guarded by mutex
  int quitCode = 0;                                   // guarded by mutex
  bool dead = false;                                  // guarded by mutex: owner thread has ended

  // Windows of this thread waiting for WM_PAINT, in invalidation order.
  std::vector<DWORD> paintPending;  // guarded by mutex
  std::deque<RawInput> rawInput;    // guarded by mutex

  // Owner thread only.
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimerId = 0x7FFF;
  // The thread's connection to the display (X11 backend), made with its
  // first top-level window; null headless.
  std::unique_ptr<DisplayConnection> display;
  // Set once the thread asked for its queue descriptor: every look for a
  // message then also clears the descriptor's readiness.
  bool descriptorMode = false;
  // Clears the wake-up counter (descriptor mode).
  void ClearWake();

 private:
  void ServeEvents(const void* events, int count, int extraFd, bool& extraReady);
  bool DrainIncomingOnce();

  DWORD threadId_;
  int wakeFd_ = -1;
  int waitFd_ = -1;
  std::unordered_map<int, Watch> watches_;
  std::uint64_t nextSerial_ = 0;
};

struct WindowClass {
  ATOM atom = 0;
  WNDPROC procedure = nullptr;
  UINT style = 0;
  HCURSOR cursor = nullptr;  // guarded by StateMutex()
};

enum class WindowKind { MessageOnly, Child, TopLevel };
enum class ShowState { Normal, Minimized, Maximized };

// Pixels of a top-level window: 0xAARRGGBB values (blue first in memory).
struct BackBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  BYTE* bits() { return reinterpret_cast<BYTE*>(pixels.data()); }
  int stride() const { return width * 4; }
};

// A window region: a rectangle with quarter-ellipse corners (ellipse 0 x 0
// is a plain rectangle).
struct RegionShape {
  RECT rect{};
  int ellipseWidth = 0;
  int ellipseHeight = 0;
  bool Contains(int x, int y) const;
  // The covered part of row y: [left, right); false when the row is empty.
  bool RowSpan(int y, int* left, int* right) const;
};

struct WindowRecord {
  DWORD handle = 0;
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  std::mutex mutex;  // guards the fields below
  WNDPROC procedure = nullptr;
  LONG_PTR userData = 0;
  HWND parent = nullptr;
  bool destroying = false;
  // Endpoint (owner thread only).
  int listenFd = -1;
  std::string endpointPath;

  // Geometry and state: guarded by StateMutex().
  WindowKind kind = WindowKind::MessageOnly;
  std::shared_ptr<WindowClass> windowClass;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;
  RECT rect{};  // screen coordinates; a child's: its parent's client coordinates
  bool visible = false;
  bool enabled = true;
  ShowState state = ShowState::Normal;
  RECT restoreRect{};
  bool restoreToMaximized = false;
  HWND owner = nullptr;        // top-level windows
  bool foreignParent = false;  // 'parent' is another process's window
  std::u16string text;
  std::vector<DWORD> children;  // bottom to top
  bool hasInvalid = false;
  RECT invalid{};  // client coordinates
  std::unique_ptr<RegionShape> region;
  BackBuffer buffer;               // top-level windows
  std::uint64_t nativeWindow = 0;  // X11 window id; 0 when none
  bool inSizeMove = false;
  bool trackLeave = false;

  bool isTopLevel() const { return kind == WindowKind::TopLevel; }
  int width() const { return rect.right - rect.left; }
  int height() const { return rect.bottom - rect.top; }
};

// Guards the geometry, state and tree of every window, the input state and
// the classes' cursors. Never held while a window procedure runs.
std::recursive_mutex& StateMutex();
using StateLock = std::lock_guard<std::recursive_mutex>;

// The calling thread's queue, created on first use (null if the system is
// out of descriptors).
ThreadQueue* CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueueShared();
// The calling thread's queue if it has one already.
ThreadQueue* ExistingQueue();
std::shared_ptr<ThreadQueue> FindThreadQueue(DWORD threadId);

std::shared_ptr<WindowRecord> FindWindow(HWND window);
std::shared_ptr<WindowRecord> FindWindow(DWORD handle);
// Sets ERROR_INVALID_WINDOW_HANDLE when there is no such window.
std::shared_ptr<WindowRecord> FindWindowOrFail(HWND window);
// The top-level window a window belongs to (itself for top-level windows);
// null for message-only windows. Caller holds StateMutex().
std::shared_ptr<WindowRecord> TopLevelOf(const std::shared_ptr<WindowRecord>& record);
// This process's top-level windows, bottom to top.
std::vector<std::shared_ptr<WindowRecord>> TopLevelWindows();
void RaiseTopLevel(DWORD handle);
void LowerTopLevel(DWORD handle);
// Offset of a window's client origin inside its top-level window's buffer.
// Caller holds StateMutex().
POINT OffsetInTopLevel(const std::shared_ptr<WindowRecord>& record);
// Screen position of a window's client origin. Caller holds StateMutex().
POINT ScreenOrigin(const std::shared_ptr<WindowRecord>& record);
// Runs 'work' on the window's owner thread: directly there, else as a sent
// task; returns its result (0 when the owner is gone).
LRESULT RunOnOwner(const std::shared_ptr<WindowRecord>& record, std::function<LRESULT()> work);
bool IsOwnerThread(const std::shared_ptr<WindowRecord>& record);
bool IsLocalHandleTaken(DWORD handle);
void RegisterWindow(const std::shared_ptr<WindowRecord>& record);
void UnregisterWindow(DWORD handle);
std::vector<std::shared_ptr<WindowRecord>> WindowsOfThread(DWORD threadId);

// Runs a sent message on the owner thread and returns its result.
LRESULT CallWindow(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wParam,
                   LPARAM lParam);
// Sends to a window of this process on whatever thread owns it; 0 when it
// is gone.
LRESULT SendToWindow(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wParam,
                     LPARAM lParam);
bool IsAlive(const std::shared_ptr<WindowRecord>& record);

// Geometry (WindowState_posix.cpp), owner thread.
BOOL SetWindowPosOnOwner(const std::shared_ptr<WindowRecord>& record, HWND insertAfter, int x,
                         int y, int cx, int cy, UINT flags);
// Applies a position the display reported (a window manager moved or sized
// the window) with the messages SetWindowPos sends.
void ApplyNativeGeometry(const std::shared_ptr<WindowRecord>& record, const RECT& rect);
void ApplyNativeIconic(const std::shared_ptr<WindowRecord>& record, bool iconic);
void ResizeBackBuffer(WindowRecord& record);
// Default WM_GETMINMAXINFO values for a window.
MINMAXINFO DefaultMinMaxInfo();
RECT ScreenRect();
RECT WorkAreaRect();

// Painting (Paint_posix.cpp).
void InvalidateRecord(const std::shared_ptr<WindowRecord>& record, const RECT* rect);
// The first window of the queue's thread (matching the filter) that needs
// WM_PAINT. Owner thread.
HWND TakePaintWindow(ThreadQueue& queue, HWND filter);
void ForgetPaint(ThreadQueue& queue, DWORD handle);
// Sends a rectangle of a top-level window's buffer to the display.
void PresentRect(const std::shared_ptr<WindowRecord>& topLevel, const RECT& rect);

// Input (Input_posix.cpp).
// Routes mouse input at a screen point to the capture window or the window
// under it, with hit testing, cursor and double clicks. 'topLevelHint' is the
// top-level window the display reported the event for (0: find it by the
// point). Owner thread of the target.
void DeliverMouseInput(const MouseInput& input, DWORD topLevelHint);
void DeliverKeyInput(const KeyInput& input);
// Queues input for routing when the thread next looks for a message.
void QueueRawInput(ThreadQueue& queue, const RawInput& input);
// Routes the oldest queued input; false when there was none. Owner thread.
bool RouteRawInput(ThreadQueue& queue);
// The display gave or took keyboard focus of a top-level window.
// 'toInferior': it moved into an embedded window inside it, or came back.
void OnNativeFocusIn(DWORD topLevel, bool fromInferior);
void OnNativeFocusOut(DWORD topLevel, bool toInferior);
void OnNativePointerLeft(DWORD topLevel);
// Forgets a destroyed window in the focus, activation and capture state.
void ForgetInputWindow(DWORD handle);
void RecordCursorPos(POINT screen);
void UpdateKeyStateFromMessage(const MSG& message);
HCURSOR CurrentCursor();

// Activation (Input_posix.cpp), owner thread.
void ActivateTopLevel(const std::shared_ptr<WindowRecord>& record, WORD how);
// The window is hidden or going: the focus leaves it, and when it is the
// active window, activation passes to its owner ('handToOwner').
void DeactivateIfActive(const std::shared_ptr<WindowRecord>& record, bool handToOwner = true);

// Move/size loop (SizeMoveLoop_posix.cpp), owner thread.
void RunSizeMoveLoop(HWND window, UINT command, POINT start);

// Display (NativeWindow_posix.cpp): the connection of the calling thread,
// made on first use when the backend is X11; null headless.
DisplayConnection* ThreadDisplay(ThreadQueue& queue);
// The connection of a window's owner thread (null headless or no native window).
DisplayConnection* DisplayOf(const std::shared_ptr<WindowRecord>& record);
// Drops a thread's connection when the thread ends.
void CloseThreadDisplay(ThreadQueue& queue);
// Contract file beside the endpoint: R/wnd/<handle>.x11.
void PublishNativeWindow(const WindowRecord& record, const char* display);
void WithdrawNativeWindow(DWORD handle);

// Endpoints (WindowEndpoint_posix.cpp).
// Picks a handle unique among the user's live windows and, when the runtime
// directory is usable, listens on its endpoint. Owner thread.
bool ClaimWindowHandle(WindowRecord& record, ThreadQueue& queue);
void ReleaseWindowEndpoint(WindowRecord& record, ThreadQueue& queue);
// Reads one packet from a connection and dispatches it; closes the
// connection on end, error or a malformed packet. Owner thread.
void ServeConnection(ThreadQueue& queue, int fd);
void AcceptConnections(ThreadQueue& queue, int listenFd, DWORD window);
bool IsRemoteWindow(DWORD handle);
DWORD RemoteWindowProcessId(DWORD handle);
// WM_COPYDATA to another process's window; Win32 return convention of
// SendMessageTimeoutW. 'timeout' INFINITE waits without limit.
LRESULT SendCopyDataToProcess(DWORD handle, WPARAM wParam, const COPYDATASTRUCT* data, UINT flags,
                              UINT timeout, PDWORD_PTR result);

// Timers (Timer_posix.cpp), owner thread only.
bool TakeDueTimer(ThreadQueue& queue, HWND filter, bool remove, MSG* out);
// Milliseconds until the next timer for 'filter' is due; -1 when none.
int MillisecondsToNextTimer(const ThreadQueue& queue, HWND filter);
void KillWindowTimers(ThreadQueue& queue, HWND window);
bool IsLiveTimerProcedure(const ThreadQueue& queue, HWND window, UINT_PTR id, LPARAM procedure);
// The due hover request's WM_MOUSEHOVER (Input_posix.cpp), owner thread only.
bool TakeDueHover(ThreadQueue& queue, HWND filter, bool remove, MSG* out);

// Posts display or synthesised input; mouse moves replace a move still queued
// for the same window.
bool PostInputMessage(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wParam,
                      LPARAM lParam, POINT screen, DWORD time, bool fromDisplay);

void LogPlatform(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline LPARAM MakePointParam(int x, int y) {
  return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(x)) |
                             (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}
inline POINT PointFromParam(LPARAM value) {
  return POINT{static_cast<SHORT>(value & 0xFFFF), static_cast<SHORT>((value >> 16) & 0xFFFF)};
}

}  // namespace platform_internal
