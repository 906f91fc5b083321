/*
 * Lays out, hit-tests, paints and owns the child controls of a container. The plain container
 * gives every visible non-floating child the whole content area (its rect less the inset) minus
 * the child's padding, so children overlap. LayOutLine and EstimateLine instead stack children
 * along one axis: Measure turns each child into a LineItem, Distribute shares the leftover space
 * among children with no size of their own along the line, and alignment then places the run.
 * Floating children skip both paths and are placed by SetFloatPos from their fixed offset. m_items
 * is both the paint order and the search order. Whether a removed child is deleted, handed to the
 * manager or only unlinked depends on the auto and delayed destroy flags.
 */
#include "ContainerUI.h"

#include <algorithm>
#include <string_view>

#include "Attributes.h"
#include "PaintManagerUI.h"
#include "RenderEngine.h"

namespace DuiLib {

namespace {

// One child's share of a line layout.
struct LineItem {
  // The child this entry positions. The other fields are in line coordinates, so "main" is the
  // height for a vertical line and the width for a horizontal one.
  CControlUI* control = nullptr;
  int main = 0;   // size along the line
  int cross = 0;  // size across
  // True when the child's estimate gives no size along the line, so Distribute sets main from the
  // space left over.
  bool adjustable = false;
  // Limits along the line. Measure keeps maxMain at least minMain so that std::clamp always gets a
  // valid range.
  int minMain = 0;
  int maxMain = 0;
  int before = 0;  // padding along the line
  int after = 0;
  // Padding across the line, kept on either side of the child's cross slot.
  int crossBefore = 0;
  int crossAfter = 0;
};

// Main and Cross pick the dimension along or across the line from a SIZE, so one code path serves
// both orientations.
int Main(const SIZE& size, bool vertical) { return vertical ? size.cy : size.cx; }
int Cross(const SIZE& size, bool vertical) { return vertical ? size.cx : size.cy; }

// Measures one child for a line. It maps the child's padding onto the line axes, asks for the
// child's estimate within the content less that padding, then clamps the result to the child's min
// and max on each axis.
LineItem Measure(CControlUI* child, SIZE content, bool vertical) {
  LineItem item;
  item.control = child;
  const RECT padding = child->GetPadding();
  item.before = vertical ? padding.top : padding.left;
  item.after = vertical ? padding.bottom : padding.right;
  item.crossBefore = vertical ? padding.left : padding.top;
  item.crossAfter = vertical ? padding.right : padding.bottom;
  // Padding larger than the content gives EstimateSize zero rather than a negative size.
  const SIZE available{std::max<LONG>(0, content.cx - padding.left - padding.right),
                       std::max<LONG>(0, content.cy - padding.top - padding.bottom)};
  const SIZE wanted = child->EstimateSize(available);
  item.minMain = vertical ? child->GetMinHeight() : child->GetMinWidth();
  item.maxMain = std::max(item.minMain, vertical ? child->GetMaxHeight() : child->GetMaxWidth());
  // A zero or negative estimate along the line marks the child adjustable, and its main stays 0
  // until Distribute sets it.
  item.adjustable = Main(wanted, vertical) <= 0;
  item.main = item.adjustable ? 0 : std::clamp(Main(wanted, vertical), item.minMain, item.maxMain);
  const int minCross = vertical ? child->GetMinWidth() : child->GetMinHeight();
  const int maxCross = std::max(minCross, vertical ? child->GetMaxWidth() : child->GetMaxHeight());
  // Across the line a child takes its fixed size, else all there is.
  int cross = vertical ? child->GetFixedWidth() : child->GetFixedHeight();
  if (cross <= 0) cross = Cross(available, vertical);
  item.cross = std::clamp(cross, minCross, maxCross);
  return item;
}

// Shares 'space' among the adjustable items within their limits; the last
// one takes what rounding leaves.
void Distribute(std::vector<LineItem>& items, int space) {
  // These are pointers into items, so setting main here writes into the caller's vector.
  std::vector<LineItem*> open;
  for (auto& item : items) {
    if (item.adjustable) open.push_back(&item);
  }
  bool changed = true;
  // Repeats until a pass pins nothing. Each pass takes the even share, pins the first item whose
  // limits reject it, then recomputes the share for the rest. Example: 100 over three items where
  // one has max 20 gives a share of 33, so that item is pinned at 20 and the other two get 80 / 2
  // = 40 each.
  while (changed && !open.empty()) {
    changed = false;
    // Negative space, meaning an overfull line, shares as 0, so items with a minimum above 0 are
    // pinned at that minimum.
    const int share = std::max(0, space) / static_cast<int>(open.size());
    for (size_t i = 0; i < open.size(); ++i) {
      LineItem* item = open[i];
      const int limited = std::clamp(share, item->minMain, item->maxMain);
      if (limited != share) {
        item->main = limited;
        space -= limited;
        open.erase(open.begin() + static_cast<long>(i));
        changed = true;
        // Stops at the first pinned item because the erase shifts the indices and the share has
        // changed.
        break;
      }
    }
  }
  // Every item still open fits the share. Each takes the space divided by the items left, and the
  // last takes the rest, so 10 over three items gives 3, 3 and 4.
  for (size_t i = 0; i < open.size(); ++i) {
    const int remaining = static_cast<int>(open.size() - i);
    const int share = std::max(0, space) / remaining;
    open[i]->main = i + 1 == open.size() ? std::max(0, space) : share;
    space -= open[i]->main;
  }
}

}  // namespace

CContainerUI::CContainerUI() = default;

// Clearing delayed destroy first makes RemoveAll delete auto-destroyed children at once rather
// than queue them with the manager while the container itself is being destroyed.
CContainerUI::~CContainerUI() {
  m_bDelayedDestroy = false;
  RemoveAll();
}

LPCTSTR CContainerUI::GetClass() const { return u"ContainerUI"; }

LPVOID CContainerUI::GetInterface(LPCTSTR name) {
  // A null name compares as empty and falls through to the base lookup.
  const std::u16string_view key(name ? name : u"");
  if (key == DUI_CTR_ICONTAINER) return static_cast<IContainerUI*>(this);
  if (key == DUI_CTR_CONTAINER) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_items[index];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  const auto found = std::find(m_items.begin(), m_items.end(), control);
  return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

// Moves an existing child. The target must already be a valid index, and after the erase the
// insert at that index is still in range; with three children, index 2 puts the child last.
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  const int current = GetItemIndex(control);
  if (current < 0 || index < 0 || index >= GetCount()) return false;
  m_items.erase(m_items.begin() + current);
  m_items.insert(m_items.begin() + index, control);
  NeedUpdate();
  return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// Rejects null, the container itself, an index past the end and a control already held here. An
// index equal to the count appends.
bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (!control || control == this || index < 0 || index > GetCount() ||
      GetItemIndex(control) >= 0) {
    return false;
  }
  m_items.insert(m_items.begin() + index, control);
  // With a manager the control is initialised through it. Without one, only the parent link is set
  // and Init waits.
  if (m_pManager) {
    m_pManager->InitControls(control, this);
  } else {
    control->SetManager(nullptr, this, false);
  }
  // The new child takes the container's effective visibility, so a child added to a hidden
  // container counts as hidden.
  control->SetInternVisible(IsVisible());
  if (IsVisible()) NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* control) { return RemoveAt(GetItemIndex(control)); }

// An out-of-range index, including the -1 that Remove passes for an unknown control, returns
// false.
bool CContainerUI::RemoveAt(int index) {
  CControlUI* control = GetItemAt(index);
  if (!control) return false;
  m_items.erase(m_items.begin() + index);
  // With auto-destroy the child is deleted now, or handed to the manager's delayed cleanup when
  // delayed destroy is on and a manager exists. Otherwise the child survives and is only unlinked.
  if (m_bAutoDestroy) {
    if (m_bDelayedDestroy && m_pManager) {
      m_pManager->AddDelayedCleanup(control);
    } else {
      delete control;
    }
  } else if (control->GetParent() == this) {
    if (m_pManager) m_pManager->ReapObjects(control);
    control->SetManager(control->GetManager(), nullptr, false);
  }
  NeedUpdate();
  return true;
}

// Removes from the back, so each erase is at the end of the vector and the index stays valid.
void CContainerUI::RemoveAll() {
  while (!m_items.empty()) RemoveAt(GetCount() - 1);
}

bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
void CContainerUI::SetAutoDestroy(bool autoDestroy) { m_bAutoDestroy = autoDestroy; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool delayed) { m_bDelayedDestroy = delayed; }

RECT CContainerUI::GetInset() const { return m_rcInset; }
void CContainerUI::SetInset(RECT inset) {
  m_rcInset = RECT{ClampCoordinate(inset.left), ClampCoordinate(inset.top),
                   ClampCoordinate(inset.right), ClampCoordinate(inset.bottom)};
  NeedUpdate();
}
int CContainerUI::GetChildPadding() const { return m_iChildPadding; }
// The gap between children is kept within 0..kMaxCoordinate.
void CContainerUI::SetChildPadding(int padding) {
  m_iChildPadding = std::clamp(padding, 0, kMaxCoordinate);
  NeedUpdate();
}
UINT CContainerUI::GetChildAlign() const { return m_uChildAlign; }
void CContainerUI::SetChildAlign(UINT align) {
  m_uChildAlign = align;
  NeedUpdate();
}
UINT CContainerUI::GetChildVAlign() const { return m_uChildVAlign; }
void CContainerUI::SetChildVAlign(UINT align) {
  m_uChildVAlign = align;
  NeedUpdate();
}
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool enabled) { m_bMouseChildEnabled = enabled; }
// The auto-calc flags change what EstimateSize reports, so the parent's layout is the one that
// must be redone.
void CContainerUI::SetAutoCalcWidth(bool autoCalc) {
  m_bAutoCalcWidth = autoCalc;
  NeedParentUpdate();
}
void CContainerUI::SetAutoCalcHeight(bool autoCalc) {
  m_bAutoCalcHeight = autoCalc;
  NeedParentUpdate();
}

