// Processes are held through pidfds, so a handle never follows a reused
// process id. Children we start are reaped by a waiter thread each, which
// keeps their exit code for every handle to them.
#include "Process.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "Futex.h"
#include "HandleTable.h"
#include "LastError.h"
#include "Module.h"
#include "Sync.h"
#include "TextConvert.h"

extern char** environ;

namespace platform_internal {
namespace {

constexpr DWORD kErrorBadExeFormat = 193;
constexpr DWORD kErrorDirectory = 267;

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Exit of a child we started; shared by every handle to it.
class ChildState {
 public:
  // From waitid: CLD_EXITED with the exit status, or the signal that ended it.
  void Exited(int code, int status) {
    std::lock_guard<std::mutex> guard(lock_);
    if (code == CLD_EXITED) {
      code_ = static_cast<DWORD>(status & 0xFF);
    } else if (terminateCode_ && status == SIGKILL) {
      code_ = *terminateCode_;
    } else {
      code_ = 128u + static_cast<DWORD>(status & 0x7F);  // the shell's convention
    }
    exited_ = true;
    changed_.notify_all();
  }
  void Terminating(DWORD code) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!terminateCode_) terminateCode_ = code;
  }
  // True when exited within the time.
  bool WaitExit(DWORD milliseconds) {
    std::unique_lock<std::mutex> guard(lock_);
    // "Still running?" is asked on every send to a plugin: no timed sleep.
    if (milliseconds == 0) return exited_;
    if (milliseconds == INFINITE) {
      changed_.wait(guard, [this] { return exited_; });
      return true;
    }
    return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                             [this] { return exited_; });
  }
  std::optional<DWORD> ExitCode() {
    std::lock_guard<std::mutex> guard(lock_);
    return exited_ ? std::optional<DWORD>(code_) : std::nullopt;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool exited_ = false;
  DWORD code_ = 0;
  std::optional<DWORD> terminateCode_;
};

// Children not reaped yet, by pid (their pid cannot be reused until reaped).
struct Children {
  std::mutex lock;
  std::map<pid_t, std::shared_ptr<ChildState>> running;
};

Children& TheChildren() {
  static Children* children = new Children;  // reaper threads may outlive statics
  return *children;
}

