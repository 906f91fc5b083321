// CComboWnd: the toolkit's combo drop-down popup, built from the combo's
// drop skin, for windows that do not supply their own
// (UIMSG_CREATE_COMBODROP). It hands its loss of focus and its keys to the
// combo until the combo lets it go.
#pragma once

#include "ComboCtrl.h"
#include "SkinWnd.h"

namespace DuiLib {

class CComboWnd : public CSkinWnd {
 public:
  // A hidden drop window owned by 'owner', or null.
  static CComboWnd* CreateFor(CComboCtrl* combo, HWND owner);
  // The combo no longer listens (it went, or closed the drop-down).
  void Detach();

 protected:
  LPCTSTR GetWindowClassName() const override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND window) override;

 private:
  CComboWnd(CComboCtrl* combo, std::u16string skin);
  CComboCtrl* m_pOwner;
};

}  // namespace DuiLib
