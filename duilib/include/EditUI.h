// CEditUI ("Edit"): a single-line text field drawn by the toolkit. It keeps
// a caret and a selection, takes typing (WM_CHAR, UTF-16, any script) and
// the usual keys (arrows, Home, End, Backspace, Delete, Shift to select,
// Ctrl+A/C/V/X), selects with the mouse, scrolls to keep the caret in view,
// and copies and pastes through the clipboard (Unicode text). Each change
// sends "textchanged"; Return sends "return". A right click asks the window
// for a context menu (UIMSG_EDIT_CONTEXTMENU) offering the commands of
// IEditCommandUI that apply. The caret position is given to the input method.
#pragma once

#include "LabelUI.h"
#include "UIInterfaces.h"

namespace DuiLib {

class CEditUI : public CLabelUI, public IEditCommandUI {
 public:
  CEditUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;

  // Replaces the text (cut to the maximum length), caret at the end.
  void SetText(LPCTSTR text) override;
  void SetReadOnly(bool readOnly);
  bool IsReadOnly() const;
  void SetPasswordMode(bool password);
  bool IsPasswordMode() const;
  // In UTF-16 units; 0: no limit.
  void SetMaxChar(int maxChar);
  int GetMaxChar() const;
  void SetNumberOnly(bool numberOnly);
  bool IsNumberOnly() const;
  // Shown greyed while the field is empty and unfocused.
  void SetTipValue(LPCTSTR text);
  void SetTipValueColor(DWORD color);
  void SetSelectedBkColor(DWORD color);

  // Selection as UTF-16 indices; end -1 is the end of the text.
  void SetSel(int start, int end);
  void GetSel(int* start, int* end) const;
  CStdString GetSelText() const;
  int GetCaret() const;
  // Replaces the selection (or inserts at the caret) as typing does.
  void ReplaceSel(LPCTSTR text);

  // IEditCommandUI.
  void Copy() override;
  void Paste() override;
  void Cut() override;
  void SelectAll() override;
  UINT GetCommandMask() override;

  void DoEvent(TEventUI& event) override;
  SIZE EstimateSize(SIZE available) override;
  void PaintStatusImage(CRenderEngine& painter) override;
  void PaintText(CRenderEngine& painter) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

 protected:
  CStdString DisplayText() const override;

 private:
  RECT TextArea() const;
  int SelectionStart() const;
  int SelectionEnd() const;
  bool HasSelection() const;
  int IndexFromPoint(POINT point) const;
  int CaretPixel(int index) const;
  void MoveCaret(int index, bool extend);
  void KeyDown(TEventUI& event);
  void TypeChar(TCHAR ch);
  bool DeleteSelection();
  void TextChanged();
  void EnsureCaretVisible();
  void PlaceSystemCaret();
  void StartCaret();
  void StopCaret();

  bool m_bReadOnly = false;
  bool m_bPassword = false;
  bool m_bNumberOnly = false;
  int m_iMaxChar = 255;
  CStdString m_sTipValue;
  DWORD m_dwTipValueColor = 0xFFA0A6AE;
  DWORD m_dwSelectedBkColor = 0;
  CStdString m_sNormalImage;
  CStdString m_sHotImage;
  CStdString m_sFocusedImage;
  CStdString m_sDisabledImage;
  UINT m_uButtonState = 0;
  int m_iCaret = 0;
  int m_iAnchor = 0;
  int m_iScroll = 0;
  bool m_bCaretOn = false;
  bool m_bDragging = false;
};

}  // namespace DuiLib
