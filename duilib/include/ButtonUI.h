// CButtonUI ("Button", class "ButtonUI"): a label that can be pressed. It
// shows normal / hot / pushed / focused / disabled images and colours,
// sends "click" when released over itself (or on Space / Return), shows the
// hand cursor, and with "syscommand" (minimize, maximize, restore, close)
// also sends that command to its window after the click. Buttons for
// maximize and restore show only in the window state they change.
#pragma once

#include "LabelUI.h"

namespace DuiLib {

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetEnabled(bool enabled = true) override;
  void DoEvent(TEventUI& event) override;

  void SetNormalImage(LPCTSTR image);
  void SetHotImage(LPCTSTR image);
  void SetPushedImage(LPCTSTR image);
  void SetFocusedImage(LPCTSTR image);
  void SetDisabledImage(LPCTSTR image);
  void SetForeImage(LPCTSTR image);
  void SetHotForeImage(LPCTSTR image);
  void SetHotBkColor(DWORD color);
  void SetPushedBkColor(DWORD color);
  void SetHotTextColor(DWORD color);
  void SetPushedTextColor(DWORD color);
  void SetFocusedTextColor(DWORD color);
  // SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_CLOSE or 0.
  UINT GetSysCommand() const;
  UINT GetButtonState() const;

  void PaintStatusImage(CRenderEngine& painter) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

 protected:
  DWORD CurrentTextColor() const override;

  UINT m_uButtonState = 0;
  UINT m_uSysCommand = 0;
  CStdString m_sNormalImage;
  CStdString m_sHotImage;
  CStdString m_sPushedImage;
  CStdString m_sFocusedImage;
  CStdString m_sDisabledImage;
  CStdString m_sForeImage;
  CStdString m_sHotForeImage;
  DWORD m_dwHotBkColor = 0;
  DWORD m_dwPushedBkColor = 0;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwPushedTextColor = 0;
  DWORD m_dwFocusedTextColor = 0;
};

}  // namespace DuiLib
