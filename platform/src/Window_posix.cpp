// Window classes, the window registry, creation and destruction, window
// data and procedures.
#include <algorithm>
#include <atomic>
#include <map>

#include "DisplayConnection.h"
#include "LastError.h"
#include "Process.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

// Last-error codes for a bad index in the window-long and class-long calls, an unknown class, and
// a class name that is already registered.
constexpr DWORD kErrorInvalidIndex = 1413;
constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorClassExists = 1410;
// Size used when width is CW_USEDEFAULT; the height argument is then ignored as well.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Process-wide, never destroyed (other threads may still run at exit).
struct Registry {
  // Guards windows, classes and nextAtom only; topLevelOrder is guarded by StateMutex instead.
  std::mutex mutex;
  // A record counts as existing only while it is in this map, which is what FindWindow and IsAlive
  // check.
  std::unordered_map<DWORD, std::shared_ptr<WindowRecord>> windows;
  // Keyed by the case-folded name from ClassKey, so lookups by atom must scan every entry.
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;
  // Each new class takes the current value and increments it under the mutex; the built-in message
  // class takes the first one.
  ATOM nextAtom = 0xC000;
  std::vector<DWORD> topLevelOrder;  // bottom to top; guarded by StateMutex()
};

Registry& TheRegistry() {
  // Built once, on first use, on the heap and never freed. The built-in message class is added
  // before any caller can see the registry, so it always exists, and UnregisterClassW refuses to
  // remove it.
  static Registry* registry = [] {
    auto* created = new Registry;
    auto message = std::make_shared<WindowClass>();
    message->atom = created->nextAtom++;
    message->procedure = DefWindowProcW;
    created->classes[u"message"] = message;
    return created;
  }();
  return *registry;
}

// Class names compare without regard to ASCII case, as on Windows.
std::u16string ClassKey(LPCWSTR name) {
  // Only A to Z are folded; every other character keeps its value, so "MyWnd" and "mywnd" share
  // the key "mywnd".
  std::u16string key;
  for (; *name; ++name) {
    const char16_t c = *name;
    key.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
  }
  return key;
}

// A pointer value below 0x10000 is taken as an atom number passed in place of a string, never
// dereferenced.
bool IsAtom(LPCWSTR name) { return reinterpret_cast<UINT_PTR>(name) < 0x10000; }

std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // With an atom, every class is compared by atom, and the result is null when none matches.
  if (IsAtom(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(name));
    for (const auto& [key, value] : registry.classes) {
      if (value->atom == atom) return value;
    }
    return nullptr;
  }
  auto found = registry.classes.find(ClassKey(name));
  return found == registry.classes.end() ? nullptr : found->second;
}

// A child needs both WS_CHILD and a parent that exists; WS_CHILD with a null or unknown parent
// gives a top-level window.
WindowKind KindFor(DWORD style, HWND parent) {
  if (parent == HWND_MESSAGE) return WindowKind::MessageOnly;
  if ((style & WS_CHILD) && parent && FindWindow(parent)) return WindowKind::Child;
  return WindowKind::TopLevel;
}

