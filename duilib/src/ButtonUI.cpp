/*
 * Implements a clickable button on top of the label control. It tracks hot, pushed and captured
 * bits in m_uButtonState from the mouse events in DoEvent. Releasing the mouse inside the control,
 * or pressing Space or Return, calls Activate, which sends a click notification and may post a
 * system command to the window. Painting reads the same state bits to choose a background fill, a
 * state image, a fore image and a text colour. SetAttribute maps skin attributes onto the setters,
 * each of which invalidates the control so the change is repainted.
 */
#include "ButtonUI.h"

#include <string_view>

#include "Attributes.h"
#include "PaintManagerUI.h"
#include "RenderEngine.h"
#include "UILog.h"

namespace DuiLib {

// Button text defaults to a single line, centred both ways.
CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

LPCTSTR CButtonUI::GetClass() const { return u"ButtonUI"; }

LPVOID CButtonUI::GetInterface(LPCTSTR name) {
  if (name && std::u16string_view(name) == DUI_CTR_BUTTON) return static_cast<CButtonUI*>(this);
  return CLabelUI::GetInterface(name);
}

UINT CButtonUI::GetControlFlags() const {
  // Tab stop only while keyboard input is enabled; the cursor is set only while the button is
  // enabled.
  return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

bool CButtonUI::Activate() {
  // The base Activate decides whether the button may act at all; a false result stops both the
  // click notification and the command.
  if (!CControlUI::Activate()) return false;
  if (!m_pManager) return true;
  // The notifiers may destroy the window and this button with it.
  const UINT command = m_uSysCommand;
  const HWND window = m_pManager->GetPaintWindow();
  m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  if (command && IsWindow(window)) PostMessageW(window, WM_SYSCOMMAND, command, 0);
  return true;
}

void CButtonUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // Clearing every state bit keeps a disabled button from staying drawn as hot or pushed.
  if (!enabled) m_uButtonState = 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
  // With mouse input off, mouse events go straight to the label's handling and skip the button
  // logic.
  const bool mouseEvent = event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
  if (!IsMouseEnabled() && mouseEvent) {
    CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      CLabelUI::DoEvent(event);
      return;
    case UIEVENT_KEYDOWN:
      // Space or Return activates at once. Other keys fall through to the label.
      if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
        Activate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
        // Captured marks that the press began on this button; the later move and release events
        // only act when this bit is set.
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      // While captured, dragging off the button draws it released and dragging back draws it
      // pushed again.
      if (m_uButtonState & UISTATE_CAPTURED) {
        if (PtInRect(&m_rcItem, event.ptMouse)) {
          m_uButtonState |= UISTATE_PUSHED;
        } else {
          m_uButtonState &= ~UISTATE_PUSHED;
        }
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        // Activates only if the release happens inside the button, so pressing and then dragging
        // off cancels the click.
        if (PtInRect(&m_rcItem, event.ptMouse)) Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      // A disabled button ignores hover, so it never gets the hot bit.
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (m_uButtonState & UISTATE_HOT) {
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_SETCURSOR:
      ::SetCursor(LoadCursorW(nullptr, m_cursor ? m_cursor : IDC_HAND));
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(LPCTSTR image) {
  m_sNormalImage = image;
  Invalidate();
}
void CButtonUI::SetHotImage(LPCTSTR image) {
  m_sHotImage = image;
  Invalidate();
}
void CButtonUI::SetPushedImage(LPCTSTR image) {
  m_sPushedImage = image;
  Invalidate();
}
void CButtonUI::SetFocusedImage(LPCTSTR image) {
  m_sFocusedImage = image;
  Invalidate();
}
void CButtonUI::SetDisabledImage(LPCTSTR image) {
  m_sDisabledImage = image;
  Invalidate();
}
void CButtonUI::SetForeImage(LPCTSTR image) {
  m_sForeImage = image;
  Invalidate();
}
void CButtonUI::SetHotForeImage(LPCTSTR image) {
  m_sHotForeImage = image;
  Invalidate();
}
void CButtonUI::SetHotBkColor(DWORD color) {
  m_dwHotBkColor = color;
  Invalidate();
}
void CButtonUI::SetPushedBkColor(DWORD color) {
  m_dwPushedBkColor = color;
  Invalidate();
}
void CButtonUI::SetHotTextColor(DWORD color) {
  m_dwHotTextColor = color;
  Invalidate();
}
void CButtonUI::SetPushedTextColor(DWORD color) {
  m_dwPushedTextColor = color;
  Invalidate();
}
void CButtonUI::SetFocusedTextColor(DWORD color) {
  m_dwFocusedTextColor = color;
  Invalidate();
}
UINT CButtonUI::GetSysCommand() const { return m_uSysCommand; }
UINT CButtonUI::GetButtonState() const { return m_uButtonState; }

// Priority is pushed, then hot, then focused. A colour of zero counts as unset and falls through
// to the next case, and finally to the label's colour. A disabled button always uses the label's
// colour.
DWORD CButtonUI::CurrentTextColor() const {
  if (IsEnabled()) {
    if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor) return m_dwPushedTextColor;
    if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor) return m_dwHotTextColor;
    if (IsFocused() && m_dwFocusedTextColor) return m_dwFocusedTextColor;
  }
  return CLabelUI::CurrentTextColor();
}

void CButtonUI::PaintStatusImage(CRenderEngine& painter) {
  const bool pushed = (m_uButtonState & UISTATE_PUSHED) != 0;
  const bool hot = (m_uButtonState & UISTATE_HOT) != 0;
  if (IsEnabled()) {
    // Pushed uses the pushed colour when set and otherwise the hot colour. Hover alone uses the
    // hot colour. A zero result means no fill is drawn.
    const DWORD fill = (pushed && m_dwPushedBkColor) ? m_dwPushedBkColor
                       : (pushed || hot)             ? m_dwHotBkColor
                                                     : 0;
    if (fill) painter.FillRoundRect(m_rcItem, m_cxyBorderRound, fill);
  }
  bool drawn = false;
  if (!IsEnabled()) {
    drawn = DrawImage(painter, m_sDisabledImage);
  } else if (pushed) {
    // A pushed button without a pushed image falls back to the hot image.
    drawn = DrawImage(painter, m_sPushedImage) || DrawImage(painter, m_sHotImage);
  } else if (hot) {
    drawn = DrawImage(painter, m_sHotImage);
  } else if (IsFocused()) {
    drawn = DrawImage(painter, m_sFocusedImage);
  }
  // The normal image is the fallback whenever the state image is absent or does not draw.
  if (!drawn) DrawImage(painter, m_sNormalImage);
  // The hot fore image replaces the fore image while hovered or pushed; the fore image is drawn
  // only if the hot one does not draw.
  if (IsEnabled() && (hot || pushed) && DrawImage(painter, m_sHotForeImage)) return;
  DrawImage(painter, m_sForeImage);
}

void CButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::u16string_view key(name ? name : u"");
  const std::u16string_view text(value ? value : u"");
  DWORD color = 0;
  if (key == u"normalimage") {
    SetNormalImage(value);
  } else if (key == u"hotimage") {
    SetHotImage(value);
  } else if (key == u"pushedimage") {
    SetPushedImage(value);
  } else if (key == u"focusedimage") {
    SetFocusedImage(value);
  } else if (key == u"disabledimage") {
    SetDisabledImage(value);
  } else if (key == u"foreimage") {
    SetForeImage(value);
  } else if (key == u"hotforeimage") {
    SetHotForeImage(value);
  } else if (key == u"hotbkcolor") {
    // ReadColor logs a bad value and returns false, so the previous colour stays.
    if (ReadColor(name, value, &color)) SetHotBkColor(color);
  } else if (key == u"pushedbkcolor") {
    if (ReadColor(name, value, &color)) SetPushedBkColor(color);
  } else if (key == u"hottextcolor") {
    if (ReadColor(name, value, &color)) SetHotTextColor(color);
  } else if (key == u"pushedtextcolor") {
    if (ReadColor(name, value, &color)) SetPushedTextColor(color);
  } else if (key == u"focusedtextcolor") {
    if (ReadColor(name, value, &color)) SetFocusedTextColor(color);
  } else if (key == u"syscommand") {
    // Only these four words are recognised. Any other text sets the command to 0, which Activate
    // treats as no command.
    const UINT command = text == u"minimize"   ? SC_MINIMIZE
                         : text == u"maximize" ? SC_MAXIMIZE
                         : text == u"restore"  ? SC_RESTORE
                         : text == u"close"    ? SC_CLOSE
                                               : 0;
    if (!command)
      UILog(UILOG_WARNING, "attribute syscommand: unknown command \"%s\"", Narrow(value).c_str());
    m_uSysCommand = command;
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
