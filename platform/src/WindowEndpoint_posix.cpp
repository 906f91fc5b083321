// Cross-process window endpoints: handle claims in R/wnd, serving WM_COPYDATA
// packets on the owner thread, and the sending side with kept connections.
//
// Handles are random values in [1, 0x7FFFFFFF] claimed by binding the
// endpoint socket R/wnd/<8 hex digits>; bind fails when the name exists, so
// a live window's handle is never handed out twice. Claims, and taking over
// an endpoint whose owner died (connect refused), run under an flock on
// R/wnd/.lock so no one mistakes a just-bound, not yet listening endpoint
// for a stale one.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "CopyDataPacket.h"
#include "LastError.h"
#include "Process.h"
#include "RuntimeDirectory.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

constexpr size_t kMaxIdlePerWindow = 4;
constexpr size_t kWindowsBeforePrune = 32;
constexpr size_t kKeepsBetweenPrunes = 256;
constexpr size_t kMaxConnectionsPerThread = 512;
constexpr int kListenBacklog = 128;
constexpr int kClaimAttempts = 64;
// Every connection's receive limit: a read that sleeps for an answer wakes at
// least this often, so it is used only while more than a slice is left.
constexpr int kReceiveSliceMs = 50;
constexpr int kReceiveSliceMarginMs = 10;  // the kernel rounds the limit up

std::string HexHandle(DWORD handle) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(handle));
  return text;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string EndpointDirectory() { return RuntimeSubdirectory("wnd"); }

enum class Probe { Live, Stale, Missing };

// Whether an endpoint file has a listener behind it.
Probe ProbeEndpoint(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return Probe::Missing;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::Live;  // cannot tell: keep it
  const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int error = errno;
  ::close(fd);
  if (result == 0 || error == EAGAIN) return Probe::Live;
  if (error == ECONNREFUSED) return Probe::Stale;
  if (error == ENOENT) return Probe::Missing;
  return Probe::Live;
}

class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& directory)
      : fd_(::open((directory + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    // Bounded: a peer stopped while holding it must not freeze window creation.
    if (fd_ >= 0 && !LockWithin(std::chrono::seconds(2))) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  bool LockWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= deadline) {
        errno = ETIMEDOUT;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int fd_;
};

// Removes endpoints of processes that died without cleaning up. Once per
// process and directory; the caller holds the directory lock.
void SweepStaleEndpoints(const std::string& directory) {
  static std::mutex mutex;
  static std::set<std::string>* swept = new std::set<std::string>;
  {
    std::lock_guard lock(mutex);
    if (!swept->insert(directory).second) return;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != 8 || name.find_first_not_of("0123456789abcdef") != std::string::npos) {
      continue;
    }
    if (ProbeEndpoint(entry.path().string()) == Probe::Stale) ::unlink(entry.path().c_str());
  }
}

DWORD RandomHandle() {
  thread_local std::mt19937 generator(std::random_device{}() ^ GetCurrentThreadId());
  std::uniform_int_distribution<DWORD> distribution(1, 0x7FFFFFFF);
  return distribution(generator);
}

// Binds and listens at 'path'; takes over an endpoint whose owner is gone.
int ListenAt(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      if (::listen(fd, kListenBacklog) == 0) return fd;
      ::unlink(path.c_str());
      ::close(fd);
      return -1;
    }
    const int error = errno;
    ::close(fd);
    if (error != EADDRINUSE || attempt > 0) return -1;
    if (ProbeEndpoint(path) != Probe::Stale) return -1;
    ::unlink(path.c_str());
  }
  return -1;
}

// ----- Sending side: connections kept per target window -----

struct ConnectionPool {
  std::mutex mutex;
  std::unordered_map<DWORD, std::vector<int>> idle;
  size_t keptSincePrune = 0;
};

ConnectionPool& Pool() {
  static ConnectionPool* pool = new ConnectionPool;
  return *pool;
}

// An idle connection has nothing to read; readable means the peer closed it.
bool IdleConnectionAlive(int fd) {
  pollfd probe{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&probe, 1, 0) == 0;
}