// Geometry and state of a new window, before WM_NCCREATE.
void InitialState(WindowRecord& record, DWORD exStyle, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, LPCWSTR name) {
  // Held for the whole setup; FindWindow inside takes the registry mutex, so the lock order here
  // is StateMutex, then registry mutex.
  StateLock lock(StateMutex());
  record.kind = KindFor(style, parent);
  // WS_VISIBLE is dropped so the window starts hidden; CreateWindowExW shows it only after
  // WM_CREATE succeeds.
  record.style = style & ~WS_VISIBLE;
  record.exStyle = exStyle;
  record.enabled = (style & WS_DISABLED) == 0;
  if (name) record.text = name;
  // Message-only windows get no rectangle, parent, owner, back buffer or z-order slot.
  if (record.kind == WindowKind::MessageOnly) return;
  // CW_USEDEFAULT in x zeroes y too, whatever y was. Negative sizes clamp to zero: x=10, width=-5
  // gives left=right=10.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  record.rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  if (record.kind == WindowKind::Child) {
    record.parent = parent;
    // For a child, the menu argument carries the control id.
    record.id = reinterpret_cast<LONG_PTR>(menu);
    // Children are appended in creation order, which is the order DestroyTree destroys them in.
    if (auto parentRecord = FindWindow(parent)) parentRecord->children.push_back(record.handle);
    return;
  }
  record.parent = nullptr;
  // A top-level window's parent argument becomes its owner, reduced to the owner's top-level
  // ancestor; a message-only owner has none, so no owner is set.
  if (parent && parent != HWND_MESSAGE) {
    // A top-level window's "parent" is its owner; owners are top-level.
    auto owner = FindWindow(parent);
    if (owner) {
      if (!owner->isTopLevel()) owner = TopLevelOf(owner);
      if (owner) record.owner = ValueToHandle(owner->handle);
    }
  }
  // The new top-level window goes to the end of the z-order list, which is the top.
  ResizeBackBuffer(record);
  TheRegistry().topLevelOrder.push_back(record.handle);
}

// Only top-level windows get a native window. No display, or a zero id from CreateNativeWindow,
// leaves nativeWindow at 0 and creation goes on.
void MakeNativeWindow(const std::shared_ptr<WindowRecord>& record) {
  if (!record->isTopLevel()) return;
  DisplayConnection* display = ThreadDisplay(*record->queue);
  if (!display) return;
  const std::uint64_t native = display->CreateNativeWindow(*record);
  if (!native) return;
  {
    StateLock lock(StateMutex());
    record->nativeWindow = native;
  }
  // Published after StateMutex is released.
  PublishNativeWindow(*record, display->DisplayName().c_str());
}

// Erasing from topLevelOrder does nothing for children and message-only windows, which are never
// in it.
void RemoveFromTree(WindowRecord& record) {
  StateLock lock(StateMutex());
  if (record.kind == WindowKind::Child) {
    if (auto parent = FindWindow(record.parent)) std::erase(parent->children, record.handle);
  }
  std::erase(TheRegistry().topLevelOrder, record.handle);
}

