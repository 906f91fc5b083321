/*
 * Implements a single-line text edit control on top of the label control. It keeps the text, a
 * caret index and an anchor index whose span is the selection, and a horizontal pixel scroll.
 * DoEvent routes keyboard, character and mouse input to KeyDown, TypeChar and caret moves; edits
 * go through DeleteSelection and ReplaceSel, and TextChanged then rescrolls, repaints and sends a
 * text-changed notification. Focus changes start and stop a blinking caret driven by a manager
 * timer, while the system caret is moved to the same spot. Hit testing, scrolling and painting all
 * measure through TextLayout, so their caret pixels agree.
 */
#include "EditUI.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Attributes.h"
#include "PaintManagerUI.h"
#include "RenderEngine.h"
#include "TextLayout.h"
#include "UILog.h"

namespace DuiLib {

namespace {

// Timer id passed to the manager and matched in UIEVENT_TIMER to toggle the painted caret.
constexpr UINT kCaretTimer = 0x7E01;
// Blink period in milliseconds; each tick flips m_bCaretOn.
constexpr UINT kCaretBlinkMs = 530;
// In password mode every UTF-16 unit of the text is drawn as this character.
constexpr TCHAR kPasswordChar = 0x25CF;

// Words are split only at space and tab; punctuation counts as part of a word for Ctrl+arrow moves
// and double-click selection.
bool IsWordChar(TCHAR ch) { return ch != u' ' && ch != u'\t'; }

// GetKeyState sets the high bit while the key is held down.
bool ControlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
bool ShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// Returns the CF_UNICODETEXT clipboard text, or an empty string when the clipboard cannot be
// opened or holds no such text. The copy stops at the first zero unit or at the end of the global
// block, whichever comes first.
std::u16string ClipboardText(HWND owner) {
  std::u16string text;
  if (!OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    const auto* units = static_cast<const char16_t*>(GlobalLock(data));
    // GlobalSize is in bytes; this is the block's size in UTF-16 units.
    const size_t capacity = GlobalSize(data) / sizeof(char16_t);
    if (units) {
      size_t length = 0;
      while (length < capacity && units[length]) ++length;
      text.assign(units, length);
    }
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// Replaces the clipboard contents with text plus a terminating zero. Once SetClipboardData
// succeeds the system owns the block, so it is freed here only when storing failed. The clipboard
// is emptied even if storing then fails.
bool SetClipboardText(HWND owner, const std::u16string& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  bool stored = false;
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t))) {
    if (auto* units = static_cast<char16_t*>(GlobalLock(memory))) {
      std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
      units[text.size()] = 0;
      GlobalUnlock(memory);
      stored = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    if (!stored) GlobalFree(memory);
  }
  CloseClipboard();
  return stored;
}

}  // namespace

// Defaults to single-line, vertically centred, left-aligned text with 6 px padding on the left and
// right.
CEditUI::CEditUI() {
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
  m_rcTextPadding = RECT{6, 0, 6, 0};
}

LPCTSTR CEditUI::GetClass() const { return u"EditUI"; }

// Answers DUI_CTR_EDIT with this control and passes any other name to the label.
LPVOID CEditUI::GetInterface(LPCTSTR name) {
  if (name && std::u16string_view(name) == DUI_CTR_EDIT) return static_cast<CEditUI*>(this);
  return CLabelUI::GetInterface(name);
}

UINT CEditUI::GetControlFlags() const {
  // A disabled edit takes neither the set-cursor nor the tab-stop flag.
  return IsEnabled() ? (UIFLAG_SETCURSOR | UIFLAG_TABSTOP) : 0;
}

// Null becomes empty. With a positive max char, longer text is cut to that many UTF-16 units, e.g.
// max 5 turns "abcdefg" into "abcde". Caret and anchor go to the end with nothing selected, and
// the scroll restarts at 0 before being recomputed.
void CEditUI::SetText(LPCTSTR text) {
  std::u16string value(text ? text : u"");
  if (m_iMaxChar > 0 && static_cast<int>(value.size()) > m_iMaxChar) value.resize(m_iMaxChar);
  m_sText = value;
  m_iCaret = m_iAnchor = static_cast<int>(value.size());
  m_iScroll = 0;
  EnsureCaretVisible();
  Invalidate();
}

void CEditUI::SetReadOnly(bool readOnly) {
  m_bReadOnly = readOnly;
  Invalidate();
}
bool CEditUI::IsReadOnly() const { return m_bReadOnly; }
void CEditUI::SetPasswordMode(bool password) {
  m_bPassword = password;
  Invalidate();
}
bool CEditUI::IsPasswordMode() const { return m_bPassword; }
// Negative values become 0, which SetText and ReplaceSel treat as no limit.
void CEditUI::SetMaxChar(int maxChar) { m_iMaxChar = std::max(0, maxChar); }
int CEditUI::GetMaxChar() const { return m_iMaxChar; }
void CEditUI::SetNumberOnly(bool numberOnly) { m_bNumberOnly = numberOnly; }
bool CEditUI::IsNumberOnly() const { return m_bNumberOnly; }
void CEditUI::SetTipValue(LPCTSTR text) {
  m_sTipValue = text;
  Invalidate();
}
void CEditUI::SetTipValueColor(DWORD color) {
  m_dwTipValueColor = color;
  Invalidate();
}
void CEditUI::SetSelectedBkColor(DWORD color) {
  m_dwSelectedBkColor = color;
  Invalidate();
}

// Caret and anchor may lie in either order; the selection is always the span between them.
int CEditUI::SelectionStart() const { return std::min(m_iCaret, m_iAnchor); }
int CEditUI::SelectionEnd() const { return std::max(m_iCaret, m_iAnchor); }
bool CEditUI::HasSelection() const { return m_iCaret != m_iAnchor; }
int CEditUI::GetCaret() const { return m_iCaret; }

// An end below 0 or past the text means the end; start is clamped into range. The anchor takes
// start and the caret takes end, so SetSel(0, -1) on "hello" selects 0..5 with the caret at 5.
void CEditUI::SetSel(int start, int end) {
  const int length = m_sText.GetLength();
  if (end < 0 || end > length) end = length;
  start = std::clamp(start, 0, length);
  m_iAnchor = start;
  m_iCaret = end;
  EnsureCaretVisible();
  Invalidate();
}

void CEditUI::GetSel(int* start, int* end) const {
  if (start) *start = SelectionStart();
  if (end) *end = SelectionEnd();
}

CStdString CEditUI::GetSelText() const {
  return m_sText.Mid(SelectionStart(), SelectionEnd() - SelectionStart());
}

// The mask has the same length as the text, so caret indices stay the same in both.
CStdString CEditUI::DisplayText() const {
  if (!m_bPassword) return m_sText;
  return CStdString(std::u16string(m_sText.GetLength(), kPasswordChar));
}

// The item rectangle inset by the text padding; all caret and scroll pixels are relative to its
// left edge.
RECT CEditUI::TextArea() const {
  return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
              m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

// Lays out the displayed text with the control's font (no font without a manager) and returns the
// x offset of a caret placed before index, measured from the text start without scroll.
int CEditUI::CaretPixel(int index) const {
  TextLayout layout(m_pManager ? m_pManager->GetFontInfo(m_iFont) : nullptr, DisplayText().Str(),
                    DT_SINGLELINE, 0);
  return layout.CaretX(index);
}

// Turns a window x into text-space x by subtracting the area's left and adding the scroll, then
// asks the layout for the index there.
int CEditUI::IndexFromPoint(POINT point) const {
  TextLayout layout(m_pManager ? m_pManager->GetFontInfo(m_iFont) : nullptr, DisplayText().Str(),
                    DT_SINGLELINE, 0);
  return layout.IndexFromX(point.x - TextArea().left + m_iScroll);
}

// Keeps the caret pixel inside [scroll, scroll + width - 1]. Example: width 100, caret at 250,
// scroll 0 gives scroll 151, so the caret shows at x 99; with text 260 px wide the clamp caps the
// scroll at 161.
void CEditUI::EnsureCaretVisible() {
  const RECT area = TextArea();
  const int width = area.right - area.left;
  // Before layout gives the control any width, the scroll is left as it is.
  if (width <= 0) return;
  const int caret = CaretPixel(m_iCaret);
  const int textWidth = CaretPixel(m_sText.GetLength());
  if (caret - m_iScroll > width - 1) m_iScroll = caret - width + 1;
  if (caret - m_iScroll < 0) m_iScroll = caret;
  // No empty space at the right while text is hidden at the left.
  m_iScroll = std::clamp(m_iScroll, 0, std::max(0, textWidth - width + 1));
  PlaceSystemCaret();
}

// Moves the system caret only while focused and attached, centring a line-height box vertically in
// the text area.
void CEditUI::PlaceSystemCaret() {
  if (!m_pManager || !m_bFocused) return;
  const RECT area = TextArea();
  // Measuring an empty string yields the font's line height.
  const int lineHeight = CRenderEngine::MeasureText(m_pManager, u"", m_iFont, DT_SINGLELINE, 0).cy;
  const int top = area.top + ((area.bottom - area.top) - lineHeight) / 2;
  SetCaretPos(area.left + CaretPixel(m_iCaret) - m_iScroll, top);
}

// Creates a 1 px wide system caret of line height on the paint window and starts the blink timer;
// StopCaret undoes both on focus loss.
void CEditUI::StartCaret() {
  if (!m_pManager) return;
  const int lineHeight = CRenderEngine::MeasureText(m_pManager, u"", m_iFont, DT_SINGLELINE, 0).cy;
  CreateCaret(m_pManager->GetPaintWindow(), nullptr, 1, lineHeight);
  m_bCaretOn = true;
  m_pManager->SetTimer(this, kCaretTimer, kCaretBlinkMs);
  PlaceSystemCaret();
}

// Dragging also ends here, so a button-up lost along with focus cannot leave the control
// selecting.
void CEditUI::StopCaret() {
  m_bCaretOn = false;
  m_bDragging = false;
  if (!m_pManager) return;
  m_pManager->KillTimer(this, kCaretTimer);
  DestroyCaret();
}

// With extend the anchor stays put and the selection grows; otherwise it collapses onto the caret.
// The caret is shown at once so the move is visible mid-blink.
void CEditUI::MoveCaret(int index, bool extend) {
  m_iCaret = std::clamp(index, 0, m_sText.GetLength());
  if (!extend) m_iAnchor = m_iCaret;
  m_bCaretOn = true;
  EnsureCaretVisible();
  Invalidate();
}

// Returns false when nothing is selected. It neither repaints nor notifies; callers follow it with
// TextChanged.
bool CEditUI::DeleteSelection() {
  if (!HasSelection()) return false;
  const int start = SelectionStart();
  std::u16string text = m_sText.Str();
  text.erase(start, SelectionEnd() - start);
  m_sText = text;
  m_iCaret = m_iAnchor = start;
  return true;
}

void CEditUI::TextChanged() {
  m_bCaretOn = true;
  EnsureCaretVisible();
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

// Order: keep only digits in number-only mode, delete the selection, fit into the room left under
// max char, insert at the caret. It returns quietly only when nothing was removed and nothing is
// left to insert.
void CEditUI::ReplaceSel(LPCTSTR text) {
  std::u16string insert(text ? text : u"");
  if (m_bNumberOnly) {
    std::erase_if(insert, [](char16_t ch) { return ch < u'0' || ch > u'9'; });
  }
  const bool removed = DeleteSelection();
  if (m_iMaxChar > 0) {
    // Room is measured after the deletion, so replacing a selection frees space. Example: max 10,
    // 8 units with 3 selected, inserting "abcdef": 5 remain, room is 5, "abcde" goes in.
    const int room = std::max(0, m_iMaxChar - m_sText.GetLength());
    if (static_cast<int>(insert.size()) > room) {
      insert.resize(room);
      // Never keep half of a surrogate pair.
      if (!insert.empty() && insert.back() >= 0xD800 && insert.back() <= 0xDBFF) insert.pop_back();
    }
  }
  if (insert.empty() && !removed) return;
  std::u16string value = m_sText.Str();
  value.insert(static_cast<size_t>(m_iCaret), insert);
  m_sText = value;
  // The caret ends after the inserted text with no selection.
  m_iCaret += static_cast<int>(insert.size());
  m_iAnchor = m_iCaret;
  TextChanged();
}

void CEditUI::Copy() {
  // Password text is never copied; a clipboard failure is logged with the system error code.
  if (!HasSelection() || m_bPassword || !m_pManager) return;
  if (!SetClipboardText(m_pManager->GetPaintWindow(), GetSelText().Str())) {
    UILog(UILOG_WARNING, "edit: the clipboard could not be set (error %u)", GetLastError());
  }
}

void CEditUI::Paste() {
  if (m_bReadOnly || !m_pManager) return;
  // The pasted text then passes through ReplaceSel's number-only and max-char rules.
  std::u16string text = ClipboardText(m_pManager->GetPaintWindow());
  // One line: line breaks of the pasted text go.
  std::erase_if(text, [](char16_t ch) { return ch == u'\r' || ch == u'\n'; });
  if (text.empty()) return;
  ReplaceSel(text.c_str());
}

void CEditUI::Cut() {
  // Cut is refused in read-only and password modes and with no selection.
  if (m_bReadOnly || m_bPassword || !HasSelection()) return;
  Copy();
  DeleteSelection();
  TextChanged();
}

void CEditUI::SelectAll() { SetSel(0, -1); }

// Builds the command bits sent with the context-menu message; paste depends on Unicode text being
// on the clipboard right now.
UINT CEditUI::GetCommandMask() {
  UINT mask = 0;
  if (HasSelection() && !m_bPassword) {
    mask |= EDITCMD_COPY;
    if (!m_bReadOnly) mask |= EDITCMD_CUT;
  }
  if (!m_bReadOnly && IsClipboardFormatAvailable(CF_UNICODETEXT)) mask |= EDITCMD_PASTE;
  if (!m_sText.IsEmpty()) mask |= EDITCMD_SELECTALL;
  return mask;
}

void CEditUI::TypeChar(TCHAR ch) {
  // Control characters below space and DEL are dropped; Backspace, Delete and Enter arrive through
  // KeyDown instead.
  if (m_bReadOnly || ch < 0x20 || ch == 0x7F) return;
  if (m_bNumberOnly && (ch < u'0' || ch > u'9')) return;
  const TCHAR text[2] = {ch, 0};
  ReplaceSel(text);
}

// Navigation and editing keys are handled first and return; only keys left over reach the Ctrl
// shortcuts below.
void CEditUI::KeyDown(TEventUI& event) {
  const bool shift = ShiftDown();
  const bool control = ControlDown();
  const int length = m_sText.GetLength();
  switch (event.chKey) {
    case VK_LEFT:
      // Without Shift, Left on a selection collapses to its start instead of moving one step.
      if (HasSelection() && !shift) {
        MoveCaret(SelectionStart(), false);
      } else {
        int index = m_iCaret - 1;
        // Ctrl+Left skips back over spaces, then to the start of the word. Example: "ab cd" with
        // caret 5 starts at 4 and stops at 3, before "cd". MoveCaret clamps an index of -1 to 0.
        if (control) {
          while (index > 0 && !IsWordChar(m_sText[index])) --index;
          while (index > 0 && IsWordChar(m_sText[index - 1])) --index;
        }
        MoveCaret(index, shift);
      }
      return;
    case VK_RIGHT:
      if (HasSelection() && !shift) {
        MoveCaret(SelectionEnd(), false);
      } else {
        int index = m_iCaret + 1;
        // Ctrl+Right skips the rest of the word, then the spaces after it. Example: "ab cd" with
        // caret 0 starts at 1 and stops at 3; an index past the end is clamped by MoveCaret.
        if (control) {
          while (index < length && IsWordChar(m_sText[index])) ++index;
          while (index < length && !IsWordChar(m_sText[index])) ++index;
        }
        MoveCaret(index, shift);
      }
      return;
    case VK_HOME:
      MoveCaret(0, shift);
      return;
    case VK_END:
      MoveCaret(length, shift);
      return;
    case VK_BACK:
      if (m_bReadOnly) return;
      if (!DeleteSelection()) {
        if (m_iCaret == 0) return;
        int from = m_iCaret - 1;
        // A surrogate pair goes as one character.
        if (from > 0 && m_sText[from] >= 0xDC00 && m_sText[from] <= 0xDFFF) --from;
        std::u16string value = m_sText.Str();
        value.erase(from, m_iCaret - from);
        m_sText = value;
        m_iCaret = m_iAnchor = from;
      }
      TextChanged();
      return;
    case VK_DELETE:
      if (m_bReadOnly) return;
      if (!DeleteSelection()) {
        if (m_iCaret >= length) return;
        int to = m_iCaret + 1;
        // If the unit at the caret is a high surrogate with a unit after it, both are removed.
        if (to < length && m_sText[to - 1] >= 0xD800 && m_sText[to - 1] <= 0xDBFF) ++to;
        std::u16string value = m_sText.Str();
        value.erase(m_iCaret, to - m_iCaret);
        m_sText = value;
        m_iAnchor = m_iCaret;
      }
      TextChanged();
      return;
    case VK_RETURN:
      // Enter inserts nothing; it only notifies, since the control holds one line.
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
      return;
    default:
      break;
  }
  if (!control) return;
  switch (event.chKey) {
    case 'A':
      SelectAll();
      break;
    case 'C':
    // Ctrl+Insert copies, like Ctrl+C.
    case VK_INSERT:
      Copy();
      break;
    case 'V':
      Paste();
      break;
    case 'X':
      Cut();
      break;
    default:
      break;
  }
}

void CEditUI::DoEvent(TEventUI& event) {
  // Mouse event types lie strictly between the two marker values.
  const bool mouseEvent = event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
  // A disabled control, or a mouse event while the mouse is disabled, gets plain label handling.
  if ((!IsMouseEnabled() && mouseEvent) || !IsEnabled()) {
    CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      ::SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
      return;
    case UIEVENT_SETFOCUS:
      // The label handles focus state first; the caret is started after it.
      CLabelUI::DoEvent(event);
      StartCaret();
      return;
    case UIEVENT_KILLFOCUS:
      CLabelUI::DoEvent(event);
      StopCaret();
      return;
    case UIEVENT_TIMER:
      if (event.wParam == kCaretTimer) {
        m_bCaretOn = !m_bCaretOn;
        Invalidate();
        return;
      }
      // Timers other than the blink timer fall through to the label.
      break;
    case UIEVENT_BUTTONDOWN:
      // Shift-click extends the selection from the existing anchor; later mouse moves extend it
      // while dragging.
      MoveCaret(IndexFromPoint(event.ptMouse), (event.wKeyState & MK_SHIFT) != 0);
      m_bDragging = true;
      return;
    case UIEVENT_DBLCLICK: {
      // A double click selects the run of word characters around the clicked index.
      int start = IndexFromPoint(event.ptMouse);
      int end = start;
      while (start > 0 && IsWordChar(m_sText[start - 1])) --start;
      while (end < m_sText.GetLength() && IsWordChar(m_sText[end])) ++end;
      SetSel(start, end);
      return;
    }
    case UIEVENT_MOUSEMOVE:
      if (m_bDragging) MoveCaret(IndexFromPoint(event.ptMouse), true);
      return;
    case UIEVENT_BUTTONUP:
      m_bDragging = false;
      return;
    case UIEVENT_MOUSEENTER:
      m_uButtonState |= UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_CONTEXTMENU:
      if (m_pManager) {
        // Sent synchronously to the paint window with this control as WPARAM and the command mask
        // as LPARAM.
        SendMessageW(m_pManager->GetPaintWindow(), UIMSG_EDIT_CONTEXTMENU,
                     reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(GetCommandMask()));
      }
      return;
    case UIEVENT_KEYDOWN:
      KeyDown(event);
      return;
    case UIEVENT_CHAR:
      TypeChar(event.chKey);
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

SIZE CEditUI::EstimateSize(SIZE available) {
  // A fixed height returns the whole fixed size; otherwise the label's estimate gets 6 px more
  // height.
  if (m_cxyFixed.cy > 0) return m_cxyFixed;
  SIZE size = CLabelUI::EstimateSize(available);
  size.cy += 6;
  return size;
}

void CEditUI::PaintStatusImage(CRenderEngine& painter) {
  bool drawn = false;
  if (!IsEnabled()) {
    drawn = DrawImage(painter, m_sDisabledImage);
  } else if (IsFocused()) {
    drawn = DrawImage(painter, m_sFocusedImage);
  } else if (m_uButtonState & UISTATE_HOT) {
    drawn = DrawImage(painter, m_sHotImage);
  }
  // The normal image is the fallback whenever no state image was drawn.
  if (!drawn) DrawImage(painter, m_sNormalImage);
}

void CEditUI::PaintText(CRenderEngine& painter) {
  const RECT area = TextArea();
  if (area.right <= area.left || area.bottom <= area.top) return;
  const CStdString shown = DisplayText();
  // The tip text shows only when the field is empty and unfocused; a focused empty field shows the
  // caret instead.
  if (shown.IsEmpty() && !IsFocused()) {
    if (!m_sTipValue.IsEmpty())
      painter.DrawText(area, m_sTipValue, m_dwTipValueColor, m_iFont, m_uTextStyle);
    return;
  }
  painter.PushClip(area);
  const int lineHeight = CRenderEngine::MeasureText(m_pManager, u"", m_iFont, DT_SINGLELINE, 0).cy;
  const int lineTop = area.top + ((area.bottom - area.top) - lineHeight) / 2;
  if (HasSelection()) {
    // Highlight colour: the control's own, then the manager's default, then a built-in one; an
    // unfocused selection uses a fixed grey.
    const DWORD selected = m_dwSelectedBkColor ? m_dwSelectedBkColor
                           : m_pManager        ? m_pManager->GetDefaultSelectedBkColor()
                                               : 0xFFCCE4FF;
    const int from = area.left + CaretPixel(SelectionStart()) - m_iScroll;
    const int to = area.left + CaretPixel(SelectionEnd()) - m_iScroll;
    painter.FillRect(RECT{from, lineTop, to, lineTop + lineHeight},
                     IsFocused() ? selected : 0xFFE1E4E8);
  }
  const int textWidth = CaretPixel(shown.GetLength());
  // The box starts at the scrolled-off left edge and is at least as wide as the text plus 2 px, or
  // as the visible area plus the scroll, so left-aligned text is cut only by the pushed clip.
  const RECT textBox{
      area.left - m_iScroll, area.top,
      area.left - m_iScroll + std::max<int>(textWidth + 2, area.right - area.left + m_iScroll),
      area.bottom};
  painter.DrawText(textBox, shown, CurrentTextColor(), m_iFont,
                   DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  // The painted caret is 1 px wide in the text colour and drawn only while focused and in the on
  // phase of the blink.
  if (IsFocused() && m_bCaretOn) {
    const int x = area.left + CaretPixel(m_iCaret) - m_iScroll;
    painter.FillRect(RECT{x, lineTop, x + 1, lineTop + lineHeight}, CurrentTextColor());
  }
  painter.PopClip();
}

// Edit-specific attributes are handled here and the rest go to the label; unreadable numbers and
// colours change nothing.
void CEditUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::u16string_view key(name ? name : u"");
  DWORD color = 0;
  int number = 0;
  if (key == u"readonly") {
    SetReadOnly(ParseBool(value));
  } else if (key == u"password") {
    SetPasswordMode(ParseBool(value));
  } else if (key == u"numberonly") {
    SetNumberOnly(ParseBool(value));
  } else if (key == u"maxchar") {
    if (ReadInt(name, value, &number)) SetMaxChar(number);
  } else if (key == u"tipvalue") {
    SetTipValue(value);
  } else if (key == u"tipvaluecolor") {
    if (ReadColor(name, value, &color)) SetTipValueColor(color);
  } else if (key == u"selectedbkcolor") {
    if (ReadColor(name, value, &color)) SetSelectedBkColor(color);
  } else if (key == u"normalimage") {
    m_sNormalImage = value;
  } else if (key == u"hotimage") {
    m_sHotImage = value;
  } else if (key == u"focusedimage") {
    m_sFocusedImage = value;
  } else if (key == u"disabledimage") {
    m_sDisabledImage = value;
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
