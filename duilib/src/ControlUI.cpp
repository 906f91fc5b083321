/*
 * Holds the base behaviour of controls: geometry, colours, visibility and enabled state, hit
 * testing, repaint and relayout requests, event handling, painting and the parsing of attribute
 * strings. A setter stores its value and then calls either Invalidate, which asks the manager to
 * repaint the control's rect clipped to its ancestors, or NeedParentUpdate, which marks the parent
 * for relayout. Which one it calls depends on whether the value changes only how the control looks
 * or also the layout. Visibility has two flags, the control's own and one pushed down by its
 * containers, and focus is released when either one hides the control or when it is disabled.
 * DoPaint draws in a fixed order through overridable Paint steps.
 */
#include "ControlUI.h"

#include <algorithm>
#include <string_view>

#include "Attributes.h"
#include "PaintManagerUI.h"
#include "RenderEngine.h"
#include "UILog.h"

namespace DuiLib {

namespace {

// Maps a cursor attribute word to a system cursor id.
struct NamedCursor {
  const char16_t* name;
  LPCWSTR cursor;
};

// Matches exactly and case-sensitively against the table. An unknown name gives null, which the
// cursor attribute logs.
LPCWSTR CursorByName(LPCTSTR name) {
  static const NamedCursor cursors[] = {
      {u"arrow", IDC_ARROW},   {u"hand", IDC_HAND},       {u"ibeam", IDC_IBEAM},
      {u"wait", IDC_WAIT},     {u"cross", IDC_CROSS},     {u"sizewe", IDC_SIZEWE},
      {u"sizens", IDC_SIZENS}, {u"sizeall", IDC_SIZEALL}, {u"no", IDC_NO},
      {u"help", IDC_HELP},
  };
  for (const auto& each : cursors) {
    if (std::u16string_view(name) == each.name) return each.cursor;
  }
  return nullptr;
}

// The whitespace allowed between the parts of an attribute list.
bool IsSpace(TCHAR ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; }

}  // namespace

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  if (m_pManager) m_pManager->ReapObjects(this);
}

CStdString CControlUI::GetName() const { return m_sName; }
void CControlUI::SetName(LPCTSTR name) { m_sName = name; }
LPCTSTR CControlUI::GetClass() const { return u"ControlUI"; }

LPVOID CControlUI::GetInterface(LPCTSTR name) {
  if (name && std::u16string_view(name) == DUI_CTR_CONTROL) return this;
  return nullptr;
}

// Reports UIFLAG_SETCURSOR only when a cursor has been set.
UINT CControlUI::GetControlFlags() const { return m_cursor ? UIFLAG_SETCURSOR : 0; }

// A control can be activated only while it is both effectively visible and enabled.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

// Init runs at most once per control, and only when init is requested with a non-null manager.
// m_bInited is set before Init is called, so a re-entrant SetManager does not run it again.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  m_pManager = manager;
  m_pParent = parent;
  if (init && manager && !m_bInited) {
    m_bInited = true;
    Init();
  }
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }

CStdString CControlUI::GetText() const { return m_sText; }

void CControlUI::SetText(LPCTSTR text) {
  // A null text compares as empty, and an unchanged text causes no repaint.
  if (m_sText == (text ? text : u"")) return;
  m_sText = text;
  Invalidate();
}