// Finishes a window: no more messages reach it after this.
void TearDown(const std::shared_ptr<WindowRecord>& record) {
  ThreadQueue& queue = *record->queue;
  const HWND window = ValueToHandle(record->handle);
  // The native window is withdrawn and destroyed first, and nativeWindow is then cleared under
  // StateMutex.
  if (record->nativeWindow) {
    WithdrawNativeWindow(record->handle);
    if (DisplayConnection* display = DisplayOf(record)) display->DestroyNativeWindow(*record);
    StateLock lock(StateMutex());
    record->nativeWindow = 0;
  }
  RemoveFromTree(*record);
  // Once unregistered, FindWindow returns null and IsAlive is false, so SendToWindow stops
  // reaching it; messages already queued are purged below.
  UnregisterWindow(record->handle);
  ForgetInputWindow(record->handle);
  ForgetPaint(queue, record->handle);
  KillWindowTimers(queue, window);
  ReleaseWindowEndpoint(*record, queue);
  // Pending sends are collected under the queue lock and failed only after it is released, so a
  // sender's mutex is never taken while queue.mutex is held.
  std::deque<std::shared_ptr<SentMessage>> refused;
  {
    std::lock_guard lock(queue.mutex);
    // Posted messages for this window are dropped without notice.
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
  // Each waiting sender is marked done and failed, then woken, so its send returns instead of
  // waiting on a window that no longer exists.
  for (auto& sent : refused) {
    {
      std::lock_guard lock(sent->sender->mutex);
      sent->done = true;
      sent->failed = true;
    }
    sent->sender->Wake();
  }
}

// Returns true only the first time for a record, so destruction runs once even when a handler
// destroys its window again.
bool MarkDestroying(const std::shared_ptr<WindowRecord>& record) {
  std::lock_guard lock(record->mutex);
  // A WM_DESTROY handler that destroys its own window again.
  if (record->destroying) return false;
  record->destroying = true;
  return true;
}

// Scans the z-order snapshot from bottom to top, reading each owner under StateMutex.
std::vector<std::shared_ptr<WindowRecord>> OwnedWindows(DWORD owner) {
  std::vector<std::shared_ptr<WindowRecord>> owned;
  for (const auto& record : TopLevelWindows()) {
    StateLock lock(StateMutex());
    if (HandleToValue(record->owner) == owner) owned.push_back(record);
  }
  return owned;
}

// Order: owned windows on the same thread, then hide, deactivate and repaint the parent,
// WM_DESTROY to this window, then its children depth first, WM_NCDESTROY last, then teardown.
// Owned windows on other threads are left alone.
void DestroyTree(const std::shared_ptr<WindowRecord>& record) {
  if (!MarkDestroying(record)) return;
  for (const auto& owned : OwnedWindows(record->handle)) {
    if (owned->threadId == record->threadId) DestroyTree(owned);
  }
  bool wasVisible = false;
  {
    StateLock lock(StateMutex());
    // Visibility is cleared under the lock; the display and the parent are updated only if the
    // window was visible.
    wasVisible = record->visible;
    record->visible = false;
  }
  if (wasVisible && record->isTopLevel()) {
    if (DisplayConnection* display = DisplayOf(record)) display->SyncVisibility(*record);
  }
  DeactivateIfActive(record);
  // A visible child leaves a gap in its parent, so that rectangle, in the parent's coordinates, is
  // invalidated.
  if (wasVisible && record->kind == WindowKind::Child) {
    RECT area;
    {
      StateLock lock(StateMutex());
      area = record->rect;
    }
    if (auto parent = FindWindow(record->parent)) InvalidateRecord(parent, &area);
  }
  CallWindow(record, WM_DESTROY, 0, 0);
  // Copied because each child's TearDown erases it from this list while the loop runs.
  std::vector<DWORD> children;
  {
    StateLock lock(StateMutex());
    children = record->children;
  }
  for (DWORD child : children) {
    // A child that is already gone is skipped.
    if (auto childRecord = FindWindow(child)) DestroyTree(childRecord);
  }
  CallWindow(record, WM_NCDESTROY, 0, 0);
  TearDown(record);
}

}  // namespace

// Never freed, like the registry; recursive, so code already holding it may call functions here
// that lock it again.
std::recursive_mutex& StateMutex() {
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}

std::shared_ptr<WindowRecord> FindWindow(DWORD handle) {
  // Handle 0 is never a window.
  if (handle == 0) return nullptr;
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.windows.find(handle);
  return found == registry.windows.end() ? nullptr : found->second;
}

std::shared_ptr<WindowRecord> FindWindow(HWND window) { return FindWindow(HandleToValue(window)); }

// Sets ERROR_INVALID_WINDOW_HANDLE when the handle is unknown, for callers that then return
// failure.
std::shared_ptr<WindowRecord> FindWindowOrFail(HWND window) {
  auto record = FindWindow(window);
  if (!record) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return record;
}

bool IsLocalHandleTaken(DWORD handle) { return FindWindow(handle) != nullptr; }

void RegisterWindow(const std::shared_ptr<WindowRecord>& record) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Replaces any record already stored under the same handle.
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
  // The result follows the hash map's order, not creation order.
  for (const auto& [handle, record] : registry.windows) {
    if (record->threadId == threadId) found.push_back(record);
  }
  return found;
}