// Children follow the container's effective visibility, so hiding the container hides the whole
// subtree without touching the children's own flags.
void CContainerUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  CControlUI::SetVisible(visible);
  for (CControlUI* child : m_items) child->SetInternVisible(IsVisible());
}

// Called by an outer container. The resulting visibility is passed on, so it propagates down every
// level.
void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (CControlUI* child : m_items) child->SetInternVisible(IsVisible());
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Children first, as they are initialised before their container.
  for (CControlUI* child : m_items) child->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

// With UIFIND_HITTEST, data must point to a POINT tested against m_rcItem. A point outside the
// container ends the search here, and with mouse children disabled only the container itself can
// be hit.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  const bool hitTest = (flags & UIFIND_HITTEST) != 0;
  if (hitTest) {
    if (!PtInRect(&m_rcItem, *static_cast<const POINT*>(data))) return nullptr;
    if (!m_bMouseChildEnabled) return m_bMouseEnabled ? proc(this, data) : nullptr;
  }
  // UIFIND_ME_FIRST lets proc accept the container before any child. Otherwise the container is
  // tried only after no child matched.
  if (flags & UIFIND_ME_FIRST) {
    if (!hitTest || m_bMouseEnabled) {
      if (CControlUI* found = proc(this, data)) return found;
    }
  }
  const RECT content = ContentRect();
  auto search = [&](CControlUI* child) -> CControlUI* {
    // In a hit test a non-floating child must be hit inside the content area, so the inset belongs
    // to the container. A floating child can be hit anywhere within the container's rect.
    if (hitTest && !child->IsFloat() && !PtInRect(&content, *static_cast<const POINT*>(data))) {
      return nullptr;
    }
    return child->FindControl(proc, data, flags);
  };
  // UIFIND_TOP_FIRST walks from the last child, which DoPaint draws last and so is on top.
  if (flags & UIFIND_TOP_FIRST) {
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
      if (CControlUI* found = search(*it)) return found;
    }
  } else {
    for (CControlUI* child : m_items) {
      if (CControlUI* found = search(child)) return found;
    }
  }
  if (!(flags & UIFIND_ME_FIRST) && (!hitTest || m_bMouseEnabled)) return proc(this, data);
  return nullptr;
}

