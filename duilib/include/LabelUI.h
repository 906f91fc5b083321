// CLabelUI ("Label"): a single line of text (by default vertically centred),
// in a skin font and colour, with text padding, alignment and an optional
// ellipsis. Without a fixed height it wants one line of its font; with
// "autocalcwidth" it wants the width of its text. With "windowtitle" it
// shows its window's text and follows every change of it.
#pragma once

#include "ControlUI.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  void SetText(LPCTSTR text) override;
  // DT_* flags.
  void SetTextStyle(UINT style);
  UINT GetTextStyle() const;
  void SetTextColor(DWORD color);
  DWORD GetTextColor() const;
  void SetDisabledTextColor(DWORD color);
  DWORD GetDisabledTextColor() const;
  // Index among the manager's fonts; -1: the default font.
  void SetFont(int index);
  int GetFont() const;
  RECT GetTextPadding() const;
  void SetTextPadding(RECT padding);
  bool IsAutoCalcWidth() const;
  void SetAutoCalcWidth(bool autoCalc);
  bool IsWindowTitle() const;
  void SetWindowTitle(bool windowTitle);

  void DoInit() override;
  SIZE EstimateSize(SIZE available) override;
  void PaintText(CRenderEngine& painter) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

 protected:
  // The colour text is drawn in now.
  virtual DWORD CurrentTextColor() const;
  // The text as painted (an edit shows bullets for a password).
  virtual CStdString DisplayText() const;

  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  int m_iFont = -1;
  RECT m_rcTextPadding{};
  bool m_bAutoCalcWidth = false;
  bool m_bWindowTitle = false;
};

}  // namespace DuiLib
