/*
 * A tooltip popup built from its skin file, made a topmost tool window that is not activated.
 */
#include "ToolTipWnd.h"

namespace DuiLib {

CToolTipWnd::CToolTipWnd() : CSkinWnd(u"tooltip/UIDialog.xml") {}

LPCTSTR CToolTipWnd::GetWindowClassName() const { return u"DuiToolTipWnd"; }

HWND CToolTipWnd::CreateFor(HWND owner) {
  auto* window = new CToolTipWnd;
  return window->CreatePopup(owner, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE);
}

}  // namespace DuiLib
