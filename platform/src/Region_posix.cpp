// Regions (rectangles with rounded corners), window shapes and rectangle
// helpers.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "DisplayConnection.h"
#include "LastError.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

// Live region handles: a handle that is not here is refused.
struct RegionTable {
  // Guards live in every lookup, insertion and removal.
  std::mutex mutex;
  // Holds the pointers made by NewRegion that have not yet been passed to TakeRegion.
  std::set<RegionShape*> live;
};

// Allocated once, on first use, and never destroyed.
RegionTable& Regions() {
  static auto* table = new RegionTable;
  return *table;
}

// Removing the entry hands ownership to the caller; an unknown or already-taken handle gives
// nullptr, so deleting a region twice fails instead of freeing it twice.
RegionShape* TakeRegion(HRGN region) {
  auto* shape = reinterpret_cast<RegionShape*>(region);
  auto& table = Regions();
  std::lock_guard lock(table.mutex);
  return table.live.erase(shape) ? shape : nullptr;
}

// The heap copy's address is itself the handle, and it stays in the table until TakeRegion claims
// it.
HRGN NewRegion(const RegionShape& shape) {
  auto* created = new RegionShape(shape);
  auto& table = Regions();
  std::lock_guard lock(table.mutex);
  table.live.insert(created);
  return reinterpret_cast<HRGN>(created);
}

}  // namespace

// Gives the half-open span [left, right) of the row at y. Example: a 10x10 rectangle at the origin
// with a 10x10 ellipse has radii of 5; for row 0 the centre is 0.5, dy = 4.5, ratio = 0.9 and
// inset = 5 - 5*sqrt(0.19) ≈ 2.82, which rounds to 3, giving [3, 7).
bool RegionShape::RowSpan(int y, int* left, int* right) const {
  if (y < rect.top || y >= rect.bottom || rect.right <= rect.left) return false;
  *left = rect.left;
  *right = rect.right;
  // Each radius is capped at half of its side, so opposite corners never overlap.
  const int radiusX = std::min(ellipseWidth / 2, (rect.right - rect.left) / 2);
  const int radiusY = std::min(ellipseHeight / 2, (rect.bottom - rect.top) / 2);
  // A zero ellipse size means a plain rectangle with full-width rows.
  if (radiusX <= 0 || radiusY <= 0) return true;
  // Distance of the row's centre into the corner band, top or bottom.
  double dy = 0;
  const double centre = y + 0.5;
  if (centre < rect.top + radiusY) {
    dy = rect.top + radiusY - centre;
  } else if (centre > rect.bottom - radiusY) {
    dy = centre - (rect.bottom - radiusY);
  } else {
    return true;
  }
  const double ratio = dy / radiusY;
  const double inset = radiusX - radiusX * std::sqrt(std::max(0.0, 1.0 - ratio * ratio));
  const int cut = static_cast<int>(std::lround(inset));
  *left = rect.left + cut;
  *right = rect.right - cut;
  // The cuts can meet on a thin shape, and an empty span then counts as outside.
  return *right > *left;
}

bool RegionShape::Contains(int x, int y) const {
  int left = 0;
  int right = 0;
  return RowSpan(y, &left, &right) && x >= left && x < right;
}

}  // namespace platform_internal

using namespace platform_internal;

// A plain rectangle is a rounded one with zero corner size.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return CreateRoundRectRgn(left, top, right, bottom, 0, 0);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse,
                        int heightEllipse) {
  RegionShape shape;
  // Swapped corners are put in order and negative ellipse sizes become 0, so RowSpan always sees
  // left <= right and top <= bottom.
  shape.rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                    std::max(top, bottom)};
  shape.ellipseWidth = std::max(widthEllipse, 0);
  shape.ellipseHeight = std::max(heightEllipse, 0);
  return NewRegion(shape);
}

// The lookup and Contains happen under one lock, so a concurrent DeleteObject cannot free the
// shape in between.
BOOL PtInRegion(HRGN region, int x, int y) {
  auto& table = Regions();
  std::lock_guard lock(table.mutex);
  auto* shape = reinterpret_cast<RegionShape*>(region);
  if (!table.live.count(shape)) return FALSE;
  return shape->Contains(x, y) ? TRUE : FALSE;
}

// Only handles that are still in the region table are accepted; anything else fails with
// ERROR_INVALID_HANDLE.
BOOL DeleteObject(HGDIOBJ object) {
  RegionShape* shape = TakeRegion(static_cast<HRGN>(object));
  if (!shape) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete shape;
  return TRUE;
}

// A non-null region is taken out of the table, so its handle can no longer be used or deleted; a
// null region clears the window's shape.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  auto record = FindWindowOrFail(window);
  if (!record) return 0;
  std::unique_ptr<RegionShape> shape;
  if (region) {
    shape.reset(TakeRegion(region));
    if (!shape) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
  }
  {
    StateLock lock(StateMutex());
    record->region = std::move(shape);
  }
  // Only top-level windows push the new shape to the display, and they do it on the window's owner
  // thread.
  if (record->isTopLevel()) {
    RunOnOwner(record, [record] {
      if (DisplayConnection* display = DisplayOf(record)) display->SyncShape(*record);
      return LRESULT{0};
    });
  }
  if (redraw) InvalidateRect(window, nullptr, FALSE);
  return 1;
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

// A null pointer, zero width or zero height all count as empty.
BOOL IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

// Right and bottom are exclusive, matching RowSpan.
BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

// With no overlap, out is still written as an empty rectangle before FALSE is returned.
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT result{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
              std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&result)) {
    SetRectEmpty(out);
    return FALSE;
  }
  *out = result;
  return TRUE;
}

// An empty input is ignored rather than stretching the result towards it; FALSE means the union
// itself is empty.
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    *out = *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(out) ? FALSE : TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}
