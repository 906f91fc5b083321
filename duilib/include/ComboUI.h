// CComboUI ("Combo"): a drop-down list box. Its children are its items
// (ListLabelElement); the combo shows the selected item's text with a
// chevron and opens the drop-down (CComboCtrl) on a click, F4 or Alt+Down.
// Up, Down and the wheel change the selection; every change sends
// "itemselect" (wParam: new index, lParam: old index).
#pragma once

#include "ComboCtrl.h"
#include "ContainerUI.h"

namespace DuiLib {

class CComboUI : public CContainerUI, public CComboCtrl {
 public:
  CComboUI();
  ~CComboUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  CStdString GetText() const override;
  void SetEnabled(bool enabled = true) override;

  int GetCurSel() const;
  // -1 clears the selection.
  bool SelectItem(int index, bool takeFocus = false);

  void SetTextColor(DWORD color);
  void SetFont(int index);
  void SetTextPadding(RECT padding);
  void SetArrowColor(DWORD color);

  void SetPos(RECT rc, bool needInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  using CContainerUI::DoPaint;
  void DoPaint(Gdiplus::Graphics& graphics, const RECT& paint) override;
  void PaintStatusImage(CRenderEngine& painter) override;
  void PaintText(CRenderEngine& painter) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

 protected:
  CControlUI* ComboControl() override;
  int GetComboItemCount() override;
  CControlUI* GetComboItem(int index) override;
  int GetComboCurSel() const override;
  bool SelectComboItem(int index) override;

 private:
  int m_iCurSel = -1;
  UINT m_uButtonState = 0;
  DWORD m_dwTextColor = 0;
  DWORD m_dwArrowColor = 0xFF6B7280;
  int m_iFont = -1;
  RECT m_rcTextPadding{10, 0, 30, 0};
  CStdString m_sNormalImage;
  CStdString m_sHotImage;
  CStdString m_sPushedImage;
  CStdString m_sFocusedImage;
  CStdString m_sDisabledImage;
};

}  // namespace DuiLib