// A kept connection to 'handle', or -1. 'checkAlive' skips connections the
// receiver closed; a send does without the check, as it sees a closed
// connection itself and connects again.
int TakeIdleConnection(DWORD handle, bool checkAlive = true) {
  auto& pool = Pool();
  for (;;) {
    int fd = -1;
    {
      std::lock_guard lock(pool.mutex);
      auto found = pool.idle.find(handle);
      if (found == pool.idle.end() || found->second.empty()) return -1;
      fd = found->second.back();
      found->second.pop_back();
    }
    if (!checkAlive || IdleConnectionAlive(fd)) return fd;
    ::close(fd);
  }
}

// Drops kept connections whose receiver has gone, so windows that are never
// addressed again do not hold descriptors forever. Caller holds the mutex.
void PruneDeadConnections(ConnectionPool& pool) {
  for (auto it = pool.idle.begin(); it != pool.idle.end();) {
    std::erase_if(it->second, [](int fd) {
      if (IdleConnectionAlive(fd)) return false;
      ::close(fd);
      return true;
    });
    it = it->second.empty() ? pool.idle.erase(it) : std::next(it);
  }
  pool.keptSincePrune = 0;
}

void KeepConnection(DWORD handle, int fd) {
  auto& pool = Pool();
  {
    std::lock_guard lock(pool.mutex);
    if (++pool.keptSincePrune >= kKeepsBetweenPrunes && pool.idle.size() > kWindowsBeforePrune) {
      PruneDeadConnections(pool);
    }
    auto& idle = pool.idle[handle];
    if (idle.size() < kMaxIdlePerWindow) {
      idle.push_back(fd);
      return;
    }
  }
  ::close(fd);
}

int RemainingMilliseconds(Clock::time_point deadline, bool infinite) {
  if (infinite) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

enum class ConnectError { None, NoWindow, Timeout };

int ConnectTo(DWORD handle, Clock::time_point deadline, bool infinite, ConnectError& error) {
  error = ConnectError::NoWindow;
  const std::string directory = EndpointDirectory();
  sockaddr_un address;
  if (directory.empty() || !FillAddress(directory + "/" + HexHandle(handle), address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const timeval slice{0, kReceiveSliceMs * 1000};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) != 0) {
    ::close(fd);
    return -1;
  }
  // A full backlog makes connect wait; SO_SNDTIMEO bounds that wait.
  if (!infinite) {
    const int left = RemainingMilliseconds(deadline, false);
    timeval limit{left / 1000, (left % 1000) * 1000};
    if (left == 0) limit.tv_usec = 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EAGAIN || errno == EINPROGRESS) error = ConnectError::Timeout;
    ::close(fd);
    return -1;
  }
  error = ConnectError::None;
  return fd;
}

enum class Exchange { Answered, Closed, TimedOut, Failed };

// Waits until 'fd' is ready for 'events', serving the calling thread's sent
// messages meanwhile when 'queue' is given.
bool WaitReady(int fd, short events, ThreadQueue* queue, Clock::time_point deadline,
               bool infinite) {
  for (;;) {
    const int left = RemainingMilliseconds(deadline, infinite);
    if (queue && events == POLLIN) {
      if (queue->Wait(left, fd, true)) return true;
      queue->RunQueuedSends();
    } else {
      pollfd ready{fd, events, 0};
      const int count = ::poll(&ready, 1, left);
      if (count > 0) return true;
      if (count < 0 && errno != EINTR) return false;
    }
    if (left == 0) return false;
  }
}

Exchange RunExchange(int fd, const CopyDataPacketHeader& header, const void* data,
                     ThreadQueue* queue, Clock::time_point deadline, bool infinite,
                     LRESULT& answer) {
  iovec parts[2] = {{const_cast<CopyDataPacketHeader*>(&header), sizeof header},
                    {const_cast<void*>(data), header.cbData}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = header.cbData ? 2 : 1;
  for (;;) {
    const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) break;
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) return Exchange::Closed;
    if (errno != EAGAIN) return Exchange::Failed;
    if (!WaitReady(fd, POLLOUT, nullptr, deadline, infinite)) return Exchange::TimedOut;
  }
  // The receiver has yet to run: wait before reading, not after a vain read.
  // With nothing to serve meanwhile the read itself sleeps, one slice at a
  // time; near the deadline (or with a queue to serve) a poll waits instead.
  for (;;) {
    const bool sleepInRead = !queue && (infinite || RemainingMilliseconds(deadline, false) >=
                                                        kReceiveSliceMs + kReceiveSliceMarginMs);
    if (!sleepInRead && !WaitReady(fd, POLLIN, queue, deadline, infinite)) {
      return Exchange::TimedOut;
    }
    CopyDataReply reply = 0;
    const ssize_t got = ::recv(fd, &reply, sizeof reply, sleepInRead ? 0 : MSG_DONTWAIT);
    if (got == sizeof reply) {
      answer = static_cast<LRESULT>(reply);
      return Exchange::Answered;
    }
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return Exchange::Closed;
    if (got > 0 || (errno != EAGAIN && errno != EINTR)) return Exchange::Failed;
  }
}

}  // namespace

