#include "ComboUI.h"

#include <string_view>

#include "Attributes.h"
#include "PaintManagerUI.h"
#include "RenderEngine.h"

namespace DuiLib {

CComboUI::CComboUI() = default;

// Closes any open drop-down before the items it copied from go away.
CComboUI::~CComboUI() { CloseDropDown(); }

LPCTSTR CComboUI::GetClass() const { return u"ComboUI"; }

LPVOID CComboUI::GetInterface(LPCTSTR name) {
  if (name && std::u16string_view(name) == DUI_CTR_COMBO) return static_cast<CComboUI*>(this);
  return CContainerUI::GetInterface(name);
}

UINT CComboUI::GetControlFlags() const {
  // A disabled combo is neither a tab stop nor a cursor target.
  return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0;
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  // Activate toggles the drop-down: a second click closes it.
  if (IsDropped()) {
    CloseDropDown();
    return true;
  }
  // Ignores the click that just closed the drop-down by taking its focus, so that click does not
  // reopen it.
  if (JustClosed()) return true;
  // DROPDOWN is sent only when the drop-down actually opened.
  if (ShowDropDown() && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  return true;
}

CStdString CComboUI::GetText() const {
  // Shows the selected item's text; with no item at m_iCurSel, such as -1, the text is empty.
  CControlUI* item = CContainerUI::GetItemAt(m_iCurSel);
  return item ? item->GetText() : CStdString();
}

void CComboUI::SetEnabled(bool enabled) {
  CContainerUI::SetEnabled(enabled);
  if (!enabled) {
    m_uButtonState = 0;
    // Disabling also clears hover and closes an open drop-down.
    CloseDropDown();
  }
}

int CComboUI::GetCurSel() const { return m_iCurSel; }

bool CComboUI::SelectItem(int index, bool takeFocus) {
  // Focus is taken even when the selection does not change.
  if (takeFocus) SetFocus();
  // Reselecting the current index succeeds without a notification.
  if (index == m_iCurSel) return true;
  // -1 is allowed and clears the selection. Indexes beyond the item count fail without any change.
  if (index < -1 || index >= GetCount()) return false;
  if (index >= 0) {
    CControlUI* item = GetItemAt(index);
    // Disabled or hidden items cannot be selected, the same rule OnDropKey uses to skip them.
    if (!item->IsEnabled() || !item->IsVisible()) return false;
  }
  const int previous = m_iCurSel;
  m_iCurSel = index;
  Invalidate();
  // ITEMSELECT carries the new and the previous index; moving from 0 to 2 sends 2 then 0.
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, previous);
  return true;
}

void CComboUI::SetTextColor(DWORD color) {
  m_dwTextColor = color;
  Invalidate();
}
void CComboUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}
void CComboUI::SetTextPadding(RECT padding) {
  m_rcTextPadding = padding;
  Invalidate();
}
void CComboUI::SetArrowColor(DWORD color) {
  m_dwArrowColor = color;
  Invalidate();
}

CControlUI* CComboUI::ComboControl() { return this; }
int CComboUI::GetComboItemCount() { return GetCount(); }
CControlUI* CComboUI::GetComboItem(int index) { return GetItemAt(index); }
int CComboUI::GetComboCurSel() const { return m_iCurSel; }
bool CComboUI::SelectComboItem(int index) { return SelectItem(index); }

// Only the combo's own rectangle is set; the child items are not laid out here.
void CComboUI::SetPos(RECT rc, bool needInvalidate) {
  // The items live in the drop-down, not in the combo.
  CControlUI::SetPos(rc, needInvalidate);
}