// The content area is m_rcItem shrunk by the inset. An inset larger than the rect collapses the
// area to zero width or height instead of inverting it.
RECT CContainerUI::ContentRect() const {
  RECT content{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top,
               m_rcItem.right - m_rcInset.right, m_rcItem.bottom - m_rcInset.bottom};
  if (content.right < content.left) content.right = content.left;
  if (content.bottom < content.top) content.bottom = content.top;
  return content;
}

// Places a floating child from its fixed offset: a non-negative offset counts from the container's
// left or top, a negative one from its right or bottom. Example: a container 0..200 wide, offset
// -10 and width 50 give left 200 - 10 - 50 = 140 and right 190.
void CContainerUI::SetFloatPos(CControlUI* child) {
  const SIZE xy = child->GetFixedXY();
  SIZE size{child->GetFixedWidth(), child->GetFixedHeight()};
  // A missing fixed width or height is taken from the child's estimate against the whole container
  // size.
  if (size.cx <= 0 || size.cy <= 0) {
    const SIZE wanted =
        child->EstimateSize(SIZE{m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top});
    if (size.cx <= 0) size.cx = wanted.cx;
    if (size.cy <= 0) size.cy = wanted.cy;
  }
  RECT rc;
  rc.left = xy.cx >= 0 ? m_rcItem.left + xy.cx : m_rcItem.right + xy.cx - size.cx;
  rc.top = xy.cy >= 0 ? m_rcItem.top + xy.cy : m_rcItem.bottom + xy.cy - size.cy;
  rc.right = rc.left + size.cx;
  rc.bottom = rc.top + size.cy;
  child->SetPos(rc);
}

