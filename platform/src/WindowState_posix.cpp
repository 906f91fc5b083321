// Window geometry and state: SetWindowPos and ShowWindow with their
// messages, queries, parents and owners, text, enabling and z-order.
#include <algorithm>
#include <cstring>

#include "DisplayConnection.h"
#include "LastError.h"
#include "Process.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

// Copies the rectangle under the state lock so callers can use it afterwards without holding
// StateMutex() while messages are sent. A top-level window's rectangle is in screen coordinates; a
// child's is in its parent's client coordinates.
RECT CurrentRect(const std::shared_ptr<WindowRecord>& record) {
  StateLock lock(StateMutex());
  return record->rect;
}

// Applies a new rectangle; returns what changed.
void ApplyRect(const std::shared_ptr<WindowRecord>& record, const RECT& rect, bool* moved,
               bool* sized) {
  // The new rectangle is compared with the old one to get the two flags. For example, old
  // {10,10,110,60} and new {20,10,120,60} gives moved true and sized false, since the width stays
  // 100. Only a size change rebuilds a top-level buffer, and that happens under the lock. Syncing
  // with the display and invalidating the parent happen after the lock is released.
  RECT old;
  {
    StateLock lock(StateMutex());
    old = record->rect;
    record->rect = rect;
    *moved = old.left != rect.left || old.top != rect.top;
    *sized = (old.right - old.left) != (rect.right - rect.left) ||
             (old.bottom - old.top) != (rect.bottom - rect.top);
    if (*sized && record->isTopLevel()) ResizeBackBuffer(*record);
  }
  if ((*moved || *sized) && record->isTopLevel()) {
    if (DisplayConnection* display = DisplayOf(record)) display->SyncGeometry(*record);
  }
  if ((*moved || *sized) && record->kind == WindowKind::Child) {
    // The parent shows what the child uncovered.
    if (auto parent = FindWindow(record->parent)) {
      // Both the old and the new area are repainted in the parent. For example, old {0,0,50,50}
      // and new {30,0,80,50} invalidate {0,0,80,50}.
      RECT both;
      UnionRect(&both, &old, &rect);
      InvalidateRecord(parent, &both);
    }
  }
}

// Children are kept bottom to top. HWND_BOTTOM puts the child first; every other insertAfter
// value, including a specific window, puts it on top. Message-only windows have no z-order and are
// ignored.
void ApplyZOrder(const std::shared_ptr<WindowRecord>& record, HWND insertAfter) {
  if (record->kind == WindowKind::Child) {
    StateLock lock(StateMutex());
    auto parent = FindWindow(record->parent);
    if (!parent) return;
    // The handle is erased before it is reinserted, so it never appears twice in the list.
    std::erase(parent->children, record->handle);
    if (insertAfter == HWND_BOTTOM) {
      parent->children.insert(parent->children.begin(), record->handle);
    } else {
      parent->children.push_back(record->handle);
    }
    return;
  }
  if (!record->isTopLevel()) return;
  if (insertAfter == HWND_BOTTOM) {
    LowerTopLevel(record->handle);
    return;
  }
  // HWND_TOPMOST and HWND_NOTOPMOST only switch the style bit and then raise the window like
  // HWND_TOP. The display receives the hints before the raise, so it sees the new topmost state.
  if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    StateLock lock(StateMutex());
    if (insertAfter == HWND_TOPMOST) {
      record->exStyle |= WS_EX_TOPMOST;
    } else {
      record->exStyle &= ~WS_EX_TOPMOST;
    }
  }
  RaiseTopLevel(record->handle);
  if (DisplayConnection* display = DisplayOf(record)) {
    display->SyncHints(*record);
    display->Raise(*record);
  }
}

// Returns false when visibility did not change, so nothing is repainted. A window being shown
// repaints itself completely. A child being hidden makes its parent repaint the area it covered;
// its rectangle is already in the parent's client coordinates. A top-level window being hidden is
// only synced with the display.
bool ApplyVisibility(const std::shared_ptr<WindowRecord>& record, bool visible) {
  {
    StateLock lock(StateMutex());
    if (record->visible == visible) return false;
    record->visible = visible;
  }
  if (record->isTopLevel()) {
    if (DisplayConnection* display = DisplayOf(record)) display->SyncVisibility(*record);
  }
  if (visible) {
    InvalidateRecord(record, nullptr);
  } else if (record->kind == WindowKind::Child) {
    if (auto parent = FindWindow(record->parent)) {
      const RECT area = CurrentRect(record);
      InvalidateRecord(parent, &area);
    }
  }
  return true;
}