DWORD CControlUI::GetBkColor() const { return m_dwBackColor; }
void CControlUI::SetBkColor(DWORD color) {
  // Unlike the other colour setters, this one skips the repaint when the colour is unchanged.
  if (m_dwBackColor == color) return;
  m_dwBackColor = color;
  Invalidate();
}
DWORD CControlUI::GetBkColor2() const { return m_dwBackColor2; }
void CControlUI::SetBkColor2(DWORD color) {
  m_dwBackColor2 = color;
  Invalidate();
}
DWORD CControlUI::GetBkColor3() const { return m_dwBackColor3; }
void CControlUI::SetBkColor3(DWORD color) {
  m_dwBackColor3 = color;
  Invalidate();
}
LPCTSTR CControlUI::GetBkImage() const { return m_sBkImage; }
void CControlUI::SetBkImage(LPCTSTR image) {
  m_sBkImage = image;
  Invalidate();
}
DWORD CControlUI::GetBorderColor() const { return m_dwBorderColor; }
void CControlUI::SetBorderColor(DWORD color) {
  m_dwBorderColor = color;
  Invalidate();
}
DWORD CControlUI::GetFocusBorderColor() const { return m_dwFocusBorderColor; }
void CControlUI::SetFocusBorderColor(DWORD color) {
  m_dwFocusBorderColor = color;
  Invalidate();
}
// Reports the left side only; the four sides can differ after SetBorderSize(RECT) or the per-side
// attributes.
int CControlUI::GetBorderSize() const { return m_rcBorderSize.left; }
// One value sets all four sides.
void CControlUI::SetBorderSize(int size) { SetBorderSize(RECT{size, size, size, size}); }
void CControlUI::SetBorderSize(RECT sizes) {
  // Each side is kept within 0..kMaxCoordinate.
  m_rcBorderSize = RECT{std::clamp<LONG>(sizes.left, 0, kMaxCoordinate),
                        std::clamp<LONG>(sizes.top, 0, kMaxCoordinate),
                        std::clamp<LONG>(sizes.right, 0, kMaxCoordinate),
                        std::clamp<LONG>(sizes.bottom, 0, kMaxCoordinate)};
  Invalidate();
}
SIZE CControlUI::GetBorderRound() const { return m_cxyBorderRound; }
void CControlUI::SetBorderRound(SIZE round) {
  m_cxyBorderRound = SIZE{std::clamp<LONG>(round.cx, 0, kMaxCoordinate),
                          std::clamp<LONG>(round.cy, 0, kMaxCoordinate)};
  Invalidate();
}

const RECT& CControlUI::GetPos() const { return m_rcItem; }

// An inverted rect is collapsed to zero width or height. The repaint area is the union of the old
// and new rects, or just the new one if the old rect was empty, clipped to each ancestor in turn;
// a hidden ancestor or an empty intersection means nothing is invalidated. Example: moving from
// (0,0,10,10) to (20,0,30,10) inside a parent at (0,0,25,10) invalidates (0,0,25,10).
void CControlUI::SetPos(RECT rc, bool needInvalidate) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  RECT invalid = m_rcItem;
  if (IsRectEmpty(&invalid)) invalid = rc;
  m_rcItem = rc;
  // Setting a position satisfies any pending update request.
  m_bUpdateNeeded = false;
  if (!m_pManager || !needInvalidate || !IsVisible()) return;
  UnionRect(&invalid, &invalid, &m_rcItem);
  for (CControlUI* parent = m_pParent; parent; parent = parent->GetParent()) {
    if (!parent->IsVisible()) return;
    RECT within = invalid;
    const RECT& parentRect = parent->GetPos();
    if (!IntersectRect(&invalid, &within, &parentRect)) return;
  }
  m_pManager->Invalidate(invalid);
}

int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }

RECT CControlUI::GetPadding() const { return m_rcPadding; }
// The parent's layout reads this padding, so the parent is laid out again.
void CControlUI::SetPadding(RECT padding) {
  m_rcPadding = RECT{ClampCoordinate(padding.left), ClampCoordinate(padding.top),
                     ClampCoordinate(padding.right), ClampCoordinate(padding.bottom)};
  NeedParentUpdate();
}

SIZE CControlUI::GetFixedXY() const { return m_cXY; }
void CControlUI::SetFixedXY(SIZE xy) {
  m_cXY = SIZE{ClampCoordinate(xy.cx), ClampCoordinate(xy.cy)};
  // Only floating controls are placed from the fixed offset, so other controls need no relayout.
  if (m_bFloat) NeedParentUpdate();
}

int CControlUI::GetFixedWidth() const { return m_cxyFixed.cx; }
void CControlUI::SetFixedWidth(int width) {
  // Negative sizes are ignored and larger ones are capped at kMaxCoordinate. The same rule holds
  // for each fixed, min and max setter below.
  if (width < 0) return;
  m_cxyFixed.cx = std::min(width, kMaxCoordinate);
  NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return m_cxyFixed.cy; }
void CControlUI::SetFixedHeight(int height) {
  if (height < 0) return;
  m_cxyFixed.cy = std::min(height, kMaxCoordinate);
  NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return m_cxyMin.cx; }
void CControlUI::SetMinWidth(int width) {
  if (width < 0) return;
  m_cxyMin.cx = std::min(width, kMaxCoordinate);
  NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return m_cxyMax.cx; }
void CControlUI::SetMaxWidth(int width) {
  if (width < 0) return;
  m_cxyMax.cx = std::min(width, kMaxCoordinate);
  NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return m_cxyMin.cy; }
void CControlUI::SetMinHeight(int height) {
  if (height < 0) return;
  m_cxyMin.cy = std::min(height, kMaxCoordinate);
  NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return m_cxyMax.cy; }
