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
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Window.h"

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
};

struct WindowRecord;

// What a file descriptor of a queue's wait set stands for.
struct Watch {
  enum class Kind { Listener, Connection } kind = Kind::Listener;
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

  // Owner thread only.
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimerId = 0x7FFF;

 private:
  void ServeEvents(const void* events, int count, int extraFd, bool& extraReady);
  bool DrainIncomingOnce();

  DWORD threadId_;
  int wakeFd_ = -1;
  int waitFd_ = -1;
  std::unordered_map<int, Watch> watches_;
  std::uint64_t nextSerial_ = 0;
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
};

// The calling thread's queue, created on first use (null if the system is
// out of descriptors).
ThreadQueue* CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueueShared();
// The calling thread's queue if it has one already.
ThreadQueue* ExistingQueue();
std::shared_ptr<ThreadQueue> FindThreadQueue(DWORD threadId);

std::shared_ptr<WindowRecord> FindWindow(HWND window);
std::shared_ptr<WindowRecord> FindWindow(DWORD handle);
bool IsLocalHandleTaken(DWORD handle);
void RegisterWindow(const std::shared_ptr<WindowRecord>& record);
void UnregisterWindow(DWORD handle);
std::vector<std::shared_ptr<WindowRecord>> WindowsOfThread(DWORD threadId);

// Runs a sent message on the owner thread and returns its result.
LRESULT CallWindow(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wParam,
                   LPARAM lParam);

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

void LogPlatform(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform_internal
