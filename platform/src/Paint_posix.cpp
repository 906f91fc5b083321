// Invalid areas, WM_PAINT, device contexts over back buffers, presenting
// and saving what windows show.
#include <algorithm>
#include <mutex>
#include <set>

#include "DisplayConnection.h"
#include "LastError.h"
#include "PngWriter.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

// An HDC is a pointer to one of these: the painted window's handle, the top-level record whose
// back buffer it draws into, the window's offset in that buffer, and the clip.
struct DeviceContext {
  DWORD window = 0;
  std::shared_ptr<WindowRecord> topLevel;
  POINT origin{};
  RECT clip{};  // buffer coordinates
};

// Every HDC handed out and not yet released is listed here.
struct ContextTable {
  std::mutex mutex;
  std::set<DeviceContext*> live;
};

ContextTable& Contexts() {
  // Allocated once and never destroyed, so no order of static destruction affects it.
  static auto* table = new ContextTable;
  return *table;
}

// An HDC is looked up in the table before it is dereferenced, so a released or foreign value gives
// null.
DeviceContext* FindContext(HDC dc) {
  auto* context = reinterpret_cast<DeviceContext*>(dc);
  auto& table = Contexts();
  std::lock_guard lock(table.mutex);
  return table.live.count(context) ? context : nullptr;
}

// Every window from this one up through its parents must be visible and not minimized, and the
// chain must end at a top-level window, so message-only and other kinds give false. The 256-level
// cap stops a parent cycle from looping forever.
bool IsVisibleChain(const std::shared_ptr<WindowRecord>& record) {
  auto current = record;
  for (int depth = 0; current && depth < 256; ++depth) {
    if (!current->visible || current->state == ShowState::Minimized) return false;
    if (current->kind != WindowKind::Child) return current->kind == WindowKind::TopLevel;
    current = FindWindow(current->parent);
  }
  return false;
}

// The part of the top-level buffer a window may paint: its client area
// clipped by every parent. Caller holds StateMutex().
RECT VisibleAreaInBuffer(const std::shared_ptr<WindowRecord>& record) {
  // A child at offset (10,10), size 100x50, inside a parent at (0,0), size 80x40, is cut to
  // (10,10,80,40).
  const POINT offset = OffsetInTopLevel(record);
  RECT area{offset.x, offset.y, offset.x + record->width(), offset.y + record->height()};
  auto current = record;
  for (int depth = 0; current && current->kind == WindowKind::Child && depth < 256; ++depth) {
    auto parent = FindWindow(current->parent);
    if (!parent) break;
    const POINT parentOffset = OffsetInTopLevel(parent);
    const RECT parentArea{parentOffset.x, parentOffset.y, parentOffset.x + parent->width(),
                          parentOffset.y + parent->height()};
    IntersectRect(&area, &area, &parentArea);
    current = parent;
  }
  return area;
}

// A window is queued at most once, and the queue is woken after its lock is released.
void AddPending(ThreadQueue& queue, DWORD handle) {
  {
    std::lock_guard lock(queue.mutex);
    if (std::find(queue.paintPending.begin(), queue.paintPending.end(), handle) !=
        queue.paintPending.end()) {
      return;
    }
    queue.paintPending.push_back(handle);
  }
  queue.Wake();
}

// Clears the invalid area and drops the window from the paint queue, so no WM_PAINT follows.
void Validate(const std::shared_ptr<WindowRecord>& record) {
  {
    StateLock lock(StateMutex());
    record->hasInvalid = false;
    record->invalid = RECT{};
  }
  ForgetPaint(*record->queue, record->handle);
}

