// CTooltipWnd: the tooltip window the module's windows give the toolkit
// (built from "tooltip/UIDialog.xml"). The toolkit fills "ToolTipHint",
// places, shows and hides it; the window owns itself and goes with its owner.
// UI thread.
#pragma once

#include "win_impl_base.h"

class CTooltipWnd : public WindowDefaultImpl {
 public:
  // Creates the (hidden) tooltip owned by 'owner'.
  HWND CreateFor(HWND owner);

  DuiLib::CControlUI* Hint() const { return m_pHint; }
  DuiLib::CControlUI* Frame() const { return m_pFrame; }

 protected:
  LPCTSTR GetWindowClassName() const override { return u"VoTooltipWnd"; }
  LPCTSTR GetSkinFile() override { return u"tooltip/UIDialog.xml"; }
  void Init() override;
  void OnFinalMessage(HWND window) override;

 private:
  DuiLib::CControlUI* m_pHint = nullptr;
  DuiLib::CControlUI* m_pFrame = nullptr;
};