void ReapChild(pid_t pid, const std::shared_ptr<ChildState>& state) {
  {
    siginfo_t info{};
    int result;
    do {  // learn of the exit first, without reaping, ...
      result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (result != 0 && errno == EINTR);
    Children& children = TheChildren();
    std::lock_guard<std::mutex> guard(children.lock);
    // ... and reap under the lock: the pid may be reused from here on, and
    // OpenProcess must no longer take it for our child.
    children.running.erase(pid);
    siginfo_t reaped{};
    ::waitid(P_PID, static_cast<id_t>(pid), &reaped, WEXITED);
    state->Exited(result == 0 ? info.si_code : CLD_KILLED, result == 0 ? info.si_status : 0);
  }
}

// False when no reaper thread could be had; the child is then ended and
// reaped here, so no process runs that nobody can wait for.
bool StartReaper(pid_t pid, std::shared_ptr<ChildState> state) {
  try {
    std::thread([pid, state] { ReapChild(pid, state); }).detach();
    return true;
  } catch (const std::system_error&) {
    ::kill(pid, SIGKILL);
    ReapChild(pid, state);
    return false;
  }
}

class ProcessObject : public KernelObject {
 public:
  ProcessObject(pid_t pid, int pidfd, std::shared_ptr<ChildState> child)
      : pid_(pid), pidfd_(pidfd), child_(std::move(child)) {}
  ~ProcessObject() override { ::close(pidfd_); }

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  const std::shared_ptr<ChildState>& child() const { return child_; }

  DWORD Wait(DWORD milliseconds) override {
    if (child_) return child_->WaitExit(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    return PollExit(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }

  // A pidfd turns readable when its process has ended.
  bool PollExit(DWORD milliseconds) const {
    const std::int64_t deadline =
        milliseconds == INFINITE
            ? -1
            : MonotonicNowNs() + static_cast<std::int64_t>(milliseconds) * 1000000;
    for (;;) {
      int timeout = -1;
      if (deadline >= 0) {
        const std::int64_t left = (deadline - MonotonicNowNs() + 999999) / 1000000;
        timeout =
            static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(left, 0), INT_MAX));
      }
      pollfd entry{pidfd_, POLLIN, 0};
      const int ready = ::poll(&entry, 1, timeout);
      if (ready > 0) return true;
      if (ready == 0 && timeout >= 0) return false;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

 private:
  pid_t pid_;
  int pidfd_;
  std::shared_ptr<ChildState> child_;
};

DWORD ErrorFromSpawn(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return kErrorBadExeFormat;
    case ENOTDIR:
      return kErrorDirectory;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

std::string WithForwardSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// Spawns without a shell; only standard input, output and error are passed
// on, as a Windows child inherits no handles by default.
int Spawn(const std::string& path, const std::vector<std::string>& argv,
          const std::string* directory, pid_t& pid) {
  std::vector<char*> pointers;
  for (const auto& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (directory) ::posix_spawn_file_actions_addchdir_np(&actions, directory->c_str());
  const int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, pointers.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace
}  // namespace platform_internal

using namespace platform_internal;

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// The kernel's thread id, so it matches what other tools show for the thread.
namespace {
// A forked child's only thread keeps its parent's cached id: forks renew it.
std::atomic<unsigned> forkGeneration{0};
void CountFork() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

// Asked on every send and log line: the id is kept per thread.
DWORD GetCurrentThreadId() {
  static const bool forksCounted = ::pthread_atfork(nullptr, nullptr, &CountFork) == 0;
  thread_local DWORD cached = 0;
  thread_local unsigned generation = 0;
  const unsigned now = forkGeneration.load(std::memory_order_relaxed);
  if (cached == 0 || generation != now || !forksCounted) {
    cached = static_cast<DWORD>(::gettid());
    generation = now;
  }
  return cached;
}

BOOL CreateProcessFromArgvW(LPCWSTR application, const std::vector<std::u16string>& arguments,
                            LPCWSTR currentDirectory, PROCESS_INFORMATION* information) {
  if (!application || !*application || !information) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string path = WithForwardSlashes(PlatformFileName(Utf16ToUtf8(application)));
  std::vector<std::string> argv{path};
  for (const auto& argument : arguments) argv.push_back(Utf16ToUtf8(argument));
  std::optional<std::string> directory;
  if (currentDirectory && *currentDirectory) {
    directory = WithForwardSlashes(Utf16ToUtf8(currentDirectory));
  }

  auto state = std::make_shared<ChildState>();
  pid_t pid = 0;
  int pidfd = -1;
  {
    // Registered before the reaper can run, so OpenProcess finds the child.
    Children& children = TheChildren();
    std::lock_guard<std::mutex> guard(children.lock);
    const int error = Spawn(path, argv, directory ? &*directory : nullptr, pid);
    if (error != 0) {
      SetLastError(ErrorFromSpawn(error));
      return FALSE;
    }
    // Our unreaped child's pid cannot be reused, so this pidfd is the child.
    pidfd = PidfdOpen(pid);
    children.running[pid] = state;
  }
  if (!StartReaper(pid, state)) {
    if (pidfd >= 0) ::close(pidfd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (pidfd < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  HANDLE handle = AddHandle(std::make_shared<ProcessObject>(pid, pidfd, state));
  if (!handle) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  information->hProcess = handle;
  information->hThread = nullptr;
  information->dwProcessId = static_cast<DWORD>(pid);
  information->dwThreadId = static_cast<DWORD>(pid);  // the main thread's id is the pid
  return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  const pid_t pid = static_cast<pid_t>(processId);
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<ChildState> child;
  int pidfd = -1;
  int error = 0;
  {
    Children& children = TheChildren();
    std::lock_guard<std::mutex> guard(children.lock);
    pidfd = PidfdOpen(pid);
    error = errno;
    auto found = children.running.find(pid);
    if (found != children.running.end()) child = found->second;
  }
  if (pidfd < 0) {
    SetLastError(error == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE handle = AddHandle(std::make_shared<ProcessObject>(pid, pidfd, std::move(child)));
  if (!handle) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  auto object = FindHandleAs<ProcessObject>(process);
  if (!object) return FALSE;
  if (object->child()) object->child()->Terminating(exitCode);
  if (::syscall(SYS_pidfd_send_signal, object->pidfd(), SIGKILL, nullptr, 0) != 0) {
    if (errno == ESRCH) return TRUE;  // already gone
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  auto object = FindHandleAs<ProcessObject>(process);
  if (!object || !exitCode) {
    if (object) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (object->child()) {
    *exitCode = object->child()->ExitCode().value_or(STILL_ACTIVE);
    return TRUE;
  }
  if (!object->PollExit(0)) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  SetLastError(ERROR_NOT_SUPPORTED);  // the exit status of another's child is not ours to read
  return FALSE;
}

DWORD GetProcessId(HANDLE process) {
  auto object = FindHandleAs<ProcessObject>(process);
  return object ? static_cast<DWORD>(object->pid()) : 0;
}

DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size) {
  auto object = FindHandleAs<ProcessObject>(process);
  if (!object) return 0;
  if (module || !fileName || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char target[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(object->pid()) + "/exe";
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  // Still running afterwards, so the id was not reused while we read.
  if (length <= 0 || object->PollExit(0)) {
    SetLastError(length <= 0 && errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return 0;
  }
  const std::u16string path = Utf8ToUtf16(std::string(target, static_cast<size_t>(length)));
  const DWORD copied = std::min<DWORD>(static_cast<DWORD>(path.size()), size - 1);
  std::copy_n(path.data(), copied, fileName);
  fileName[copied] = u'\0';
  if (copied < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return copied;
}
