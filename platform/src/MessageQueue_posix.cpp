// Per-thread message queues: posting, sending between threads, retrieval
// and the wait that serves sent messages and endpoint packets.
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "DisplayConnection.h"
#include "LastError.h"
#include "Process.h"
#include "Sync.h"
#include "Time.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

// Thread registry, for PostThreadMessageW and sends from other threads.
// Never destroyed: threads may still post while the process exits.
struct ThreadRegistry {
  std::mutex mutex;
  // Keyed by thread id. An entry is added when a thread first asks for its queue and is erased by
  // QueueHolder when that thread exits.
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

ThreadRegistry& Threads() {
  static ThreadRegistry* registry = new ThreadRegistry;
  return *registry;
}

// Ends the thread's windows and queue when the thread exits, as Windows
// does; window procedures are not called from the thread's teardown.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  // Tears down in a fixed order. Windows go first, while the queue still exists for their timers
  // and endpoints. Then the display closes. Then the queue is marked dead so no new work lands,
  // and last, senders still waiting are released.
  ~QueueHolder() {
    if (!queue) return;
    for (const auto& record : WindowsOfThread(queue->threadId())) {
      UnregisterWindow(record->handle);
      ForgetInputWindow(record->handle);
      KillWindowTimers(*queue, ValueToHandle(record->handle));
      ReleaseWindowEndpoint(*record, *queue);
      if (record->nativeWindow) WithdrawNativeWindow(record->handle);
    }
    CloseThreadDisplay(*queue);
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard lock(queue->mutex);
      // Set under the same lock that Post and SendToThread check before enqueueing, so nothing can
      // arrive after the swap below.
      queue->dead = true;
      pending.swap(queue->incoming);
      queue->posted.clear();
    }
    // Each blocked sender wakes with failed set, so its SendToThread returns with
    // ERROR_INVALID_WINDOW_HANDLE instead of waiting on a thread that is gone.
    for (auto& sent : pending) {
      {
        std::lock_guard lock(sent->sender->mutex);
        sent->done = true;
        sent->failed = true;
      }
      sent->sender->Wake();
    }
    // Erased last; a thread that still finds this queue in the registry meanwhile sees dead, and
    // its post fails.
    std::lock_guard lock(Threads().mutex);
    Threads().queues.erase(queue->threadId());
  }
};

// Destroyed at thread exit, which runs the teardown above for the thread that created the queue.
thread_local QueueHolder currentQueue;

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  // Zero for both bounds means no filter. Otherwise both bounds are inclusive: min 0x100 and max
  // 0x108 accept 0x100 and 0x108.
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

int RemainingMilliseconds(Clock::time_point deadline) {
  // Rounds up, so 0.2 ms left gives 1 rather than 0 and a wait does not end early. A deadline
  // already past gives 0, and the result is clamped to the largest int for poll and epoll_wait.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left.count());
}

