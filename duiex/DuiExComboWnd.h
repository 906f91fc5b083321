// CComboDropWnd: the drop-down list of a combo box in a module window, built
// from the skin its combo names. It hands the loss of focus and the keys to
// the combo's drop-down behaviour (CComboCtrl), which fills, places, shows
// and closes it. The window owns itself. UI thread.
#pragma once

#include "win_impl_base.h"

class CComboDropWnd : public WindowDefaultImpl {
 public:
  explicit CComboDropWnd(DuiLib::CComboCtrl* owner) : m_pOwner(owner) {}

  DuiLib::CComboCtrl* Owner() const { return m_pOwner; }

 protected:
  LPCTSTR GetWindowClassName() const override { return u"VoComboWnd"; }
  LPCTSTR GetSkinFile() override;
  LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnWindowPosChanging(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override;
  void OnFinalMessage(HWND window) override;

 private:
  DuiLib::CComboCtrl* m_pOwner;
};