bool ClaimWindowHandle(WindowRecord& record, ThreadQueue& queue) {
  const std::string directory = EndpointDirectory();
  if (directory.empty()) {
    static bool logged = false;
    if (!logged) {
      logged = true;
      LogPlatform("no runtime directory: windows cannot be reached from other processes");
    }
    do {
      record.handle = RandomHandle();
    } while (IsLocalHandleTaken(record.handle));
    return true;
  }
  DirectoryLock lock(directory);
  if (!lock.locked()) LogPlatform("cannot lock %s/.lock: %s", directory.c_str(), strerror(errno));
  SweepStaleEndpoints(directory);
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    const DWORD handle = RandomHandle();
    if (IsLocalHandleTaken(handle)) continue;
    const std::string path = directory + "/" + HexHandle(handle);
    const int fd = ListenAt(path);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENAMETOOLONG) break;
      continue;
    }
    record.handle = handle;
    record.listenFd = fd;
    record.endpointPath = path;
    queue.AddWatch(fd, Watch{Watch::Kind::Listener, handle, {}, 0});
    return true;
  }
  LogPlatform("cannot create a window endpoint in %s: %s", directory.c_str(), strerror(errno));
  return false;
}

void ReleaseWindowEndpoint(WindowRecord& record, ThreadQueue& queue) {
  if (record.listenFd < 0) return;
  // Unlink before closing: once closed, the name could be taken over.
  ::unlink(record.endpointPath.c_str());
  queue.RemoveWatch(record.listenFd);
  queue.CloseWindowWatches(record.handle);
  record.listenFd = -1;
}

// A descriptor held back for the one case where none is left: without it
// a pending connection would keep the listener readable and the thread
// spinning on accept.
int& ReserveDescriptor() {
  static int reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  return reserve;
}

// Takes the pending connection with the reserve descriptor and closes it.
void RefuseWithoutDescriptors(int listenFd, DWORD window) {
  static bool logged = false;
  if (!logged) {
    LogPlatform("window %08x: no descriptors left; refusing connections", window);
    logged = true;
  }
  int& reserve = ReserveDescriptor();
  if (reserve >= 0) ::close(reserve);
  const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) ::close(fd);
  reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void AcceptConnections(ThreadQueue& queue, int listenFd, DWORD window) {
  ReserveDescriptor();
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        RefuseWithoutDescriptors(listenFd, window);
        continue;
      }
      if (errno != EAGAIN) LogPlatform("window %08x: accept failed: %s", window, strerror(errno));
      return;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      LogPlatform("window %08x: refused a connection from uid %u (pid %d)", window,
                  static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid));
      ::close(fd);
      continue;
    }
    if (queue.ConnectionCount() >= kMaxConnectionsPerThread) {
      // The sender of an evicted connection simply connects again.
      queue.RemoveWatch(queue.LeastRecentlyUsedConnection());
    }
    queue.AddWatch(fd, Watch{Watch::Kind::Connection, window, {}, 0});
  }
}

