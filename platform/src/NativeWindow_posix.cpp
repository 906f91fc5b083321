// The display connections of threads, the native-window file of the
// embedding contract (R/wnd/<handle>.x11) and the queue descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "DisplayConnection.h"
#include "LastError.h"
#include "Process.h"
#include "RuntimeDirectory.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

// Handle 42 gives "<wnd directory>/0000002a.x11": eight zero-padded hex digits. The path is empty
// when the runtime directory is refused.
std::string NativeFilePath(DWORD handle) {
  const std::string directory = RuntimeSubdirectory("wnd");
  if (directory.empty()) return {};
  char name[32];
  std::snprintf(name, sizeof name, "/%08x.x11", static_cast<unsigned>(handle));
  return directory + name;
}

// Reads R/wnd/<handle>.x11: a regular file of this user.
bool ReadNativeFile(DWORD handle, NATIVEWINDOWINFO* info) {
  // O_NOFOLLOW rejects a symlink, and only a regular file owned by the effective user is read.
  const std::string path = NativeFilePath(handle);
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  char text[512] = {};
  const bool trusted =
      ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
  // One read of at most 511 bytes; anything past that is ignored, and the zeroed buffer keeps the
  // text terminated.
  const ssize_t got = trusted ? ::read(fd, text, sizeof text - 1) : -1;
  ::close(fd);
  if (got <= 0) return false;
  std::istringstream lines(std::string(text, static_cast<size_t>(got)));
  std::string line;
  *info = NATIVEWINDOWINFO{};
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "display") {
      std::snprintf(info->display, sizeof info->display, "%s", value.c_str());
    } else if (key == "window") {
      info->window = std::strtoull(value.c_str(), nullptr, 10);
    } else if (key == "pid") {
      info->processId = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    }
  }
  // Without a nonzero window and a display name the file is rejected.
  if (info->window == 0 || info->display[0] == 0) return false;
  info->backend = DISPLAY_BACKEND_X11;
  return true;
}

}  // namespace

// Each thread queue opens its X11 connection on first use and adds its descriptor to the queue's
// watch so display events wake the queue. A connection that has died is kept but reported as null.
DisplayConnection* ThreadDisplay(ThreadQueue& queue) {
  if (!queue.display && UsingX11()) {
    queue.display = OpenX11Connection();
    if (queue.display) queue.AddDisplayWatch(queue.display->Descriptor());
  }
  if (queue.display && !queue.display->Alive()) return nullptr;
  return queue.display.get();
}

// A window uses the connection of the thread queue that owns it, and only while that connection is
// alive.
DisplayConnection* DisplayOf(const std::shared_ptr<WindowRecord>& record) {
  if (!record || !record->nativeWindow || !record->queue) return nullptr;
  DisplayConnection* display = record->queue->display.get();
  return display && display->Alive() ? display : nullptr;
}

void CloseThreadDisplay(ThreadQueue& queue) {
  if (!queue.display) return;
  // The watch is removed before the connection is reset, so the queue never watches a closed
  // descriptor.
  queue.RemoveDisplayWatch(queue.display->Descriptor());
  queue.display.reset();
}

// Writing to "<path>.tmp" and renaming over the path means a reader sees either a complete file or
// the previous one. The mode is set to 0600 before the rename, matching the ownership check in
// ReadNativeFile.
void PublishNativeWindow(const WindowRecord& record, const char* display) {
  const std::string path = NativeFilePath(record.handle);
  if (path.empty()) return;
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "display=" << display << "\n"
        << "window=" << record.nativeWindow << "\n"
        << "pid=" << GetCurrentProcessId() << "\n";
    if (!out) {
      LogPlatform("cannot write %s", temporary.c_str());
      return;
    }
  }
  ::chmod(temporary.c_str(), 0600);
  // If the rename fails, the temporary file is removed.
  if (::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

void WithdrawNativeWindow(DWORD handle) {
  const std::string path = NativeFilePath(handle);
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace platform_internal

using namespace platform_internal;

DWORD GetDisplayBackend() { return UsingX11() ? DISPLAY_BACKEND_X11 : DISPLAY_BACKEND_HEADLESS; }

// A window of this process is answered from its own record; any other window is answered from its
// published file, accepted only when the file's pid matches the process reported for that handle.
BOOL GetNativeWindowInfo(HWND window, NATIVEWINDOWINFO* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = NATIVEWINDOWINFO{};
  if (auto record = FindWindow(window)) {
    std::uint64_t native = 0;
    {
      // nativeWindow is read under the state lock because other threads update it.
      StateLock lock(StateMutex());
      native = record->nativeWindow;
    }
    DisplayConnection* display = DisplayOf(record);
    if (!native || !display) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    info->backend = DISPLAY_BACKEND_X11;
    std::snprintf(info->display, sizeof info->display, "%s", display->DisplayName().c_str());
    info->window = native;
    info->processId = GetCurrentProcessId();
    return TRUE;
  }
  const DWORD handle = HandleToValue(window);
  // Handle 0 never names a remote window.
  const DWORD owner = handle ? RemoteWindowProcessId(handle) : 0;
  if (owner == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The file must be the live window's, not a leftover of an earlier owner.
  if (!ReadNativeFile(handle, info) || info->processId != owner) {
    *info = NATIVEWINDOWINFO{};
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return TRUE;
}