// clientClip is in client coordinates. With an origin of (5,5), a clip of (0,0,20,20) becomes
// (5,5,25,25), which is then cut to the visible area.
HDC NewContext(const std::shared_ptr<WindowRecord>& record, const RECT& clientClip) {
  auto* context = new DeviceContext;
  {
    StateLock lock(StateMutex());
    context->window = record->handle;
    context->topLevel = TopLevelOf(record);
    context->origin = OffsetInTopLevel(record);
    RECT clip = clientClip;
    OffsetRect(&clip, context->origin.x, context->origin.y);
    const RECT visible = VisibleAreaInBuffer(record);
    IntersectRect(&context->clip, &clip, &visible);
  }
  auto& table = Contexts();
  std::lock_guard lock(table.mutex);
  table.live.insert(context);
  return reinterpret_cast<HDC>(context);
}

// The context leaves the table before anything else, so a second release of the same HDC finds
// nothing. A non-empty clip is then shown on screen.
void FinishContext(DeviceContext* context) {
  {
    auto& table = Contexts();
    std::lock_guard lock(table.mutex);
    table.live.erase(context);
  }
  if (context->topLevel && !IsRectEmpty(&context->clip))
    PresentRect(context->topLevel, context->clip);
  delete context;
}

std::shared_ptr<WindowRecord> PaintableRecord(HWND window) {
  auto record = FindWindowOrFail(window);
  if (!record) return nullptr;
  if (record->kind == WindowKind::MessageOnly) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return record;
}

// Pixels are premultiplied ARGB. With alpha 128 and red 64, red becomes (64*255+64)/128 = 128.
// Results are capped at 255, and alpha 0 becomes fully clear.
std::uint32_t Unpremultiply(std::uint32_t pixel) {
  const std::uint32_t alpha = pixel >> 24;
  if (alpha == 255) return pixel;
  if (alpha == 0) return 0;
  auto channel = [alpha](std::uint32_t value) {
    return std::min<std::uint32_t>(255, (value * 255 + alpha / 2) / alpha);
  };
  return (alpha << 24) | (channel((pixel >> 16) & 0xFF) << 16) |
         (channel((pixel >> 8) & 0xFF) << 8) | channel(pixel & 0xFF);
}

// The back buffer as a picture: straight alpha, the region's outside clear.
void BufferPicture(const std::shared_ptr<WindowRecord>& record, int* width, int* height,
                   std::vector<std::uint32_t>* pixels) {
  // The whole copy is made under the state lock so the buffer cannot change partway.
  StateLock lock(StateMutex());
  *width = record->buffer.width;
  *height = record->buffer.height;
  pixels->resize(record->buffer.pixels.size());
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = Unpremultiply(record->buffer.pixels[i]);
  if (!record->region) return;
  for (int y = 0; y < *height; ++y) {
    int left = 0;
    int right = 0;
    // RowSpan gives one span per row; a row without one is cleared entirely.
    if (!record->region->RowSpan(y, &left, &right)) left = right = 0;
    for (int x = 0; x < *width; ++x) {
      if (x < left || x >= right) (*pixels)[static_cast<size_t>(y) * *width + x] = 0;
    }
  }
}

}  // namespace

// The invalid area is kept as one rectangle, so (0,0,10,10) followed by (20,20,30,30) becomes
// (0,0,30,30). Areas are clipped to the client area. Overlapped children are gathered under the
// lock and invalidated after it is released, because the recursive call takes the lock again.
void InvalidateRecord(const std::shared_ptr<WindowRecord>& record, const RECT* rect) {
  std::vector<std::pair<std::shared_ptr<WindowRecord>, RECT>> children;
  {
    StateLock lock(StateMutex());
    if (record->kind == WindowKind::MessageOnly || !IsVisibleChain(record)) return;
    const RECT client{0, 0, record->width(), record->height()};
    RECT area = client;
    // A rectangle that misses the client area changes nothing.
    if (rect && !IntersectRect(&area, rect, &client)) return;
    if (IsRectEmpty(&area)) return;
    if (record->hasInvalid) {
      UnionRect(&record->invalid, &record->invalid, &area);
    } else {
      record->invalid = area;
      record->hasInvalid = true;
    }
    // Children lie over their parent: what the parent repaints, they repaint.
    for (DWORD handle : record->children) {
      auto child = FindWindow(handle);
      if (!child || !child->visible) continue;
      RECT overlap;
      if (!IntersectRect(&overlap, &area, &child->rect)) continue;
      OffsetRect(&overlap, -child->rect.left, -child->rect.top);
      children.emplace_back(child, overlap);
    }
  }
  AddPending(*record->queue, record->handle);
  for (auto& [child, overlap] : children) InvalidateRecord(child, &overlap);
}