// The base positioning runs first so that ContentRect reads the new m_rcItem.
void CContainerUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  const RECT content = ContentRect();
  for (CControlUI* child : m_items) {
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(child);
      continue;
    }
    // Each non-floating child gets the whole content area less its own padding, so these children
    // overlap.
    const RECT padding = child->GetPadding();
    child->SetPos(RECT{content.left + padding.left, content.top + padding.top,
                       content.right - padding.right, content.bottom - padding.bottom});
  }
}

// Stacks the visible non-floating children along one axis within content. Fixed sizes, paddings
// and gaps are reserved first, the remainder goes to adjustable children, and then the run is
// aligned and placed.
void CContainerUI::LayOutLine(const RECT& content, bool vertical) {
  const SIZE contentSize{content.right - content.left, content.bottom - content.top};
  std::vector<LineItem> items;
  for (CControlUI* child : m_items) {
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(child);
      continue;
    }
    items.push_back(Measure(child, contentSize, vertical));
  }
  if (items.empty()) return;
  // n children have n - 1 gaps between them.
  int fixed = m_iChildPadding * (static_cast<int>(items.size()) - 1);
  bool anyAdjustable = false;
  for (const auto& item : items) {
    fixed += item.main + item.before + item.after;
    anyAdjustable = anyAdjustable || item.adjustable;
  }
  // Example: a 300 line with a gap of 10, one child of 100 and one adjustable child leaves 300 -
  // 110 = 190 for the adjustable one.
  const int mainSpace = Main(contentSize, vertical);
  Distribute(items, mainSpace - fixed);
  // Recomputed from the final sizes. When the run still fills or overflows the line, no alignment
  // offset is applied.
  int used = m_iChildPadding * (static_cast<int>(items.size()) - 1);
  for (const auto& item : items) used += item.main + item.before + item.after;
  int position = vertical ? content.top : content.left;
  const UINT mainAlign = vertical ? m_uChildVAlign : m_uChildAlign;
  if (used < mainSpace) {
    if (mainAlign & (vertical ? DT_VCENTER : DT_CENTER)) position += (mainSpace - used) / 2;
    if (mainAlign & (vertical ? DT_BOTTOM : DT_RIGHT)) position += mainSpace - used;
  }
  // Across the line the other alignment applies: horizontal alignment for a vertical line and
  // vertical alignment for a horizontal one.
  const UINT crossAlign = vertical ? m_uChildAlign : m_uChildVAlign;
  const int crossStart = vertical ? content.left : content.top;
  const int crossSpace = Cross(contentSize, vertical);
  for (const auto& item : items) {
    position += item.before;
    // The room across the line for this child after its cross padding. A child as large as the
    // room or larger stays at the start.
    const int room = crossSpace - item.crossBefore - item.crossAfter;
    int cross = crossStart + item.crossBefore;
    if (item.cross < room) {
      if (crossAlign & (vertical ? DT_CENTER : DT_VCENTER)) cross += (room - item.cross) / 2;
      if (crossAlign & (vertical ? DT_RIGHT : DT_BOTTOM)) cross += room - item.cross;
    }
    const RECT rc = vertical ? RECT{cross, position, cross + item.cross, position + item.main}
                             : RECT{position, cross, position + item.main, cross + item.cross};
    item.control->SetPos(rc);
    // Moves past this child's size, its trailing padding and the gap before the next child.
    position += item.main + item.after + m_iChildPadding;
  }
}