std::shared_ptr<WindowRecord> TopLevelOf(const std::shared_ptr<WindowRecord>& record) {
  auto current = record;
  // Climbs parent links until a top-level window is found; a message-only window, a missing parent
  // or more than 256 steps gives null.
  for (int depth = 0; current && depth < 256; ++depth) {
    if (current->kind == WindowKind::TopLevel) return current;
    if (current->kind != WindowKind::Child) return nullptr;
    current = FindWindow(current->parent);
  }
  return nullptr;
}

std::vector<std::shared_ptr<WindowRecord>> TopLevelWindows() {
  std::vector<DWORD> order;
  {
    // Copied under StateMutex and resolved outside it; handles whose records have gone are
    // skipped. The result runs bottom to top.
    StateLock lock(StateMutex());
    order = TheRegistry().topLevelOrder;
  }
  std::vector<std::shared_ptr<WindowRecord>> windows;
  for (DWORD handle : order) {
    if (auto record = FindWindow(handle)) windows.push_back(record);
  }
  return windows;
}

void RaiseTopLevel(DWORD handle) {
  StateLock lock(StateMutex());
  auto& order = TheRegistry().topLevelOrder;
  // Handles not in the list, such as children, are ignored.
  if (std::find(order.begin(), order.end(), handle) == order.end()) return;
  std::erase(order, handle);
  order.push_back(handle);
}

// Moves the window to the front of the list, which is the bottom.
void LowerTopLevel(DWORD handle) {
  StateLock lock(StateMutex());
  auto& order = TheRegistry().topLevelOrder;
  if (std::find(order.begin(), order.end(), handle) == order.end()) return;
  std::erase(order, handle);
  order.insert(order.begin(), handle);
}

POINT OffsetInTopLevel(const std::shared_ptr<WindowRecord>& record) {
  POINT offset{0, 0};
  auto current = record;
  // Sums child origins up to the first non-child. A child at (5,7) inside a child at (10,20) gives
  // (15,27); the top-level's own origin is not included.
  for (int depth = 0; current && current->kind == WindowKind::Child && depth < 256; ++depth) {
    offset.x += current->rect.left;
    offset.y += current->rect.top;
    current = FindWindow(current->parent);
  }
  return offset;
}

POINT ScreenOrigin(const std::shared_ptr<WindowRecord>& record) {
  const POINT offset = OffsetInTopLevel(record);
  auto top = TopLevelOf(record);
  if (!top) return offset;
  // Adds the top-level origin: with the top-level at (100,50), (15,27) becomes (115,77). Without a
  // top-level, the offset alone is returned.
  return POINT{offset.x + top->rect.left, offset.y + top->rect.top};
}

bool IsOwnerThread(const std::shared_ptr<WindowRecord>& record) {
  return record->threadId == GetCurrentThreadId();
}

bool IsAlive(const std::shared_ptr<WindowRecord>& record) {
  // Compares the record pointer, so a stale record whose handle now names another window counts as
  // dead.
  return record && FindWindow(record->handle) == record;
}

LRESULT CallWindow(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wParam,
                   LPARAM lParam) {
  WNDPROC procedure = nullptr;
  {
    // The procedure is read under the record mutex and called after release, so a procedure may
    // replace itself through SetWindowLongPtrW; null falls back to DefWindowProcW.
    std::lock_guard lock(record->mutex);
    procedure = record->procedure;
  }
  const HWND window = ValueToHandle(record->handle);
  return procedure ? procedure(window, message, wParam, lParam)
                   : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT SendToWindow(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wParam,
                     LPARAM lParam) {
  // A dead window yields 0; the owner thread is called directly, and other threads go through
  // SendMessageW.
  if (!IsAlive(record)) return 0;
  if (IsOwnerThread(record)) return CallWindow(record, message, wParam, lParam);
  return SendMessageW(ValueToHandle(record->handle), message, wParam, lParam);
}

}  // namespace platform_internal