void ServeConnection(ThreadQueue& queue, int fd) {
  Watch* watch = queue.FindWatch(fd);
  if (!watch) return;
  const DWORD window = watch->window;
  const std::uint64_t serial = watch->serial;
  watch->lastUsed = Clock::now();

  // A handler may pump messages and serve another packet: one buffer per depth.
  thread_local std::vector<std::unique_ptr<std::vector<BYTE>>> buffers;
  thread_local size_t depth = 0;
  if (buffers.size() <= depth) {
    buffers.push_back(std::make_unique<std::vector<BYTE>>(kMaxPacketBytes + 1));
  }
  std::vector<BYTE>& buffer = *buffers[depth];

  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  const ssize_t got = ::recvmsg(fd, &message, MSG_DONTWAIT);
  if (got == 0) {
    queue.RemoveWatch(fd);
    return;
  }
  if (got < 0) {
    if (errno == EAGAIN || errno == EINTR) return;
    LogPlatform("window %08x: dropped a connection: %s", window, strerror(errno));
    queue.RemoveWatch(fd);
    return;
  }
  CopyDataPacketHeader header{};
  const BYTE* bytes = nullptr;
  const size_t length = static_cast<size_t>(got);
  if (!ParseCopyDataPacket(buffer.data(), length, (message.msg_flags & MSG_TRUNC) != 0, header,
                           bytes)) {
    LogPlatform("window %08x: dropped a malformed packet of %zu bytes", window, length);
    queue.RemoveWatch(fd);
    return;
  }
  auto record = FindWindow(window);
  if (!record) {
    queue.RemoveWatch(fd);
    return;
  }
  COPYDATASTRUCT data{static_cast<ULONG_PTR>(header.dwData), header.cbData,
                      const_cast<BYTE*>(bytes)};
  ++depth;
  const LRESULT result = CallWindow(record, WM_COPYDATA, static_cast<WPARAM>(header.wParam),
                                    reinterpret_cast<LPARAM>(&data));
  --depth;
  // The handler may have closed this connection (and the number been reused).
  watch = queue.FindWatch(fd);
  if (!watch || watch->serial != serial) return;
  const CopyDataReply reply = result;
  if (::send(fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof reply) {
    LogPlatform("window %08x: sender went away before its answer", window);
    queue.RemoveWatch(fd);
  }
}

bool IsRemoteWindow(DWORD handle) {
  if (handle == 0) return false;
  int fd = TakeIdleConnection(handle);
  if (fd < 0) {
    ConnectError error;
    fd = ConnectTo(handle, Clock::now() + std::chrono::seconds(1), false, error);
    if (fd < 0) return error == ConnectError::Timeout;  // listening, backlog full
  }
  KeepConnection(handle, fd);
  return true;
}

DWORD RemoteWindowProcessId(DWORD handle) {
  int fd = TakeIdleConnection(handle);
  if (fd < 0) {
    ConnectError error;
    fd = ConnectTo(handle, Clock::now() + std::chrono::seconds(1), false, error);
    if (fd < 0) return 0;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
  KeepConnection(handle, fd);
  return known ? static_cast<DWORD>(peer.pid) : 0;
}

LRESULT SendCopyDataToProcess(DWORD handle, WPARAM wParam, const COPYDATASTRUCT* data, UINT flags,
                              UINT timeout, PDWORD_PTR result) {
  if (!data || data->cbData > kMaxCopyDataBytes || (data->cbData && !data->lpData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const CopyDataPacketHeader header{WM_COPYDATA, 0, static_cast<std::uint64_t>(wParam),
                                    static_cast<std::uint64_t>(data->dwData), data->cbData};
  const bool infinite = timeout == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeout);
  // SMTO_BLOCK, or a thread without a queue: nothing to serve while waiting.
  ThreadQueue* queue = (flags & SMTO_BLOCK) ? nullptr : ExistingQueue();

  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = TakeIdleConnection(handle, false);
    const bool kept = fd >= 0;
    if (!kept) {
      ConnectError error;
      fd = ConnectTo(handle, deadline, infinite, error);
      if (fd < 0) {
        SetLastError(error == ConnectError::Timeout ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
    }
    LRESULT answer = 0;
    switch (RunExchange(fd, header, data->lpData, queue, deadline, infinite, answer)) {
      case Exchange::Answered:
        KeepConnection(handle, fd);
        if (result) *result = static_cast<DWORD_PTR>(answer);
        return 1;
      case Exchange::Closed:
        ::close(fd);
        // The receiver may close a kept connection between exchanges.
        if (kept) continue;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      case Exchange::TimedOut:
        // A late answer must not be read as the next exchange's.
        ::close(fd);
        SetLastError(ERROR_TIMEOUT);
        return 0;
      case Exchange::Failed:
        ::close(fd);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

}  // namespace platform_internal
