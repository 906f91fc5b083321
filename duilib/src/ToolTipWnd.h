// CToolTipWnd: the toolkit's tooltip popup, built from
// "tooltip/UIDialog.xml", for windows that do not supply their own
// (UIMSG_CREATE_TOOLTIP). It never takes the focus.
#pragma once

#include "SkinWnd.h"

namespace DuiLib {

class CToolTipWnd : public CSkinWnd {
 public:
  // A hidden tooltip window owned by 'owner', or null.
  static HWND CreateFor(HWND owner);

 protected:
  LPCTSTR GetWindowClassName() const override;

 private:
  CToolTipWnd();
};

}  // namespace DuiLib
