/*
 * A popup window built from a skin that acts as a combo's drop-down, created through CreateFor
 * with the skin named by the combo. While m_pOwner is set, it forwards focus loss and key presses
 * to the combo and tells the combo when it is gone; Detach breaks that link so a combo that has
 * already closed it hears nothing more.
 */
#include "ComboWnd.h"

namespace DuiLib {

CComboWnd::CComboWnd(CComboCtrl* combo, std::u16string skin)
    : CSkinWnd(std::move(skin)), m_pOwner(combo) {}

LPCTSTR CComboWnd::GetWindowClassName() const { return u"DuiComboWnd"; }

CComboWnd* CComboWnd::CreateFor(CComboCtrl* combo, HWND owner) {
  auto* window = new CComboWnd(combo, combo->GetDropSkin());
  // Returns null when the popup cannot be created.
  return window->CreatePopup(owner, WS_EX_TOOLWINDOW | WS_EX_TOPMOST) ? window : nullptr;
}

void CComboWnd::Detach() { m_pOwner = nullptr; }

LRESULT CComboWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KILLFOCUS && m_pOwner) {
    m_pOwner->OnKillFocus();
  } else if (message == WM_KEYDOWN && m_pOwner) {
    m_pOwner->OnDropKey(wParam);
    // Keys are consumed here, so the skin's own handling never sees them.
    return 0;
  }
  return CSkinWnd::HandleMessage(message, wParam, lParam);
}

void CComboWnd::OnFinalMessage(HWND window) {
  // The owner is told before the base class finishes with the window.
  if (m_pOwner) m_pOwner->DropWindowGone(this);
  m_pOwner = nullptr;
  CSkinWnd::OnFinalMessage(window);
}

}  // namespace DuiLib