using namespace platform_internal;

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  // Atoms, a missing name and a missing procedure are refused; a name already registered in any
  // case fails with kErrorClassExists. Only procedure, style and cursor are kept.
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
  auto created = std::make_shared<WindowClass>();
  created->atom = registry.nextAtom++;
  created->procedure = windowClass->lpfnWndProc;
  created->style = windowClass->style;
  created->cursor = static_cast<HCURSOR>(windowClass->hCursor);
  registry.classes[key] = created;
  return created->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (!className || IsAtom(className)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto key = ClassKey(className);
  // The built-in message class cannot be removed and the instance is ignored; windows already
  // created keep their own reference to a removed class.
  if (key == u"message" || registry.classes.erase(key) == 0) {
    SetLastError(kErrorCannotFindClass);
    return FALSE;
  }
  return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  auto windowClass = className ? FindClass(className) : nullptr;
  if (!windowClass) {
    SetLastError(kErrorCannotFindClass);
    return nullptr;
  }
  // The window belongs to the calling thread's queue.
  auto queue = CurrentQueueShared();
  if (!queue) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto record = std::make_shared<WindowRecord>();
  record->threadId = queue->threadId();
  record->queue = queue;
  record->procedure = windowClass->procedure;
  record->windowClass = windowClass;
  // The handle must exist before InitialState, which stores it in the parent's children or in
  // topLevelOrder.
  if (!ClaimWindowHandle(*record, *queue)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  InitialState(*record, exStyle, style, x, y, width, height, parent, menu, windowName);
  // Registered before WM_NCCREATE so that FindWindow and handle-based calls work inside the
  // procedure during creation.
  RegisterWindow(record);
  MakeNativeWindow(record);
  const HWND window = ValueToHandle(record->handle);

  // HWND_MESSAGE is passed to the procedure as a null parent.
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
  // WM_NCCREATE returning 0 or WM_CREATE returning -1 aborts: WM_NCDESTROY is sent without
  // WM_DESTROY, and MarkDestroying first keeps a DestroyWindow call from the procedure from
  // destroying it twice.
  if (!CallWindow(record, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
      CallWindow(record, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    MarkDestroying(record);
    CallWindow(record, WM_NCDESTROY, 0, 0);
    TearDown(record);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Shown only if the procedure did not destroy the window during creation.
  if ((style & WS_VISIBLE) && IsAlive(record)) ShowWindow(window, SW_SHOW);
  return window;
}

BOOL DestroyWindow(HWND window) {
  auto record = FindWindowOrFail(window);
  if (!record) return FALSE;
  // Only the owner thread may destroy a window.
  if (!IsOwnerThread(record)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DestroyTree(record);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  if (!window) return FALSE;
  if (FindWindow(window)) return TRUE;
  // Handles of windows in other processes also count.
  return IsRemoteWindow(HandleToValue(window)) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  if (auto record = FindWindow(window)) {
    if (processId) *processId = GetCurrentProcessId();
    return record->threadId;
  }
  // For a remote window, the looked-up process id is both stored and returned.
  const DWORD remote = window ? RemoteWindowProcessId(HandleToValue(window)) : 0;
  if (remote == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = remote;
  return remote;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  auto record = FindWindowOrFail(window);
  if (!record) return 0;
  switch (index) {
    case GWLP_USERDATA: {
      std::lock_guard lock(record->mutex);
      return record->userData;
    }
    case GWLP_WNDPROC: {
      std::lock_guard lock(record->mutex);
      return reinterpret_cast<LONG_PTR>(record->procedure);
    }
    case GWL_STYLE: {
      StateLock lock(StateMutex());
      // The state bits come from the live fields, so they follow ShowWindow, EnableWindow and
      // maximize or minimize changes.
      return static_cast<LONG_PTR>(record->style | (record->visible ? WS_VISIBLE : 0) |
                                   (record->enabled ? 0 : WS_DISABLED) |
                                   (record->state == ShowState::Maximized ? WS_MAXIMIZE : 0) |
                                   (record->state == ShowState::Minimized ? WS_MINIMIZE : 0));
    }
    case GWL_EXSTYLE: {
      StateLock lock(StateMutex());
      return static_cast<LONG_PTR>(record->exStyle);
    }
    case GWLP_ID: {
      StateLock lock(StateMutex());
      return record->id;
    }
    default:
      SetLastError(kErrorInvalidIndex);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  auto record = FindWindowOrFail(window);
  if (!record) return 0;
  LONG_PTR previous = 0;
  switch (index) {
    case GWLP_USERDATA: {
      std::lock_guard lock(record->mutex);
      previous = record->userData;
      record->userData = value;
      return previous;
    }
    case GWLP_WNDPROC: {
      // A null procedure is refused and the current one is kept.
      if (value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      std::lock_guard lock(record->mutex);
      previous = reinterpret_cast<LONG_PTR>(record->procedure);
      record->procedure = reinterpret_cast<WNDPROC>(value);
      return previous;
    }
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // Read through the getter, so the previous style includes the state bits.
      previous = GetWindowLongPtrW(window, index);
      {
        StateLock lock(StateMutex());
        if (index == GWL_STYLE) {
          // Visibility, enabling and the show state have calls of their own.
          constexpr DWORD kStateBits = WS_VISIBLE | WS_DISABLED | WS_MAXIMIZE | WS_MINIMIZE;
          // Setting WS_OVERLAPPEDWINDOW | WS_VISIBLE stores only WS_OVERLAPPEDWINDOW and leaves
          // visibility as it was.
          record->style = static_cast<DWORD>(value) & ~kStateBits;
        } else {
          record->exStyle = static_cast<DWORD>(value);
        }
      }
      if (record->isTopLevel()) {
        // The display hints are updated through RunOnOwner, with the record held by shared_ptr
        // inside the lambda.
        RunOnOwner(record, [record] {
          if (DisplayConnection* display = DisplayOf(record)) display->SyncHints(*record);
          return LRESULT{0};
        });
      }
      return previous;
    }
    case GWLP_ID: {
      StateLock lock(StateMutex());
      previous = record->id;
      record->id = value;
      return previous;
    }
    default:
      SetLastError(kErrorInvalidIndex);
      return 0;
  }
}

LONG GetWindowLongW(HWND window, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  // Style values are widened through DWORD so a top bit such as 0x80000000 stays positive; other
  // indexes are sign-extended.
  const LONG_PTR wide = (index == GWL_STYLE || index == GWL_EXSTYLE)
                            ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                            : static_cast<LONG_PTR>(value);
  return static_cast<LONG>(SetWindowLongPtrW(window, index, wide));
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  // A null procedure yields 0 without a call.
  if (!procedure) return 0;
  return procedure(window, message, wParam, lParam);
}

ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
  auto record = FindWindowOrFail(window);
  if (!record) return 0;
  // Only GCL_HCURSOR is supported.
  if (index != GCL_HCURSOR || !record->windowClass) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  StateLock lock(StateMutex());
  const auto previous = reinterpret_cast<ULONG_PTR>(record->windowClass->cursor);
  // The class is shared, so the new cursor applies to every window of that class.
  record->windowClass->cursor = reinterpret_cast<HCURSOR>(value);
  return previous;
}

ULONG_PTR GetClassLongPtrW(HWND window, int index) {
  auto record = FindWindowOrFail(window);
  if (!record) return 0;
  if (index != GCL_HCURSOR || !record->windowClass) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  StateLock lock(StateMutex());
  return reinterpret_cast<ULONG_PTR>(record->windowClass->cursor);
}

DWORD SetClassLongW(HWND window, int index, LONG value) {
  // The value is zero-extended through DWORD, and the result is cut to 32 bits.
  return static_cast<DWORD>(
      SetClassLongPtrW(window, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
}

DWORD GetClassLongW(HWND window, int index) {
  return static_cast<DWORD>(GetClassLongPtrW(window, index));
}
