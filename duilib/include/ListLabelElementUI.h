// CListLabelElementUI ("ListLabelElement"): one item of a list, a combo's
// drop-down or a menu. It highlights under the mouse and when selected; a
// press sends "itemclick" and then selects it (its selected siblings are
// deselected) with "itemselect". A disabled item does neither. An optional
// hint text ("hinttext", e.g. a shortcut) is drawn at its right.
#pragma once

#include "LabelUI.h"

namespace DuiLib {

class CListLabelElementUI : public CLabelUI {
 public:
  CListLabelElementUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  int GetIndex() const;
  void SetIndex(int index);
  bool IsSelected() const;
  // Selects (deselecting the siblings) and sends "itemselect" when it changes.
  bool Select(bool select = true);
  bool IsHot() const;

  void SetHotBkColor(DWORD color);
  void SetSelectedBkColor(DWORD color);
  void SetHotTextColor(DWORD color);
  void SetSelectedTextColor(DWORD color);
  void SetHintText(LPCTSTR text);

  void SetEnabled(bool enabled = true) override;
  void DoEvent(TEventUI& event) override;
  void PaintStatusImage(CRenderEngine& painter) override;
  void PaintText(CRenderEngine& painter) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

 protected:
  DWORD CurrentTextColor() const override;

 private:
  int m_iIndex = -1;
  bool m_bSelected = false;
  bool m_bHot = false;
  DWORD m_dwHotBkColor = 0xFFEEF2F7;
  DWORD m_dwSelectedBkColor = 0xFFE1ECFB;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwSelectedTextColor = 0;
  CStdString m_sHintText;
  DWORD m_dwHintTextColor = 0xFF8A919A;
};

}  // namespace DuiLib
