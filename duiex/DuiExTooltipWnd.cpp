/*
 * Creates the tooltip popup and looks up its two named controls once the skin is loaded. The
 * object deletes itself after its window goes.
 */
#include "DuiExTooltipWnd.h"

HWND CTooltipWnd::CreateFor(HWND owner) {
  return CreatePopup(owner, u"Tooltip", WS_POPUP,
                     WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, 0, 0, 0, 0);
}

void CTooltipWnd::Init() {
  m_pHint = m_pm.FindControl(u"ToolTipHint");
  m_pFrame = m_pm.FindControl(u"TooltipVerticalLayout");
}

void CTooltipWnd::OnFinalMessage(HWND window) {
  WindowDefaultImpl::OnFinalMessage(window);
  delete this;
}