void CComboUI::DoEvent(TEventUI& event) {
  const bool mouseEvent = event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
  // When disabled, every event goes to the container, not just mouse events.
  if ((!IsMouseEnabled() && mouseEvent) || !IsEnabled()) {
    CContainerUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      CContainerUI::DoEvent(event);
      return;
    case UIEVENT_BUTTONDOWN:
      if (PtInRect(&m_rcItem, event.ptMouse)) Activate();
      return;
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
      // Swallowed, since pressing alone already activates.
      return;
    case UIEVENT_KEYDOWN:
      // F4 or Alt+Down toggles the drop-down. Plain Up and Down change the selection directly,
      // even while it is closed.
      if (event.chKey == VK_F4 || (event.chKey == VK_DOWN && (GetKeyState(VK_MENU) & 0x8000))) {
        Activate();
      } else if (event.chKey == VK_UP || event.chKey == VK_DOWN) {
        OnDropKey(event.chKey);
      }
      return;
    case UIEVENT_SCROLLWHEEL:
      // The signed high word of wParam is the wheel delta: a positive value (away from the user)
      // moves to the previous item, a negative value to the next.
      OnDropKey(static_cast<SHORT>((event.wParam >> 16) & 0xFFFF) > 0 ? VK_UP : VK_DOWN);
      return;
    case UIEVENT_MOUSEENTER:
      m_uButtonState |= UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_SETCURSOR:
      ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      return;
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

void CComboUI::DoPaint(Gdiplus::Graphics& graphics, const RECT& paint) {
  // Only the combo itself: its items are drawn in the drop-down.
  CControlUI::DoPaint(graphics, paint);
}

void CComboUI::PaintStatusImage(CRenderEngine& painter) {
  bool drawn = false;
  if (!IsEnabled()) {
    drawn = DrawImage(painter, m_sDisabledImage);
  } else if (IsDropped()) {
    drawn = DrawImage(painter, m_sPushedImage);
  } else if (m_uButtonState & UISTATE_HOT) {
    drawn = DrawImage(painter, m_sHotImage);
  } else if (IsFocused()) {
    drawn = DrawImage(painter, m_sFocusedImage);
  }
  if (!drawn) DrawImage(painter, m_sNormalImage);
}

void CComboUI::PaintText(CRenderEngine& painter) {
  const RECT text{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                  m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  // Uses the text colour when set, else the manager's default font colour, else a built-in colour
  // when there is no manager. A disabled combo always uses the disabled colour.
  DWORD color =
      m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF1F2328);
  if (!IsEnabled()) color = m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA0A6AE;
  painter.DrawText(text, GetText(), color, m_iFont,
                   DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
  // An arrow colour with alpha zero means no arrow.
  if ((m_dwArrowColor >> 24) == 0) return;
  // A chevron in the middle of the right part.
  const int centerX = m_rcItem.right - 16;
  const int centerY = (m_rcItem.top + m_rcItem.bottom) / 2;
  const POINT chevron[3] = {
      {centerX - 4, centerY - 2}, {centerX, centerY + 2}, {centerX + 4, centerY - 2}};
  painter.DrawLines(chevron, 3, 1.5, IsEnabled() ? m_dwArrowColor : color);
}

void CComboUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::u16string_view key(name ? name : u"");
  DWORD color = 0;
  RECT rect{};
  SIZE size{};
  int number = 0;
  if (key == u"textpadding") {
    if (ReadRect(name, value, &rect)) SetTextPadding(rect);
  } else if (key == u"textcolor") {
    if (ReadColor(name, value, &color)) SetTextColor(color);
  } else if (key == u"arrowcolor") {
    if (ReadColor(name, value, &color)) SetArrowColor(color);
  } else if (key == u"font") {
    if (ReadInt(name, value, &number)) SetFont(number);
  } else if (key == u"normalimage") {
    // Image attributes are stored without Invalidate; the next paint uses them.
    m_sNormalImage = value;
  } else if (key == u"hotimage") {
    m_sHotImage = value;
  } else if (key == u"pushedimage") {
    m_sPushedImage = value;
  } else if (key == u"focusedimage") {
    m_sFocusedImage = value;
  } else if (key == u"disabledimage") {
    m_sDisabledImage = value;
  } else if (key == u"dropskin") {
    SetDropSkin(value);
  } else if (key == u"dropboxsize") {
    if (ReadSize(name, value, &size)) SetDropBoxSize(size);
  } else if (key == u"selected" || key == u"cursel") {
    // Checked against the item count at the time the attribute is read, so items must already be
    // added for a nonzero index to take. An out-of-range value keeps the old selection, and
    // setting it this way bypasses SelectItem and sends no notification.
    if (ReadInt(name, value, &number))
      m_iCurSel = (number >= -1 && number < GetCount()) ? number : m_iCurSel;
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