int MinTimeout(int a, int b) {
  // Negative means no limit: MinTimeout(-1, 30) is 30, and MinTimeout(50, 30) is also 30.
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

bool IsMouseMessage(UINT message) {
  // WM_MOUSEWHEEL is left out of the range; on Windows its lParam carries screen coordinates,
  // which NoteTaken's client-to-screen conversion does not fit.
  return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL && message != WM_MOUSEWHEEL;
}

// What taking a message out of the queue changes, as on Windows: the key
// state and, for mouse messages made by the program, the cursor position.
void NoteTaken(const MSG& message) {
  UpdateKeyStateFromMessage(message);
  // MSGF_INPUT marks messages PostInputMessage made from display events. Only other mouse messages
  // move the recorded cursor, and only when a window exists to convert from client coordinates.
  if (IsMouseMessage(message.message) && !(message.lPrivate & MSGF_INPUT) && message.hwnd) {
    POINT point = PointFromParam(message.lParam);
    if (ClientToScreen(message.hwnd, &point)) RecordCursorPos(point);
  }
}

bool FindPaint(ThreadQueue& queue, MSG* out, HWND filter, UINT filterMin, UINT filterMax) {
  // WM_PAINT is never in the posted list. It is made here from whichever window TakePaintWindow
  // returns for the filter, with zero parameters and the current tick.
  if (!InRange(WM_PAINT, filterMin, filterMax)) return false;
  HWND window = TakePaintWindow(queue, filter);
  if (!window) return false;
  *out = MSG{window, WM_PAINT, 0, 0, GetTickCount(), {}, 0};
  return true;
}

// Looks for a message for the filter; sent messages run first, then posted
// messages, then WM_QUIT, then WM_PAINT, then due timers (the Windows order).
bool FindMessage(ThreadQueue& queue, MSG* out, HWND filter, UINT filterMin, UINT filterMax,
                 bool remove, bool runIncoming) {
  // Sent messages and ready endpoint events are served before the posted list is scanned, so a
  // caller runs sends even while posted messages wait.
  if (runIncoming) queue.RunIncoming();
  bool found = false;
  for (;;) {
    {
      std::lock_guard lock(queue.mutex);
      // The first match in posting order wins. With remove false the entry stays in place, as with
      // PM_NOREMOVE.
      for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (filter && it->hwnd != filter) continue;
        if (!InRange(it->message, filterMin, filterMax)) continue;
        *out = *it;
        if (remove) queue.posted.erase(it);
        found = true;
        break;
      }
    }
    // Input becomes messages one event at a time, as it is asked for.
    if (found || !RouteRawInput(queue)) break;
  }
  {
    std::lock_guard lock(queue.mutex);
    // WM_QUIT is reported only when no posted message matched. It ignores the window and range
    // filters and carries the code from PostQuitMessage.
    if (!found && queue.quitPosted) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, GetTickCount(), {}, 0};
      if (remove) queue.quitPosted = false;
      return true;
    }
  }
  if (found) {
    // Key and cursor state change only when a message leaves the queue, so a peek without removal
    // leaves them as they were.
    if (remove) NoteTaken(*out);
    return true;
  }
  if (FindPaint(queue, out, filter, filterMin, filterMax)) return true;
  // Hover is checked after paint and before timers; TakeDueHover is told whether to remove.
  if (InRange(WM_MOUSEHOVER, filterMin, filterMax) && TakeDueHover(queue, filter, remove, out)) {
    return true;
  }
  if (!InRange(WM_TIMER, filterMin, filterMax)) return false;
  return TakeDueTimer(queue, filter, remove, out);
}

// A window filter must be a live window of this process.
bool ValidFilter(HWND filter) {
  // A null filter accepts every window's messages and thread messages alike.
  if (!filter) return true;
  if (FindWindow(filter)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// Returns false only when the owning thread has exited and marked its queue dead.
bool Post(const std::shared_ptr<ThreadQueue>& queue, const MSG& message, bool coalesceMove) {
  {
    std::lock_guard lock(queue->mutex);
    if (queue->dead) return false;
    // Like Windows, only the latest of a run of mouse moves is kept.
    if (coalesceMove && !queue->posted.empty() && queue->posted.back().message == message.message &&
        queue->posted.back().hwnd == message.hwnd) {
      // The last entry is replaced in place without a new wake, since the post that added it
      // already woke the owner. Two WM_MOUSEMOVEs to the same window in a row leave one; a click
      // between them keeps both.
      queue->posted.back() = message;
      return true;
    }
    queue->posted.push_back(message);
  }
  queue->Wake();
  return true;
}

bool Post(const std::shared_ptr<ThreadQueue>& queue, HWND window, UINT message, WPARAM wParam,
          LPARAM lParam) {
  // Timestamped with the current tick, with no point and no input flag.
  return Post(queue, MSG{window, message, wParam, lParam, GetTickCount(), {}, 0}, false);
}

// Sends to a window of another thread of this process and waits for the
// owner to run it.
LRESULT SendToThread(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wParam,
                     LPARAM lParam, UINT flags, UINT timeout, PDWORD_PTR result) {
  // The sender needs a queue of its own, because the owner signals completion through the sender's
  // Wake.
  auto self = CurrentQueueShared();
  if (!self) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->window = ValueToHandle(record->handle);
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  // lParam points into the sender's memory. The bytes and the struct are copied into the shared
  // SentMessage, and lParam is pointed at that copy, so the receiver's data lives as long as the
  // message even if the sender times out.
  if (message == WM_COPYDATA && lParam) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const auto* bytes = static_cast<const BYTE*>(data->lpData);
    if (bytes) sent->copyBytes.assign(bytes, bytes + data->cbData);
    sent->copy = COPYDATASTRUCT{data->dwData, data->cbData,
                                sent->copyBytes.empty() ? nullptr : sent->copyBytes.data()};
    sent->lParam = reinterpret_cast<LPARAM>(&sent->copy);
  }
  {
    std::lock_guard lock(record->queue->mutex);
    // Checked under the owner's lock, so the message cannot be pushed after the owner's teardown
    // has swapped incoming out.
    if (record->queue->dead) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    record->queue->incoming.push_back(sent);
  }
  record->queue->Wake();

  // Without SMTO_BLOCK the sender serves sends made to it while it waits, so two threads sending
  // to each other at once can both finish.
  const bool serve = (flags & SMTO_BLOCK) == 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    {
      std::lock_guard lock(self->mutex);
      // The owner writes done under this sender's mutex, so it is read under the same lock.
      if (sent->done) break;
    }
    if (serve) {
      self->RunIncoming();
      std::lock_guard lock(self->mutex);
      if (sent->done) break;
    }
    const int wait = timeout == INFINITE ? -1 : RemainingMilliseconds(deadline);
    if (wait == 0) {
      // The owner still runs the message later, as on Windows.
      SetLastError(ERROR_TIMEOUT);
      return 0;
    }
    // Sleeps until the owner's Wake or the deadline, or, when serving, until an endpoint event.
    // The loop rechecks done after every return.
    self->Wait(wait, -1, serve);
  }
  // failed is set when the window was gone or had changed queues when the owner ran the message,
  // or when the owner thread exited first.
  if (sent->failed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (result) *result = static_cast<DWORD_PTR>(sent->result);
  return 1;
}

}  // namespace