void CControlUI::SetMaxHeight(int height) {
  if (height < 0) return;
  m_cxyMax.cy = std::min(height, kMaxCoordinate);
  NeedParentUpdate();
}
bool CControlUI::IsFloat() const { return m_bFloat; }
void CControlUI::SetFloat(bool isFloat) {
  if (m_bFloat == isFloat) return;
  m_bFloat = isFloat;
  NeedParentUpdate();
}

CStdString CControlUI::GetToolTip() const { return m_sToolTip; }
void CControlUI::SetToolTip(LPCTSTR text) { m_sToolTip = text; }
const CStdString& CControlUI::GetUserData() const { return m_sUserData; }
void CControlUI::SetUserData(LPCTSTR text) { m_sUserData = text; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR tag) { m_pTag = tag; }

// A control is effectively visible only when both its own flag and the flag set by its containers
// are true.
bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

void CControlUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  // Relayout happens only when the effective visibility changes. Hiding a child of a hidden
  // container changes its flag but not the layout.
  const bool wasVisible = IsVisible();
  m_bVisible = visible;
  // Focus is released when the control stops being effectively visible.
  if (!IsVisible() && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  if (IsVisible() != wasVisible) NeedParentUpdate();
}

// Containers call this on their children. It releases focus when the control is hidden but asks
// for no relayout.
void CControlUI::SetInternVisible(bool visible) {
  m_bInternVisible = visible;
  if (!visible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }
void CControlUI::SetEnabled(bool enabled) {
  if (m_bEnabled == enabled) return;
  m_bEnabled = enabled;
  // A disabled control cannot keep focus.
  if (!enabled && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  Invalidate();
}
bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool enabled) { m_bMouseEnabled = enabled; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool enabled) { m_bKeyboardEnabled = enabled; }
bool CControlUI::IsFocused() const { return m_bFocused; }
void CControlUI::SetFocus() {
  if (m_pManager) m_pManager->SetFocus(this);
}

LPCWSTR CControlUI::GetCursor() const { return m_cursor; }
void CControlUI::SetCursor(LPCWSTR cursor) { m_cursor = cursor; }

// Searches this control alone. The visible and enabled filters apply only to it, and with
// UIFIND_HITTEST, data must point to a POINT that lies within m_rcItem of a mouse-enabled control.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  if ((flags & UIFIND_HITTEST) &&
      (!m_bMouseEnabled || !PtInRect(&m_rcItem, *static_cast<const POINT*>(data)))) {
    return nullptr;
  }
  return proc(this, data);
}

// Unlike SetPos, this walks the ancestors without checking their visibility. The rect is clipped
// to each ancestor, and an empty result invalidates nothing.
void CControlUI::Invalidate() {
  if (!m_pManager || !IsVisible()) return;
  RECT invalid = m_rcItem;
  for (CControlUI* parent = m_pParent; parent; parent = parent->GetParent()) {
    RECT within = invalid;
    const RECT& parentRect = parent->GetPos();
    if (!IntersectRect(&invalid, &within, &parentRect)) return;
  }
  m_pManager->Invalidate(invalid);
}

bool CControlUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }

// A hidden control records no pending update.
void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  m_bUpdateNeeded = true;
  Invalidate();
  if (m_pManager) m_pManager->NeedUpdate();
}

