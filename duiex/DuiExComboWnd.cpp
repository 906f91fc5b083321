/*
 * The drop-down window of a combo loads the skin its owner names and passes focus loss and keys to
 * the owning combo. It deletes itself once its window is finally destroyed.
 */
#include "DuiExComboWnd.h"

#include "Tracer.h"

LPCTSTR CComboDropWnd::GetSkinFile() {
  // Without an owner, the default combo skin is used.
  return m_pOwner ? m_pOwner->GetDropSkin() : u"combo/UIDialog.xml";
}

LRESULT CComboDropWnd::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
  TLOGW(kTraceDebug, u"IGCDW -- o.kf -- %08x\n", static_cast<unsigned>(HandleToValue(GetHWND())));
  if (m_pOwner) m_pOwner->OnKillFocus();
  // With handled set to false, the default focus-loss handling runs as well.
  handled = false;
  return 0;
}

LRESULT CComboDropWnd::OnWindowPosChanging(UINT message, WPARAM wParam, LPARAM lParam,
                                           bool& handled) {
  if (const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam)) {
    TLOGW(kTraceDebug, u"IGCDW -- Window pos changing, x = %d,y = %d,cx = %d,cy = %d\n",
          position->x, position->y, position->cx, position->cy);
  }
  return WindowDefaultImpl::OnWindowPosChanging(message, wParam, lParam, handled);
}

LRESULT CComboDropWnd::OnKeyDown(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (wParam == VK_UP || wParam == VK_DOWN) {
    if (m_pOwner) m_pOwner->OnDropKey(wParam);
    return 0;
  }
  // Keys other than Up and Down are left for default processing.
  handled = false;
  return 0;
}

LRESULT CComboDropWnd::ResponseDefaultKeyEvent(WPARAM key) {
  // Return and Escape close the drop-down, not a window of the page.
  if (m_pOwner) m_pOwner->OnDropKey(key);
  return 1;
}

void CComboDropWnd::OnFinalMessage(HWND window) {
  WindowDefaultImpl::OnFinalMessage(window);
  // The base runs first because the object is deleted right after, so nothing may use it once this
  // returns.
  delete this;
}