ThreadQueue::ThreadQueue(DWORD threadId) : threadId_(threadId) {
  // The eventfd counter carries cross-thread wakeups. The epoll set starts with just that
  // descriptor and gains endpoint and display descriptors through AddWatch; CurrentQueueShared
  // discards a queue that is not valid().
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  waitFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (wakeFd_ >= 0 && waitFd_ >= 0) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wakeFd_;
    ::epoll_ctl(waitFd_, EPOLL_CTL_ADD, wakeFd_, &event);
  }
}

ThreadQueue::~ThreadQueue() {
  for (const auto& [fd, watch] : watches_) {
    // Display descriptors belong to the display connection and stay open. The others are closed
    // here, as RemoveWatch does.
    if (watch.kind != Watch::Kind::Display) ::close(fd);
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
  if (waitFd_ >= 0) ::close(waitFd_);
}

void ThreadQueue::Wake() {
  const std::uint64_t one = 1;
  // EAGAIN only when the counter is saturated: the owner is awake anyway.
  [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void ThreadQueue::AddWatch(int fd, Watch watch) {
  watch.lastUsed = Clock::now();
  // lastUsed starts at now, so a new connection is not the first one LeastRecentlyUsedConnection
  // picks. serial grows with each watch added.
  watch.serial = ++nextSerial_;
  watches_[fd] = watch;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  ::epoll_ctl(waitFd_, EPOLL_CTL_ADD, fd, &event);
}

void ThreadQueue::RemoveWatch(int fd) {
  // Unknown descriptors are ignored, so a descriptor is closed only once through here.
  if (watches_.erase(fd) == 0) return;
  ::epoll_ctl(waitFd_, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
}

void ThreadQueue::CloseWindowWatches(DWORD window) {
  // The descriptors are collected first, because RemoveWatch erases from watches_ and would
  // invalidate the loop's iterator.
  std::vector<int> fds;
  for (const auto& [fd, watch] : watches_) {
    if (watch.window == window && watch.kind == Watch::Kind::Connection) fds.push_back(fd);
  }
  for (int fd : fds) RemoveWatch(fd);
}

Watch* ThreadQueue::FindWatch(int fd) {
  auto found = watches_.find(fd);
  return found == watches_.end() ? nullptr : &found->second;
}

size_t ThreadQueue::ConnectionCount() const {
  size_t count = 0;
  for (const auto& [fd, watch] : watches_) count += watch.kind == Watch::Kind::Connection;
  return count;
}

void ThreadQueue::AddDisplayWatch(int fd) {
  Watch watch;
  watch.kind = Watch::Kind::Display;
  AddWatch(fd, watch);
}

void ThreadQueue::RemoveDisplayWatch(int fd) {
  // The descriptor belongs to the display connection: not closed here.
  if (watches_.erase(fd) == 0) return;
  ::epoll_ctl(waitFd_, EPOLL_CTL_DEL, fd, nullptr);
}

int ThreadQueue::WaitDescriptor() {
  // After a caller takes this descriptor to wait outside GetMessage, RunIncoming drains the
  // eventfd itself, so the wake count does not keep the descriptor readable. The flag is never
  // cleared.
  descriptorMode = true;
  return waitFd_;
}

int ThreadQueue::LeastRecentlyUsedConnection() const {
  // Only Connection watches count; the result is -1 when there are none.
  int oldest = -1;
  Clock::time_point when = Clock::time_point::max();
  for (const auto& [fd, watch] : watches_) {
    if (watch.kind == Watch::Kind::Connection && watch.lastUsed < when) {
      when = watch.lastUsed;
      oldest = fd;
    }
  }
  return oldest;
}

void ThreadQueue::ServeEvents(const void* rawEvents, int count, int extraFd, bool& extraReady) {
  const auto* events = static_cast<const epoll_event*>(rawEvents);
  // Reading wakeFd_ resets its counter. extraFd only flags readiness for the caller. Every other
  // descriptor is dispatched by its watch kind.
  for (int i = 0; i < count; ++i) {
    const int fd = events[i].data.fd;
    if (fd == wakeFd_) {
      std::uint64_t value = 0;
      [[maybe_unused]] ssize_t got = ::read(wakeFd_, &value, sizeof value);
      continue;
    }
    if (fd == extraFd) {
      extraReady = true;
      continue;
    }
    // A handler run for an earlier event may have closed this descriptor.
    Watch* watch = FindWatch(fd);
    if (!watch) continue;
    if (watch->kind == Watch::Kind::Display) {
      if (display) display->ReadEvents();
    } else if (watch->kind == Watch::Kind::Listener) {
      AcceptConnections(*this, fd, watch->window);
    } else {
      ServeConnection(*this, fd);
    }
  }
}

// Returns true only when extraFd became readable. With serveEndpoints false it waits on the
// eventfd alone, so only a Wake, extraFd or the timeout ends it, and endpoint events stay pending.
bool ThreadQueue::Wait(int timeout, int extraFd, bool serveEndpoints) {
  bool extraReady = false;
  // Requests must reach the server before sleeping, and events Xlib has
  // already read would not wake the descriptor.
  if (serveEndpoints && display && display->Flush()) {
    // Returns without sleeping; the events just read are found as messages on the caller's next
    // pass.
    display->ReadEvents();
    return false;
  }
  if (serveEndpoints && extraFd < 0) {
    // One epoll_wait both sleeps and reports up to 16 events; any further ready descriptors are
    // reported by the next wait.
    epoll_event events[16];
    const int count = ::epoll_wait(waitFd_, events, 16, timeout);
    if (count > 0) ServeEvents(events, count, extraFd, extraReady);
    return false;
  }
  // poll on the epoll descriptor reports when any watched descriptor is ready, so extraFd can join
  // the same sleep without entering the set.
  pollfd fds[2] = {{serveEndpoints ? waitFd_ : wakeFd_, POLLIN, 0}, {extraFd, POLLIN, 0}};
  const int count = ::poll(fds, extraFd >= 0 ? 2 : 1, timeout);
  if (count <= 0) return false;
  if (extraFd >= 0 && fds[1].revents != 0) extraReady = true;
  if (fds[0].revents != 0) {
    if (serveEndpoints) {
      epoll_event events[16];
      // Zero timeout, because poll has already reported something ready.
      const int ready = ::epoll_wait(waitFd_, events, 16, 0);
      if (ready > 0) ServeEvents(events, ready, extraFd, extraReady);
    } else {
      std::uint64_t value = 0;
      [[maybe_unused]] ssize_t got = ::read(wakeFd_, &value, sizeof value);
    }
  }
  return extraReady;
}

bool ThreadQueue::DrainIncomingOnce() {
  std::shared_ptr<SentMessage> sent;
  {
    // One send is taken under the lock and run unlocked, so the window procedure can post or send
    // to this queue.
    std::lock_guard lock(mutex);
    if (incoming.empty()) return false;
    sent = std::move(incoming.front());
    incoming.pop_front();
  }
  LRESULT result = 0;
  bool failed = true;
  auto record = FindWindow(sent->window);
  // The window must still exist and belong to this queue, or the send fails. A task, when present,
  // runs instead of the window procedure.
  if (record && record->queue.get() == this) {
    result =
        sent->task ? sent->task() : CallWindow(record, sent->message, sent->wParam, sent->lParam);
    failed = false;
  }
  {
    // Published under the sender's mutex, where SendToThread reads done.
    std::lock_guard lock(sent->sender->mutex);
    sent->done = true;
    sent->failed = failed;
    sent->result = result;
  }
  sent->sender->Wake();
  return true;
}

void ThreadQueue::ClearWake() {
  std::uint64_t value = 0;
  [[maybe_unused]] ssize_t got = ::read(wakeFd_, &value, sizeof value);
}

void ThreadQueue::RunIncoming() {
  // Runs the sends queued now, then display and endpoint events without blocking, then any sends
  // those events queued.
  RunQueuedSends();
  if (display) display->ReadEvents();
  if (descriptorMode) ClearWake();
  if (watches_.empty()) return;
  epoll_event events[16];
  const int count = ::epoll_wait(waitFd_, events, 16, 0);
  bool ignored = false;
  if (count > 0) ServeEvents(events, count, -1, ignored);
  RunQueuedSends();
}

void ThreadQueue::RunQueuedSends() {
  // Counts the sends present at entry and runs at most that many, so sends queued by the
  // procedures it runs wait for a later pass rather than extending this one.
  size_t queued = 0;
  {
    std::lock_guard lock(mutex);
    queued = incoming.size();
  }
  while (queued-- > 0 && DrainIncomingOnce()) {
  }
}

ThreadQueue* CurrentQueue() { return CurrentQueueShared().get(); }

// Unlike CurrentQueue, this never creates a queue; it returns null on a thread that has not used
// one.
ThreadQueue* ExistingQueue() { return currentQueue.queue.get(); }

std::shared_ptr<ThreadQueue> CurrentQueueShared() {
  // Created on first use and registered before it is stored, so other threads can find it by id.
  // When descriptors run out, null is returned and nothing is kept, so a later call tries again.
  if (!currentQueue.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    if (!queue->valid()) {
      LogPlatform("message queue: out of descriptors (%s)", std::strerror(errno));
      return nullptr;
    }
    {
      std::lock_guard lock(Threads().mutex);
      Threads().queues[queue->threadId()] = queue;
    }
    currentQueue.queue = std::move(queue);
  }
  return currentQueue.queue;
}

std::shared_ptr<ThreadQueue> FindThreadQueue(DWORD threadId) {
  std::lock_guard lock(Threads().mutex);
  auto found = Threads().queues.find(threadId);
  return found == Threads().queues.end() ? nullptr : found->second;
}

void LogPlatform(const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf cuts longer text at 511 characters.
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "vistra-platform[%u]: %s\n", static_cast<unsigned>(GetCurrentProcessId()),
               line);
}

}  // namespace platform_internal

using namespace platform_internal;

// Returns -1 for a null MSG, a missing queue or an invalid filter, and FALSE only for WM_QUIT.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  ThreadQueue* queue = CurrentQueue();
  if (!message || !queue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!ValidFilter(window)) return -1;
  bool runIncoming = true;
  for (;;) {
    if (FindMessage(*queue, message, window, filterMin, filterMax, true, runIncoming)) {
      return message->message == WM_QUIT ? FALSE : TRUE;
    }
    // The sleep is bounded by MillisecondsToNextTimer for the filter window, so a timer coming due
    // ends it.
    queue->Wait(MillisecondsToNextTimer(*queue, window));
    // The wait served what was ready; only in-process sends remain to run.
    runIncoming = false;
    queue->RunQueuedSends();
  }
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  ThreadQueue* queue = CurrentQueue();
  if (!message || !queue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ValidFilter(window)) return FALSE;
  // PM_REMOVE is the only bit of removeFlags that is read.
  return FindMessage(*queue, message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0,
                     true)
             ? TRUE
             : FALSE;
}

DWORD WaitMessageTimeout(DWORD milliseconds) {
  ThreadQueue* queue = CurrentQueue();
  if (!queue) return WAIT_FAILED;
  // Peeks without removing, across all windows and messages, so any available message ends the
  // wait with WAIT_OBJECT_0.
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  MSG ignored{};
  for (;;) {
    if (FindMessage(*queue, &ignored, nullptr, 0, 0, false, true)) return WAIT_OBJECT_0;
    const int left = milliseconds == INFINITE ? -1 : RemainingMilliseconds(deadline);
    if (left == 0) return WAIT_TIMEOUT;
    // Capped by the next timer, so a timer coming due ends the wait as a message.
    queue->Wait(MinTimeout(left, MillisecondsToNextTimer(*queue, nullptr)));
  }
}

BOOL TranslateMessage(const MSG* message) {
  // Keyboard input is delivered as WM_KEYDOWN/WM_CHAR by its producer; there
  // is no keyboard layout to translate with.
  (void)message;
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (!message) return 0;
  // A non-zero lParam on WM_TIMER names a timer procedure, which is called instead of a window
  // procedure with the current tick as its fourth argument.
  if (message->message == WM_TIMER && message->lParam != 0) {
    ThreadQueue* queue = CurrentQueue();
    // Only a procedure of a live timer is called: a posted WM_TIMER must not
    // make this thread jump to an arbitrary address.
    if (!queue || !IsLiveTimerProcedure(*queue, message->hwnd, message->wParam, message->lParam)) {
      return 0;
    }
    auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
    procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  // Thread messages have no window, so nothing is called and 0 is returned.
  if (!message->hwnd) return 0;
  auto record = FindWindow(message->hwnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CallWindow(record, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts to the calling thread.
  if (!window) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  auto record = FindWindow(window);
  if (!record) {
    // Windows of other processes are recognised, but posting to them is reported as not supported.
    SetLastError(IsRemoteWindow(HandleToValue(window)) ? ERROR_NOT_SUPPORTED
                                                       : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!Post(record->queue, window, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // The calling thread's queue is created on demand, but another thread's queue must already
  // exist.
  auto queue = threadId == GetCurrentThreadId() ? CurrentQueueShared() : FindThreadQueue(threadId);
  if (!queue || !Post(queue, nullptr, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

// This sets a flag rather than posting a message. A later call overwrites the code, and
// FindMessage delivers WM_QUIT once no posted message matches.
void PostQuitMessage(int exitCode) {
  ThreadQueue* queue = CurrentQueue();
  if (!queue) return;
  {
    std::lock_guard lock(queue->mutex);
    queue->quitPosted = true;
    queue->quitCode = exitCode;
  }
  queue->Wake();
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  // A failed send leaves result at 0, which SendMessageTimeoutW zeroes first.
  SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
  return static_cast<LRESULT>(result);
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, PDWORD_PTR result) {
  if (result) *result = 0;
  auto record = FindWindow(window);
  if (!record) {
    // Only WM_COPYDATA reaches windows outside this process, through SendCopyDataToProcess.
    if (window && message == WM_COPYDATA) {
      return SendCopyDataToProcess(HandleToValue(window), wParam,
                                   reinterpret_cast<const COPYDATASTRUCT*>(lParam), flags, timeout,
                                   result);
    }
    SetLastError(window && IsRemoteWindow(HandleToValue(window)) ? ERROR_NOT_SUPPORTED
                                                                 : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A send on the window's own thread calls the procedure directly, with no queueing, flags or
  // timeout.
  if (record->threadId == GetCurrentThreadId()) {
    const LRESULT value = CallWindow(record, message, wParam, lParam);
    if (result) *result = static_cast<DWORD_PTR>(value);
    return 1;
  }
  return SendToThread(record, message, wParam, lParam, flags, timeout, result);
}

namespace platform_internal {

bool PostInputMessage(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wParam,
                      LPARAM lParam, POINT screen, DWORD time, bool fromDisplay) {
  const MSG posted{
      ValueToHandle(record->handle), message, wParam, lParam, time ? time : GetTickCount(), screen,
      fromDisplay ? MSGF_INPUT : 0u};
  // Only mouse moves coalesce; clicks and keys keep every event.
  const bool move = message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE;
  return Post(record->queue, posted, move);
}

}  // namespace platform_internal

int GetMessageQueueDescriptor() {
  ThreadQueue* queue = CurrentQueue();
  // Handing out the descriptor switches the queue to descriptor mode; see WaitDescriptor.
  return queue ? queue->WaitDescriptor() : -1;
}

int GetMessageQueueTimeout() {
  ThreadQueue* queue = CurrentQueue();
  if (!queue) return -1;
  // Returns 0 when Flush reports display events or any queue work is pending, telling an outside
  // loop to run the queue now. Otherwise it returns the time to the next timer of any window.
  if (queue->display && queue->display->Flush()) return 0;
  {
    std::lock_guard lock(queue->mutex);
    if (!queue->posted.empty() || !queue->incoming.empty() || queue->quitPosted ||
        !queue->paintPending.empty() || !queue->rawInput.empty()) {
      return 0;
    }
  }
  return MillisecondsToNextTimer(*queue, nullptr);
}