// A control with no parent marks itself instead. The manager is told in either case.
void CControlUI::NeedParentUpdate() {
  if (m_pParent) {
    m_pParent->NeedUpdate();
    m_pParent->Invalidate();
  } else {
    NeedUpdate();
  }
  if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::Init() { DoInit(); }
void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

// Handles cursor, focus and timer events here. Any other event goes straight to the parent's
// DoEvent rather than its Event, so unhandled events bubble up the tree.
void CControlUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      ::SetCursor(LoadCursorW(nullptr, m_cursor ? m_cursor : IDC_ARROW));
      return;
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      // A timer event becomes a timer notification that carries the event's wParam and lParam.
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
      return;
    default:
      break;
  }
  // What the control does not use goes up to its container.
  if (m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::u16string_view key(name ? name : u"");
  // A null value is treated as empty, so the parsers and CursorByName always get a string.
  if (!value) value = u"";
  RECT rect{};
  SIZE size{};
  DWORD color = 0;
  int number = 0;
  // "pos" sets both the offset and the size. A negative left or top makes the right or bottom
  // value the offset, which SetFloatPos counts from the far edge. Example: a rect of (-60, 10,
  // -10, 40) gives an offset of (-10, 10) and a size of 50 by 30, so a floating control sits 10
  // from the container's right edge.
  if (key == u"pos") {
    if (!ReadRect(name, value, &rect)) return;
    SetFixedXY(
        SIZE{rect.left >= 0 ? rect.left : rect.right, rect.top >= 0 ? rect.top : rect.bottom});
    // An inverted rect gives a size of 0 rather than a negative size, which the setters would
    // ignore.
    SetFixedWidth(std::max<LONG>(0, rect.right - rect.left));
    SetFixedHeight(std::max<LONG>(0, rect.bottom - rect.top));
  } else if (key == u"padding") {
    if (ReadRect(name, value, &rect)) SetPadding(rect);
  } else if (key == u"bkcolor" || key == u"bkcolor1") {
    if (ReadColor(name, value, &color)) SetBkColor(color);
  } else if (key == u"bkcolor2") {
    if (ReadColor(name, value, &color)) SetBkColor2(color);
  } else if (key == u"bkcolor3") {
    if (ReadColor(name, value, &color)) SetBkColor3(color);
  } else if (key == u"bordercolor") {
    if (ReadColor(name, value, &color)) SetBorderColor(color);
  } else if (key == u"focusbordercolor") {
    if (ReadColor(name, value, &color)) SetFocusBorderColor(color);
  } else if (key == u"bordersize") {
    // A single integer sets all four sides; any other value is read as a rect.
    if (ParseInt(value, &number)) {
      SetBorderSize(number);
    } else if (ReadRect(name, value, &rect)) {
      SetBorderSize(rect);
    }
  } else if (key == u"leftbordersize" || key == u"topbordersize" || key == u"rightbordersize" ||
             key == u"bottombordersize") {
    if (!ReadInt(name, value, &number)) return;
    // Starts from the current sizes so only the named side changes. The side is chosen by the
    // key's first letter.
    RECT sizes = m_rcBorderSize;
    LONG* side = key[0] == u'l'   ? &sizes.left
                 : key[0] == u't' ? &sizes.top
                 : key[0] == u'r' ? &sizes.right
                                  : &sizes.bottom;
    *side = number;
    SetBorderSize(sizes);
  } else if (key == u"borderround") {
    if (ReadSize(name, value, &size)) SetBorderRound(size);
  } else if (key == u"bkimage") {
    SetBkImage(value);
  } else if (key == u"width") {
    if (ReadInt(name, value, &number)) SetFixedWidth(number);
  } else if (key == u"height") {
    if (ReadInt(name, value, &number)) SetFixedHeight(number);
  } else if (key == u"minwidth") {
    if (ReadInt(name, value, &number)) SetMinWidth(number);
  } else if (key == u"minheight") {
    if (ReadInt(name, value, &number)) SetMinHeight(number);
  } else if (key == u"maxwidth") {
    if (ReadInt(name, value, &number)) SetMaxWidth(number);
  } else if (key == u"maxheight") {
    if (ReadInt(name, value, &number)) SetMaxHeight(number);
  } else if (key == u"name") {
    SetName(value);
  } else if (key == u"text") {
    SetText(value);
  } else if (key == u"tooltip") {
    SetToolTip(value);
  } else if (key == u"userdata") {
    SetUserData(value);
  } else if (key == u"enabled") {
    SetEnabled(ParseBool(value));
  } else if (key == u"mouse") {
    SetMouseEnabled(ParseBool(value));
  } else if (key == u"keyboard") {
    SetKeyboardEnabled(ParseBool(value));
  } else if (key == u"visible") {
    SetVisible(ParseBool(value));
  } else if (key == u"float") {
    SetFloat(ParseBool(value));
  } else if (key == u"cursor") {
    // An unknown cursor name is logged and the current cursor is kept.
    LPCWSTR cursor = CursorByName(value);
    if (cursor) {
      SetCursor(cursor);
    } else {
      UILog(UILOG_WARNING, "attribute cursor: unknown cursor \"%s\"", Narrow(value).c_str());
    }
  } else {
    // Any key not handled here is logged; CContainerUI, for one, passes its unhandled keys here.
    LogUnknownAttribute(GetClass(), name, value);
  }
}