// Estimates the size a line needs. Adjustable children count at their minimum, the cross size is
// the largest child across plus its padding, and the insets are added on both axes.
SIZE CContainerUI::EstimateLine(SIZE available, bool vertical) {
  const SIZE content{std::max<LONG>(0, available.cx - m_rcInset.left - m_rcInset.right),
                     std::max<LONG>(0, available.cy - m_rcInset.top - m_rcInset.bottom)};
  int main = 0;
  int cross = 0;
  int count = 0;
  for (CControlUI* child : m_items) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    const LineItem item = Measure(child, content, vertical);
    main += (item.adjustable ? item.minMain : item.main) + item.before + item.after;
    // The cross size comes from the child's own estimate, or from its minimum when the estimate
    // gives none, not from the fill value that Measure uses.
    const SIZE wanted = child->EstimateSize(content);
    const int childCross = Cross(wanted, vertical) > 0
                               ? Cross(wanted, vertical)
                               : (vertical ? child->GetMinWidth() : child->GetMinHeight());
    cross = std::max(cross, childCross + item.crossBefore + item.crossAfter);
    ++count;
  }
  if (count > 1) main += m_iChildPadding * (count - 1);
  const int insetMain =
      vertical ? m_rcInset.top + m_rcInset.bottom : m_rcInset.left + m_rcInset.right;
  const int insetCross =
      vertical ? m_rcInset.left + m_rcInset.right : m_rcInset.top + m_rcInset.bottom;
  return vertical ? SIZE{cross + insetCross, main + insetMain}
                  : SIZE{main + insetMain, cross + insetCross};
}

// Returns the fixed size unless an auto-calc flag is set. In that case only the flagged axes take
// the estimate.
SIZE CContainerUI::EstimateSize(SIZE available) {
  SIZE size = m_cxyFixed;
  if (!m_bAutoCalcWidth && !m_bAutoCalcHeight) return size;
  // The plain container stacks nothing: its children overlap.
  const SIZE needed = EstimateLine(available, true);
  if (m_bAutoCalcWidth) size.cx = needed.cx;
  if (m_bAutoCalcHeight) size.cy = needed.cy;
  return size;
}

// Paints the container itself, then each visible child that meets the paint rect, clipped to the
// container. The clip has rounded corners only when both radii are positive.
void CContainerUI::DoPaint(Gdiplus::Graphics& graphics, const RECT& paint) {
  RECT visible;
  if (!IntersectRect(&visible, &paint, &m_rcItem)) return;
  CControlUI::DoPaint(graphics, paint);
  if (m_items.empty()) return;
  CRenderEngine painter(graphics, m_pManager);
  if (!painter.IsValid()) return;
  const bool rounded = m_cxyBorderRound.cx > 0 && m_cxyBorderRound.cy > 0;
  painter.PushClip(m_rcItem, rounded ? m_cxyBorderRound : SIZE{0, 0});
  const RECT content = ContentRect();
  RECT contentPaint;
  const bool contentVisible = IntersectRect(&contentPaint, &paint, &content) != FALSE;
  for (CControlUI* child : m_items) {
    if (!child->IsVisible()) continue;
    RECT overlap;
    const RECT& childRect = child->GetPos();
    if (!IntersectRect(&overlap, &paint, &childRect)) continue;
    // Floating children get only the container clip and the full paint rect, so they can draw over
    // the inset.
    if (child->IsFloat()) {
      child->DoPaint(graphics, paint);
      continue;
    }
    // Non-floating children are clipped to the content area and painted with the paint rect
    // limited to it. PushClip and PopClip stay paired for each child.
    if (!contentVisible || !IntersectRect(&overlap, &content, &childRect)) continue;
    painter.PushClip(content);
    child->DoPaint(graphics, contentPaint);
    painter.PopClip();
  }
  painter.PopClip();
}

void CContainerUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::u16string_view key(name ? name : u"");
  const std::u16string_view text(value ? value : u"");
  RECT rect{};
  int number = 0;
  if (key == u"inset") {
    if (ReadRect(name, value, &rect)) SetInset(rect);
  } else if (key == u"childpadding") {
    if (ReadInt(name, value, &number)) SetChildPadding(number);
  } else if (key == u"mousechild") {
    SetMouseChildEnabled(ParseBool(value));
  } else if (key == u"childalign") {
    // Any value other than the known words falls back to left or top alignment.
    SetChildAlign(text == u"center" ? DT_CENTER : text == u"right" ? DT_RIGHT : DT_LEFT);
  } else if (key == u"childvalign") {
    SetChildVAlign(text == u"vcenter" ? DT_VCENTER : text == u"bottom" ? DT_BOTTOM : DT_TOP);
  } else if (key == u"autocalcwidth") {
    SetAutoCalcWidth(ParseBool(value));
  } else if (key == u"autocalcheight") {
    SetAutoCalcHeight(ParseBool(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
