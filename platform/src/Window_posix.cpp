// Window classes, the window registry, creation and destruction, window
// data and procedures.
#include <algorithm>
#include <atomic>
#include <map>

#include "LastError.h"
#include "Process.h"
#include "TextUtf.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

constexpr DWORD kErrorInvalidIndex = 1413;
constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorClassExists = 1410;

struct WindowClass {
  ATOM atom = 0;
  WNDPROC procedure = nullptr;
};

// Process-wide, never destroyed (other threads may still run at exit).
struct Registry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<WindowRecord>> windows;
  std::map<std::u16string, WindowClass> classes;
  ATOM nextAtom = 0xC000;
};

Registry& TheRegistry() {
  static Registry* registry = [] {
    auto* created = new Registry;
    created->classes[u"message"] = WindowClass{created->nextAtom++, DefWindowProcW};
    return created;
  }();
  return *registry;
}

// Class names compare without regard to ASCII case, as on Windows.
std::u16string ClassKey(LPCWSTR name) {
  std::u16string key;
  for (; *name; ++name) {
    const char16_t c = *name;
    key.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
  }
  return key;
}

bool IsAtom(LPCWSTR name) { return reinterpret_cast<UINT_PTR>(name) < 0x10000; }

bool FindClass(LPCWSTR name, WindowClass* out) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (IsAtom(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(name));
    for (const auto& [key, value] : registry.classes) {
      if (value.atom == atom) {
        *out = value;
        return true;
      }
    }
    return false;
  }
  auto found = registry.classes.find(ClassKey(name));
  if (found == registry.classes.end()) return false;
  *out = found->second;
  return true;
}

// Finishes a window: no more messages reach it after this.
void TearDown(const std::shared_ptr<WindowRecord>& record) {
  UnregisterWindow(record->handle);
  ThreadQueue& queue = *record->queue;
  const HWND window = ValueToHandle(record->handle);
  KillWindowTimers(queue, window);
  ReleaseWindowEndpoint(*record, queue);
  std::deque<std::shared_ptr<SentMessage>> refused;
  {
    std::lock_guard lock(queue.mutex);
    std::erase_if(queue.posted, [window](const MSG& message) { return message.hwnd == window; });
    for (auto it = queue.incoming.begin(); it != queue.incoming.end();) {
      if ((*it)->window == window) {
        refused.push_back(std::move(*it));
        it = queue.incoming.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& sent : refused) {
    {
      std::lock_guard lock(sent->sender->mutex);
      sent->done = true;
      sent->failed = true;
    }
    sent->sender->Wake();
  }
}

}  // namespace

std::shared_ptr<WindowRecord> FindWindow(DWORD handle) {
  if (handle == 0) return nullptr;
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.windows.find(handle);
  return found == registry.windows.end() ? nullptr : found->second;
}

std::shared_ptr<WindowRecord> FindWindow(HWND window) { return FindWindow(HandleToValue(window)); }

bool IsLocalHandleTaken(DWORD handle) { return FindWindow(handle) != nullptr; }

void RegisterWindow(const std::shared_ptr<WindowRecord>& record) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.windows[record->handle] = record;
}

void UnregisterWindow(DWORD handle) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.windows.erase(handle);
}

std::vector<std::shared_ptr<WindowRecord>> WindowsOfThread(DWORD threadId) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  std::vector<std::shared_ptr<WindowRecord>> found;
  for (const auto& [handle, record] : registry.windows) {
    if (record->threadId == threadId) found.push_back(record);
  }
  return found;
}

LRESULT CallWindow(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wParam,
                   LPARAM lParam) {
  WNDPROC procedure = nullptr;
  {
    std::lock_guard lock(record->mutex);
    procedure = record->procedure;
  }
  const HWND window = ValueToHandle(record->handle);
  return procedure ? procedure(window, message, wParam, lParam)
                   : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace platform_internal

using namespace platform_internal;

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || IsAtom(windowClass->lpszClassName) ||
      !windowClass->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto key = ClassKey(windowClass->lpszClassName);
  if (registry.classes.count(key)) {
    SetLastError(kErrorClassExists);
    return 0;
  }
  const ATOM atom = registry.nextAtom++;
  registry.classes[key] = WindowClass{atom, windowClass->lpfnWndProc};
  return atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (!className || IsAtom(className)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto key = ClassKey(className);
  if (key == u"message" || registry.classes.erase(key) == 0) {
    SetLastError(kErrorCannotFindClass);
    return FALSE;
  }
  return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  WindowClass windowClass;
  if (!className || !FindClass(className, &windowClass)) {
    SetLastError(kErrorCannotFindClass);
    return nullptr;
  }
  auto queue = CurrentQueueShared();
  if (!queue) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto record = std::make_shared<WindowRecord>();
  record->threadId = queue->threadId();
  record->queue = queue;
  record->procedure = windowClass.procedure;
  record->parent = parent;
  if (!ClaimWindowHandle(*record, *queue)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  RegisterWindow(record);
  const HWND window = ValueToHandle(record->handle);

  CREATESTRUCTW create{param,
                       instance,
                       menu,
                       parent == HWND_MESSAGE ? nullptr : parent,
                       height,
                       width,
                       y,
                       x,
                       static_cast<LONG>(style),
                       windowName,
                       className,
                       exStyle};
  if (!CallWindow(record, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
      CallWindow(record, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    CallWindow(record, WM_NCDESTROY, 0, 0);
    TearDown(record);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return window;
}

BOOL DestroyWindow(HWND window) {
  auto record = FindWindow(window);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (record->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    std::lock_guard lock(record->mutex);
    // A WM_DESTROY handler that destroys its own window again.
    if (record->destroying) return TRUE;
    record->destroying = true;
  }
  CallWindow(record, WM_DESTROY, 0, 0);
  CallWindow(record, WM_NCDESTROY, 0, 0);
  TearDown(record);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  if (!window) return FALSE;
  if (FindWindow(window)) return TRUE;
  return IsRemoteWindow(HandleToValue(window)) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  if (auto record = FindWindow(window)) {
    if (processId) *processId = GetCurrentProcessId();
    return record->threadId;
  }
  const DWORD remote = window ? RemoteWindowProcessId(HandleToValue(window)) : 0;
  if (remote == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = remote;
  return remote;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  auto record = FindWindow(window);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard lock(record->mutex);
  switch (index) {
    case GWLP_USERDATA:
      return record->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(record->procedure);
    default:
      SetLastError(kErrorInvalidIndex);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  auto record = FindWindow(window);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard lock(record->mutex);
  LONG_PTR previous = 0;
  switch (index) {
    case GWLP_USERDATA:
      previous = record->userData;
      record->userData = value;
      return previous;
    case GWLP_WNDPROC:
      if (value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      previous = reinterpret_cast<LONG_PTR>(record->procedure);
      record->procedure = reinterpret_cast<WNDPROC>(value);
      return previous;
    default:
      SetLastError(kErrorInvalidIndex);
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  if (!procedure) return 0;
  return procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}