// Parses whitespace-separated name="value" pairs and applies each through SetAttribute in order. A
// value may be in single or double quotes and ends at the next matching quote, with no escaping.
// Parsing stops at the first malformed pair and logs a warning, and pairs before it stay applied.
// For example, width="20" height=30 applies the width and stops at the unquoted 30. Returns this
// so calls can be chained.
CControlUI* CControlUI::ApplyAttributeList(LPCTSTR list) {
  if (!list) return this;
  const TCHAR* at = list;
  while (*at) {
    while (IsSpace(*at)) ++at;
    if (!*at) break;
    const TCHAR* nameStart = at;
    while (*at && *at != u'=' && !IsSpace(*at)) ++at;
    const std::u16string attributeName(nameStart, at);
    while (IsSpace(*at)) ++at;
    // A name without an '=' ends parsing.
    if (*at != u'=') break;
    ++at;
    while (IsSpace(*at)) ++at;
    const TCHAR quote = *at;
    if (quote != u'"' && quote != u'\'') break;
    const TCHAR* valueStart = ++at;
    while (*at && *at != quote) ++at;
    // An unterminated value is not applied.
    if (!*at) break;
    const std::u16string attributeValue(valueStart, at);
    ++at;
    SetAttribute(attributeName.c_str(), attributeValue.c_str());
  }
  if (*at) UILog(UILOG_WARNING, "attribute list \"%s\" is malformed", Narrow(list).c_str());
  return this;
}

// The base estimate is the fixed size, whatever space is offered.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

// Wraps the device context in a Graphics object and paints only if GDI+ created it successfully.
void CControlUI::DoPaint(HDC dc, const RECT& paint) {
  Gdiplus::Graphics graphics(dc);
  if (graphics.GetLastStatus() == Gdiplus::Ok) DoPaint(graphics, paint);
}

void CControlUI::DoPaint(Gdiplus::Graphics& graphics, const RECT& paint) {
  // m_rcPaint keeps the part of this control being repainted; DrawImage limits image drawing to
  // it.
  if (!IntersectRect(&m_rcPaint, &paint, &m_rcItem)) return;
  CRenderEngine painter(graphics, m_pManager);
  if (!painter.IsValid()) return;
  const bool rounded = m_cxyBorderRound.cx > 0 && m_cxyBorderRound.cy > 0;
  // The rounded clip covers the fills, images and text but is popped before the border is drawn,
  // so it does not cut the border.
  if (rounded) painter.PushClip(m_rcItem, m_cxyBorderRound);
  PaintBkColor(painter);
  PaintBkImage(painter);
  PaintStatusImage(painter);
  PaintText(painter);
  if (rounded) painter.PopClip();
  PaintBorder(painter);
}

// A zero first colour means no background. With a second colour the fill is a gradient from the
// first colour to the last one set, and the second colour is the middle stop only when a third is
// set; colours 1 and 2 alone give a middle of 0 and colour 2 as the last.
void CControlUI::PaintBkColor(CRenderEngine& painter) {
  if (m_dwBackColor == 0) return;
  if (m_dwBackColor2 != 0) {
    const DWORD last = m_dwBackColor3 ? m_dwBackColor3 : m_dwBackColor2;
    const DWORD middle = m_dwBackColor3 ? m_dwBackColor2 : 0;
    painter.FillGradient(m_rcItem, m_cxyBorderRound, m_dwBackColor, middle, last, true);
    return;
  }
  painter.FillRoundRect(m_rcItem, m_cxyBorderRound, m_dwBackColor);
}

void CControlUI::PaintBkImage(CRenderEngine& painter) { DrawImage(painter, m_sBkImage); }
void CControlUI::PaintStatusImage(CRenderEngine&) {}
void CControlUI::PaintText(CRenderEngine&) {}

void CControlUI::PaintBorder(CRenderEngine& painter) {
  // The focus colour replaces the border colour only while focused and only if it is set. Nothing
  // is drawn when the colour is 0 or when every side is 0 or less.
  const DWORD color = (m_bFocused && m_dwFocusBorderColor) ? m_dwFocusBorderColor : m_dwBorderColor;
  if (color == 0) return;
  if (m_rcBorderSize.left <= 0 && m_rcBorderSize.top <= 0 && m_rcBorderSize.right <= 0 &&
      m_rcBorderSize.bottom <= 0) {
    return;
  }
  painter.DrawBorder(m_rcItem, m_rcBorderSize, m_cxyBorderRound, color);
}

// A null or empty image string draws nothing and returns false. Otherwise the image is drawn over
// m_rcItem, limited to the rect that DoPaint saved.
bool CControlUI::DrawImage(CRenderEngine& painter, LPCTSTR image) {
  if (!image || !*image) return false;
  return painter.DrawImageString(m_rcItem, m_rcPaint, image);
}

}  // namespace DuiLib