// The first window in queue order that still has an invalid area and a visible chain is returned.
// Stale entries are dropped on the way, while windows skipped by the filter stay pending.
HWND TakePaintWindow(ThreadQueue& queue, HWND filter) {
  std::vector<DWORD> pending;
  {
    std::lock_guard lock(queue.mutex);
    if (queue.paintPending.empty()) return nullptr;
    pending = queue.paintPending;
  }
  for (DWORD handle : pending) {
    auto record = FindWindow(handle);
    bool paintable = false;
    {
      StateLock lock(StateMutex());
      paintable = record && record->hasInvalid && IsVisibleChain(record);
    }
    if (!paintable) {
      ForgetPaint(queue, handle);
      continue;
    }
    if (filter && HandleToValue(filter) != handle) continue;
    return ValueToHandle(handle);
  }
  return nullptr;
}

void ForgetPaint(ThreadQueue& queue, DWORD handle) {
  std::lock_guard lock(queue.mutex);
  std::erase(queue.paintPending, handle);
}

// Only the owning thread presents, and only through a live connection.
void PresentRect(const std::shared_ptr<WindowRecord>& topLevel, const RECT& rect) {
  if (!topLevel || !topLevel->nativeWindow || !IsOwnerThread(topLevel)) return;
  if (DisplayConnection* display = DisplayOf(topLevel)) display->Present(*topLevel, rect);
}

}  // namespace platform_internal

using namespace platform_internal;

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
  auto record = PaintableRecord(window);
  if (!record) return FALSE;
  InvalidateRecord(record, rect);
  return TRUE;
}