// Starts from the default limits and lets the window procedure adjust them through
// WM_GETMINMAXINFO. The position is taken relative to the work area, and negative sizes become 0.
// For example, work area {0,0,1920,1040}, ptMaxPosition (-8,-8) and ptMaxSize (1936,1056) give
// {-8,-8,1928,1048}.
RECT MaximizedRect(const std::shared_ptr<WindowRecord>& record) {
  MINMAXINFO info = DefaultMinMaxInfo();
  SendToWindow(record, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const RECT work = WorkAreaRect();
  const int left = work.left + info.ptMaxPosition.x;
  const int top = work.top + info.ptMaxPosition.y;
  return RECT{left, top, left + std::max<LONG>(info.ptMaxSize.x, 0),
              top + std::max<LONG>(info.ptMaxSize.y, 0)};
}

void SetShowState(const std::shared_ptr<WindowRecord>& record, ShowState state) {
  StateLock lock(StateMutex());
  record->state = state;
}

ShowState GetShowState(const std::shared_ptr<WindowRecord>& record) {
  StateLock lock(StateMutex());
  return record->state;
}

bool Visible(const std::shared_ptr<WindowRecord>& record) {
  StateLock lock(StateMutex());
  return record->visible;
}

// The restore target is recorded here. restoreToMaximized notes whether the window was maximized.
// restoreRect is saved only from the Normal state, so a maximized rectangle never replaces it. The
// rectangle itself stays as it is, and a minimized window still counts as visible.
// WM_WINDOWPOSCHANGED is sent directly, without WM_WINDOWPOSCHANGING.
void Minimize(const std::shared_ptr<WindowRecord>& record) {
  if (GetShowState(record) == ShowState::Minimized) return;
  {
    StateLock lock(StateMutex());
    record->restoreToMaximized = record->state == ShowState::Maximized;
    if (record->state == ShowState::Normal) record->restoreRect = record->rect;
    record->state = ShowState::Minimized;
    record->visible = true;
  }
  if (DisplayConnection* display = DisplayOf(record)) display->SyncVisibility(*record);
  DeactivateIfActive(record);
  // The size flag tells DefWindowProcW to send WM_SIZE (SIZE_MINIMIZED).
  WINDOWPOS changed{ValueToHandle(record->handle),
                    nullptr,
                    0,
                    0,
                    0,
                    0,
                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE};
  // The message reports the unchanged current rectangle.
  const RECT rect = CurrentRect(record);
  changed.x = rect.left;
  changed.y = rect.top;
  changed.cx = rect.right - rect.left;
  changed.cy = rect.bottom - rect.top;
  SendToWindow(record, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
}

// Coming from Minimized, restoreRect keeps the rectangle saved before minimizing. MaximizedRect
// runs while the old state is still set. The state becomes Maximized before SetWindowPosOnOwner,
// so the WM_WINDOWPOSCHANGED handlers already see it.
void Maximize(const std::shared_ptr<WindowRecord>& record) {
  const ShowState state = GetShowState(record);
  if (state == ShowState::Maximized) return;
  {
    StateLock lock(StateMutex());
    if (state == ShowState::Normal) record->restoreRect = record->rect;
  }
  const RECT target = MaximizedRect(record);
  const bool wasMinimized = state == ShowState::Minimized;
  SetShowState(record, ShowState::Maximized);
  // Leaving the minimized state changes what the display should show, so its visibility is synced
  // again.
  if (wasMinimized) {
    if (DisplayConnection* display = DisplayOf(record)) display->SyncVisibility(*record);
  }
  SetWindowPosOnOwner(record, nullptr, target.left, target.top, target.right - target.left,
                      target.bottom - target.top,
                      SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

// Already Normal: returns at once, so SW_RESTORE on a normal window only goes on to the visibility
// step of ShowWindowOnOwner.
void Restore(const std::shared_ptr<WindowRecord>& record) {
  const ShowState state = GetShowState(record);
  if (state == ShowState::Normal) return;
  bool toMaximized = false;
  RECT target;
  {
    StateLock lock(StateMutex());
    toMaximized = state == ShowState::Minimized && record->restoreToMaximized;
    target = record->restoreRect;
  }
  // A window that was minimized from the maximized state goes back to maximized. The state is set
  // to Normal first, and Maximize then does the work.
  if (toMaximized) {
    SetShowState(record, ShowState::Normal);
    Maximize(record);
    return;
  }
  SetShowState(record, ShowState::Normal);
  if (state == ShowState::Minimized) {
    if (DisplayConnection* display = DisplayOf(record)) display->SyncVisibility(*record);
  }
  // Puts back restoreRect with SWP_SHOWWINDOW, sending the full WM_WINDOWPOSCHANGING and
  // WM_WINDOWPOSCHANGED pair.
  SetWindowPosOnOwner(record, nullptr, target.left, target.top, target.right - target.left,
                      target.bottom - target.top,
                      SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

// Returns the earlier visibility, as the Win32 call does. Only the commands listed below activate
// the window. SW_SHOWNA, SW_SHOWNOACTIVATE and the minimize commands fall outside that list.
BOOL ShowWindowOnOwner(const std::shared_ptr<WindowRecord>& record, int command) {
  const bool wasVisible = Visible(record);
  const HWND window = ValueToHandle(record->handle);
  const bool activates = command == SW_SHOWNORMAL || command == SW_SHOW ||
                         command == SW_SHOWMAXIMIZED || command == SW_RESTORE ||
                         command == SW_SHOWDEFAULT;
  // Hiding sends WM_SHOWWINDOW FALSE before the window actually disappears, and hands activation
  // on only after it is hidden.
  if (command == SW_HIDE) {
    if (!wasVisible) return FALSE;
    SendToWindow(record, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPosOnOwner(record, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    DeactivateIfActive(record);
    return TRUE;
  }
  // WM_SHOWWINDOW TRUE is sent only to a hidden window. The procedure may destroy the window in
  // response, so every later step first checks that it is still alive.
  if (!wasVisible) SendToWindow(record, WM_SHOWWINDOW, TRUE, 0);
  if (!IsAlive(record)) return wasVisible;
  switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // Minimizing returns straight away: the window neither activates nor takes the visibility
      // step below.
      Minimize(record);
      return wasVisible;
    case SW_SHOWMAXIMIZED:
      Maximize(record);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      Restore(record);
      break;
    default:
      break;
  }
  if (!IsAlive(record)) return wasVisible;
  // Maximize or Restore did nothing, or the command fell to the default branch, so the window is
  // shown in place.
  if (!Visible(record)) {
    SetWindowPosOnOwner(record, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  // WS_EX_NOACTIVATE is read through GetWindowLongW at this point because the procedure may have
  // changed the style during the messages above.
  if (activates && record->isTopLevel() && IsAlive(record) &&
      (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE) == 0) {
    ActivateTopLevel(record, WA_ACTIVE);
  }
  return wasVisible ? TRUE : FALSE;
}

// Message-only windows have no geometry, so they are rejected with ERROR_INVALID_WINDOW_HANDLE. An
// unknown handle gets its error from FindWindowOrFail.
std::shared_ptr<WindowRecord> OwnerRecordFor(HWND window) {
  auto record = FindWindowOrFail(window);
  if (record && record->kind == WindowKind::MessageOnly) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return record;
}

}  // namespace

// With SWP_NOMOVE or SWP_NOSIZE, the current values are filled in so WM_WINDOWPOSCHANGING sees
// real numbers. The procedure may rewrite the position and the flags, and everything after that
// uses its result ('applied'). Negative sizes become 0. For example, current {100,100,300,200},
// x=150, y=120, cx=-5 and cy=80 give target {150,120,150,200}.
BOOL SetWindowPosOnOwner(const std::shared_ptr<WindowRecord>& record, HWND insertAfter, int x,
                         int y, int cx, int cy, UINT flags) {
  const HWND window = ValueToHandle(record->handle);
  const RECT current = CurrentRect(record);
  WINDOWPOS position{window, insertAfter, x, y, cx, cy, flags};
  if (flags & SWP_NOMOVE) {
    position.x = current.left;
    position.y = current.top;
  }
  if (flags & SWP_NOSIZE) {
    position.cx = current.right - current.left;
    position.cy = current.bottom - current.top;
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    CallWindow(record, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
    // A window destroyed during WM_WINDOWPOSCHANGING gets FALSE, and none of the change is
    // applied.
    if (!IsAlive(record)) return FALSE;
  }
  const UINT applied = position.flags;
  RECT target = current;
  if (!(applied & SWP_NOMOVE))
    OffsetRect(&target, position.x - current.left, position.y - current.top);
  if (!(applied & SWP_NOSIZE)) {
    target.right = target.left + std::max(position.cx, 0);
    target.bottom = target.top + std::max(position.cy, 0);
  }
  bool moved = false;
  bool sized = false;
  ApplyRect(record, target, &moved, &sized);
  // Steps run in this order: rectangle, z-order, visibility, repaint. When both SWP_SHOWWINDOW and
  // SWP_HIDEWINDOW are set, hiding wins because it runs last.
  if (!(applied & SWP_NOZORDER)) ApplyZOrder(record, position.hwndInsertAfter);
  bool shownOrHidden = false;
  if (applied & SWP_SHOWWINDOW) shownOrHidden = ApplyVisibility(record, true);
  if (applied & SWP_HIDEWINDOW) shownOrHidden = ApplyVisibility(record, false);
  // A size change repaints the whole client area unless SWP_NOREDRAW is set. A move alone repaints
  // nothing here.
  if (sized && !(applied & SWP_NOREDRAW)) InvalidateRecord(record, nullptr);

  WINDOWPOS changed{window,     position.hwndInsertAfter,   target.left,
                    target.top, target.right - target.left, target.bottom - target.top,
                    applied};
  // When the position or size did not actually change, SWP_NOMOVE or SWP_NOSIZE is added, so the
  // receiver can tell that nothing moved or resized.
  if (!moved) changed.flags |= SWP_NOMOVE;
  if (!sized) changed.flags |= SWP_NOSIZE;
  (void)shownOrHidden;
  CallWindow(record, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
  return TRUE;
}

// A report that matches the rectangle already held sends no messages.
void ApplyNativeGeometry(const std::shared_ptr<WindowRecord>& record, const RECT& rect) {
  const RECT current = CurrentRect(record);
  if (EqualRect(&current, &rect)) return;
  SetWindowPosOnOwner(record, nullptr, rect.left, rect.top, rect.right - rect.left,
                      rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Iconic reports only act when they change the state. They use SW_SHOWMINNOACTIVE, so minimizing
// through the display never activates a window.
void ApplyNativeIconic(const std::shared_ptr<WindowRecord>& record, bool iconic) {
  const ShowState state = GetShowState(record);
  if (iconic && state != ShowState::Minimized) ShowWindowOnOwner(record, SW_SHOWMINNOACTIVE);
  if (!iconic && state == ShowState::Minimized) ShowWindowOnOwner(record, SW_RESTORE);
}

// ApplyRect calls this under StateMutex(). The new pixels start as opaque white, and the top-left
// overlap is copied row by row because the two strides differ. For example, going from 100x50 to
// 80x60 keeps 80x50 of the old pixels and leaves rows 50 to 59 white. Negative sizes give an empty
// buffer.
void ResizeBackBuffer(WindowRecord& record) {
  const int width = std::max(record.width(), 0);
  const int height = std::max(record.height(), 0);
  BackBuffer& buffer = record.buffer;
  if (buffer.width == width && buffer.height == height) return;
  std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
  const int keepWidth = std::min(width, buffer.width);
  const int keepHeight = std::min(height, buffer.height);
  for (int row = 0; row < keepHeight; ++row) {
    std::memcpy(&pixels[static_cast<size_t>(row) * width],
                &buffer.pixels[static_cast<size_t>(row) * buffer.width], keepWidth * 4);
  }
  buffer.pixels.swap(pixels);
  buffer.width = width;
  buffer.height = height;
}

// On the owner thread the work runs inline. Otherwise it is queued as a task in the owner's
// incoming list, and the caller blocks without a time limit. It reads 'done' under its own queue's
// mutex, which guards the flags of the sends it makes.
LRESULT RunOnOwner(const std::shared_ptr<WindowRecord>& record, std::function<LRESULT()> work) {
  if (IsOwnerThread(record)) return work();
  auto sent = std::make_shared<SentMessage>();
  sent->window = ValueToHandle(record->handle);
  sent->task = std::move(work);
  auto self = CurrentQueueShared();
  // A caller without a queue cannot wait for a reply, so the result is 0.
  if (!self) return 0;
  sent->sender = self;
  {
    std::lock_guard lock(record->queue->mutex);
    // Once the owner thread has ended, the task is never queued and the result is 0.
    if (record->queue->dead) return 0;
    record->queue->incoming.push_back(sent);
  }
  record->queue->Wake();
  for (;;) {
    {
      std::lock_guard lock(self->mutex);
      if (sent->done) break;
    }
    // Serving incoming sends while waiting lets two threads that run work on each other's windows
    // both make progress instead of blocking each other.
    self->RunIncoming();
    {
      std::lock_guard lock(self->mutex);
      if (sent->done) break;
    }
    self->Wait(-1);
  }
  return sent->failed ? 0 : sent->result;
}

}  // namespace platform_internal

using namespace platform_internal;

// A window counts as visible only if it and every parent up to its first non-child window are
// visible. An unknown window or a missing parent gives FALSE, and so does a parent chain longer
// than 256.
BOOL IsWindowVisible(HWND window) {
  auto record = FindWindow(window);
  StateLock lock(StateMutex());
  for (int depth = 0; record && depth < 256; ++depth) {
    if (!record->visible) return FALSE;
    if (record->kind != WindowKind::Child) return TRUE;
    record = FindWindow(record->parent);
  }
  return FALSE;
}

// Unknown handles report FALSE.
BOOL IsZoomed(HWND window) {
  auto record = FindWindow(window);
  if (!record) return FALSE;
  return GetShowState(record) == ShowState::Maximized ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  auto record = FindWindow(window);
  if (!record) return FALSE;
  return GetShowState(record) == ShowState::Minimized ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  auto record = FindWindow(window);
  if (!record) return FALSE;
  StateLock lock(StateMutex());
  return record->enabled ? TRUE : FALSE;
}

// The work runs on the thread that owns the window, and the result carries the earlier visibility.
BOOL ShowWindow(HWND window, int command) {
  auto record = OwnerRecordFor(window);
  if (!record) return FALSE;
  return static_cast<BOOL>(RunOnOwner(
      record, [record, command] { return LRESULT{ShowWindowOnOwner(record, command)}; }));
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto record = OwnerRecordFor(window);
  if (!record) return FALSE;
  // The lambda captures the arguments by value, so they remain valid while a task waits in another
  // thread's queue.
  return static_cast<BOOL>(RunOnOwner(record, [=] {
    return LRESULT{SetWindowPosOnOwner(record, insertAfter, x, y, cx, cy, flags)};
  }));
}

// A repaint value of FALSE becomes SWP_NOREDRAW, so a resize invalidates nothing.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  auto record = OwnerRecordFor(window);
  if (!record || !rect) return FALSE;
  StateLock lock(StateMutex());
  // A child's stored rectangle is relative to its parent, so it is converted through its screen
  // origin. The client area fills the whole window rectangle here.
  if (record->kind == WindowKind::Child) {
    const POINT origin = ScreenOrigin(record);
    *rect = RECT{origin.x, origin.y, origin.x + record->width(), origin.y + record->height()};
  } else {
    *rect = record->rect;
  }
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  auto record = OwnerRecordFor(window);
  if (!record || !rect) return FALSE;
  StateLock lock(StateMutex());
  *rect = RECT{0, 0, record->width(), record->height()};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  auto record = OwnerRecordFor(window);
  if (!record || !point) return FALSE;
  StateLock lock(StateMutex());
  const POINT origin = ScreenOrigin(record);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  auto record = OwnerRecordFor(window);
  if (!record || !point) return FALSE;
  StateLock lock(StateMutex());
  const POINT origin = ScreenOrigin(record);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// A null window means screen coordinates, with origin 0,0. The offset is packed into the return
// value, dx in the low word and dy in the high word. For example, from client origin (100,50) to
// (30,20) gives dx 70 and dy 30, which is 0x001E0046.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT fromOrigin{0, 0};
  POINT toOrigin{0, 0};
  if (from && !ClientToScreen(from, &fromOrigin)) return 0;
  if (to && !ClientToScreen(to, &toOrigin)) return 0;
  const int dx = fromOrigin.x - toOrigin.x;
  const int dy = fromOrigin.y - toOrigin.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Clears the last error so a result of 0 from two equal origins can be told apart from a
  // failure.
  SetLastError(0);
  return static_cast<int>(static_cast<WORD>(dx) |
                          (static_cast<DWORD>(static_cast<WORD>(dy)) << 16));
}

// The point is in the parent's client coordinates. Visible children are tried from the top of the
// bottom-to-top list down. Only one level is searched, and the parent itself is returned when no
// child contains the point.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  auto record = FindWindow(parent);
  if (!record) return nullptr;
  StateLock lock(StateMutex());
  for (auto it = record->children.rbegin(); it != record->children.rend(); ++it) {
    auto child = FindWindow(*it);
    if (!child || !child->visible) continue;
    if (PtInRect(&child->rect, point)) return ValueToHandle(child->handle);
  }
  return parent;
}

// A stable partition moves topmost windows after the others while keeping the order within each
// group. The scan from the end then tries windows from the highest down. Minimized windows and
// windows embedded in another process's window are skipped.
HWND WindowFromPoint(POINT point) {
  auto windows = TopLevelWindows();
  StateLock lock(StateMutex());
  // Topmost windows lie above the others.
  std::stable_partition(windows.begin(), windows.end(),
                        [](const auto& record) { return !(record->exStyle & WS_EX_TOPMOST); });
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const auto& record = *it;
    if (!record->visible || record->state == ShowState::Minimized || record->foreignParent)
      continue;
    if (!PtInRect(&record->rect, point)) continue;
    // The region is tested in coordinates relative to the window's top-left corner.
    if (record->region &&
        !record->region->Contains(point.x - record->rect.left, point.y - record->rect.top)) {
      continue;
    }
    HWND found = ValueToHandle(record->handle);
    POINT local{point.x - record->rect.left, point.y - record->rect.top};
    // Descends through nested children, up to 64 levels, moving the point into each child's client
    // coordinates. StateMutex() is recursive, so ChildWindowFromPoint can lock it again here.
    for (int depth = 0; depth < 64; ++depth) {
      HWND child = ChildWindowFromPoint(found, local);
      if (!child || child == found) break;
      auto childRecord = FindWindow(child);
      local.x -= childRecord->rect.left;
      local.y -= childRecord->rect.top;
      found = child;
    }
    return found;
  }
  return nullptr;
}

HWND GetParent(HWND window) {
  auto record = FindWindowOrFail(window);
  if (!record) return nullptr;
  StateLock lock(StateMutex());
  // A child, or a top-level window embedded in a foreign window, reports its parent. Any other
  // window reports its owner.
  if (record->kind == WindowKind::Child || record->foreignParent) return record->parent;
  return record->owner;
}

HWND SetParent(HWND window, HWND newParent) {
  auto record = OwnerRecordFor(window);
  if (!record) return nullptr;
  if (!record->isTopLevel() || record->kind == WindowKind::Child) {
    // Moving children between parents is not needed by anyone here.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // The only change supported is embedding this top-level window in another process's native
  // window, or detaching it when newParent is null. The result is the previous foreign parent, or
  // null.
  return reinterpret_cast<HWND>(RunOnOwner(record, [record, newParent]() -> LRESULT {
    HWND previous = nullptr;
    {
      StateLock lock(StateMutex());
      previous = record->foreignParent ? record->parent : nullptr;
    }
    // A parent inside this process is refused.
    if (newParent && FindWindow(newParent)) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return 0;
    }
    std::uint64_t nativeParent = 0;
    if (newParent) {
      NATIVEWINDOWINFO info{};
      if (!GetNativeWindowInfo(newParent, &info)) return 0;
      nativeParent = info.window;
    }
    DisplayConnection* display = DisplayOf(record);
    if (display && !display->Reparent(*record, nativeParent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Without a display connection, the foreign parent must still pass IsWindow before it is
    // recorded.
    if (newParent && !display && !IsWindow(newParent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    StateLock lock(StateMutex());
    record->parent = newParent;
    record->foreignParent = newParent != nullptr;
    SetLastError(0);
    return reinterpret_cast<LRESULT>(previous);
  }));
}

// Only GW_OWNER and GW_CHILD are handled. GW_CHILD gives the topmost child, the last one in the
// bottom-to-top list.
HWND GetWindow(HWND window, UINT command) {
  auto record = FindWindowOrFail(window);
  if (!record) return nullptr;
  StateLock lock(StateMutex());
  switch (command) {
    case GW_OWNER:
      return record->isTopLevel() ? record->owner : nullptr;
    case GW_CHILD:
      return record->children.empty() ? nullptr : ValueToHandle(record->children.back());
    default:
      SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
  }
}

HWND GetAncestor(HWND window, UINT flags) {
  auto record = FindWindowOrFail(window);
  if (!record) return nullptr;
  StateLock lock(StateMutex());
  switch (flags) {
    case GA_PARENT:
      return record->kind == WindowKind::Child ? record->parent : nullptr;
    case GA_ROOT: {
      auto top = TopLevelOf(record);
      // A message-only window has no top-level window, so GA_ROOT returns the window itself.
      return top ? ValueToHandle(top->handle) : window;
    }
    case GA_ROOTOWNER: {
      auto top = TopLevelOf(record);
      // Follows owners for up to 64 steps and stops at an owner that is no longer registered.
      for (int depth = 0; top && top->owner && depth < 64; ++depth) {
        auto owner = FindWindow(top->owner);
        if (!owner) break;
        top = owner;
      }
      return top ? ValueToHandle(top->handle) : window;
    }
    default:
      return nullptr;
  }
}

// Walks up the parent links of child windows. It returns TRUE when any link names 'parent' and
// stops at the first non-child window or after 256 steps.
BOOL IsChild(HWND parent, HWND window) {
  auto record = FindWindow(window);
  StateLock lock(StateMutex());
  for (int depth = 0; record && record->kind == WindowKind::Child && depth < 256; ++depth) {
    if (record->parent == parent) return TRUE;
    record = FindWindow(record->parent);
  }
  return FALSE;
}

// Returns whether the window was disabled before the call. When the state is unchanged, no
// WM_ENABLE is sent.
BOOL EnableWindow(HWND window, BOOL enable) {
  auto record = FindWindowOrFail(window);
  if (!record) return FALSE;
  bool wasDisabled = false;
  {
    StateLock lock(StateMutex());
    wasDisabled = !record->enabled;
    if (record->enabled == (enable != FALSE)) return wasDisabled ? TRUE : FALSE;
    record->enabled = enable != FALSE;
  }
  // Capture and focus are dropped before WM_ENABLE is sent.
  if (!enable) {
    // A disabled window keeps neither focus nor capture.
    if (GetCapture() == window) ReleaseCapture();
    if (GetFocus() == window) SetFocus(nullptr);
  }
  SendToWindow(record, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  auto record = FindWindowOrFail(window);
  if (!record) return FALSE;
  // A null text is sent as an empty string. The result is whatever the procedure returns for
  // WM_SETTEXT.
  return static_cast<BOOL>(
      SendToWindow(record, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")));
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  // The buffer is emptied first, so an unknown window still leaves a terminated empty string
  // behind.
  buffer[0] = 0;
  auto record = FindWindowOrFail(window);
  if (!record) return 0;
  return static_cast<int>(SendToWindow(record, WM_GETTEXT, static_cast<WPARAM>(capacity),
                                       reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) {
  auto record = FindWindowOrFail(window);
  if (!record) return 0;
  return static_cast<int>(SendToWindow(record, WM_GETTEXTLENGTH, 0, 0));
}

BOOL BringWindowToTop(HWND window) {
  auto record = OwnerRecordFor(window);
  if (!record) return FALSE;
  // The window is raised without activation. For a child this only reorders it among its siblings.
  if (!SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
    return FALSE;
  }
  // Like the foreground lock of Windows: only a process that is active
  // already moves activation between its windows.
  if (GetActiveWindow()) {
    std::shared_ptr<WindowRecord> top;
    {
      StateLock lock(StateMutex());
      top = TopLevelOf(record);
    }
    // Activation runs on the thread that owns the top-level window. The top-level window is looked
    // up under the lock, and that lock is released before the task is sent.
    if (top)
      RunOnOwner(top, [top] {
        ActivateTopLevel(top, WA_ACTIVE);
        return LRESULT{0};
      });
  }
  return TRUE;
}