// With an invalid area of (0,0,50,50), the rectangle (0,0,100,100) covers it and validates
// everything, while (0,0,40,40) leaves it unchanged. A null rectangle always validates.
BOOL ValidateRect(HWND window, const RECT* rect) {
  auto record = PaintableRecord(window);
  if (!record) return FALSE;
  bool empty = false;
  {
    StateLock lock(StateMutex());
    if (rect && record->hasInvalid) {
      // Only a rectangle that covers the invalid one validates it (the
      // invalid area is kept as one rectangle).
      RECT covered;
      UnionRect(&covered, rect, &record->invalid);
      empty = EqualRect(&covered, rect) != FALSE;
    } else {
      empty = true;
    }
  }
  if (empty) Validate(record);
  return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  auto record = PaintableRecord(window);
  if (!record) return FALSE;
  StateLock lock(StateMutex());
  if (rect) *rect = record->hasInvalid ? record->invalid : RECT{};
  // The return value tells whether any invalid area exists.
  return record->hasInvalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  auto record = PaintableRecord(window);
  if (!record) return FALSE;
  // order grows while it is walked, building the window and all its descendants breadth-first with
  // parents before children. An index is used because push_back would invalidate iterators.
  std::vector<std::shared_ptr<WindowRecord>> order{record};
  for (size_t i = 0; i < order.size(); ++i) {
    StateLock lock(StateMutex());
    for (DWORD child : order[i]->children) {
      if (auto childRecord = FindWindow(child)) order.push_back(childRecord);
    }
  }
  for (const auto& each : order) {
    bool invalid = false;
    {
      StateLock lock(StateMutex());
      // Each window is checked just before its turn, since a parent's BeginPaint may have
      // invalidated it in the meantime.
      invalid = each->hasInvalid;
    }
    if (invalid) SendToWindow(each, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, void*, UINT flags) {
  // Only RDW_INVALIDATE and RDW_UPDATENOW have an effect.
  if ((flags & RDW_INVALIDATE) && !InvalidateRect(window, rect, FALSE)) return FALSE;
  if (flags & RDW_UPDATENOW) return UpdateWindow(window);
  return TRUE;
}

// The invalid area becomes rcPaint and the clip. The window is then validated and any overlapped
// children are invalidated again so they paint after it. With no invalid area the clip is empty
// and EndPaint presents nothing.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  auto record = PaintableRecord(window);
  if (!record || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  RECT area{};
  std::vector<std::pair<std::shared_ptr<WindowRecord>, RECT>> covered;
  {
    StateLock lock(StateMutex());
    area = record->hasInvalid ? record->invalid : RECT{};
    for (DWORD handle : record->children) {
      auto child = FindWindow(handle);
      RECT overlap;
      if (!child || !child->visible || !IntersectRect(&overlap, &area, &child->rect)) continue;
      OffsetRect(&overlap, -child->rect.left, -child->rect.top);
      covered.emplace_back(child, overlap);
    }
  }
  Validate(record);
  // The parent paints over its children there; they paint again after it.
  for (auto& [child, overlap] : covered) InvalidateRecord(child, &overlap);
  paint->rcPaint = area;
  paint->hdc = NewContext(record, area);
  return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  DeviceContext* context = FindContext(paint->hdc);
  if (!context) return FALSE;
  FinishContext(context);
  return TRUE;
}

// The clip covers the whole client area, and nothing is validated.
HDC GetDC(HWND window) {
  auto record = PaintableRecord(window);
  if (!record) return nullptr;
  RECT client;
  {
    StateLock lock(StateMutex());
    client = RECT{0, 0, record->width(), record->height()};
  }
  return NewContext(record, client);
}

int ReleaseDC(HWND, HDC dc) {
  DeviceContext* context = FindContext(dc);
  if (!context) return 0;
  FinishContext(context);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  DeviceContext* context = FindContext(dc);
  return context ? ValueToHandle(context->window) : nullptr;
}

// Exposes the top-level back buffer directly. The clip is also limited to the buffer's bounds, and
// origin gives where this window's client area starts.
BOOL GetDCBuffer(HDC dc, DCBUFFER* buffer) {
  DeviceContext* context = FindContext(dc);
  if (!context || !buffer || !context->topLevel) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  StateLock lock(StateMutex());
  BackBuffer& pixels = context->topLevel->buffer;
  buffer->bits = pixels.bits();
  buffer->width = pixels.width;
  buffer->height = pixels.height;
  buffer->stride = pixels.stride();
  buffer->origin = context->origin;
  const RECT bounds{0, 0, pixels.width, pixels.height};
  IntersectRect(&buffer->clip, &context->clip, &bounds);
  return TRUE;
}

// Only top-level windows can be captured. The owning thread first tries to read a shown window
// from the display; otherwise the back buffer is used, converted to straight alpha with the area
// outside its region cleared.
BOOL CaptureWindowPixels(HWND window, int* width, int* height, std::vector<std::uint32_t>* pixels) {
  auto record = FindWindowOrFail(window);
  if (!record) return FALSE;
  if (!record->isTopLevel() || !width || !height || !pixels) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const bool fromScreen = RunOnOwner(record, [&]() -> LRESULT {
    DisplayConnection* display = DisplayOf(record);
    bool shown = false;
    {
      StateLock lock(StateMutex());
      shown = record->visible && record->state != ShowState::Minimized && record->nativeWindow;
    }
    return shown && display && display->Capture(*record, width, height, pixels);
  });
  if (!fromScreen) BufferPicture(record, width, height, pixels);
  return TRUE;
}

BOOL SaveWindowImage(HWND window, const char* pngPath) {
  if (!pngPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  if (!CaptureWindowPixels(window, &width, &height, &pixels)) return FALSE;
  // A failed PNG write is reported as ERROR_WRITE_FAULT.
  if (!WritePng(pngPath, width, height, pixels)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
