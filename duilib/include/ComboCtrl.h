// CComboCtrl: the drop-down behaviour of a combo box. It asks the combo's
// window for a drop window (UIMSG_CREATE_COMBODROP; without an answer the
// toolkit makes its own), fills the drop window's list ("ComboDropList", or
// its root) with the combo's items, places it below the combo (above when
// there is no room), shows it with the keyboard focus, and closes it when an
// item is clicked, a key says so or the drop window loses the focus.
//
// A drop window supplied by a window is built from GetDropSkin() and hands
// its loss of focus to OnKillFocus; the rest is done here.
//
// Threads: the thread of the combo's window. The drop window is closed by
// message, never destroyed under a caller.
#pragma once

#include "StdString.h"
#include "UIDefine.h"
#include "UIInterfaces.h"

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;
class CComboWnd;

class CComboCtrl : public INotifyUI {
 public:
  CComboCtrl();
  ~CComboCtrl() override;
  CComboCtrl(const CComboCtrl&) = delete;
  CComboCtrl& operator=(const CComboCtrl&) = delete;

  // "combo/UIDialog.xml" unless the combo's "dropskin" says otherwise.
  LPCTSTR GetDropSkin() const;
  void SetDropSkin(LPCTSTR skin);
  // Largest drop-down size ("dropboxsize"); 0: the combo's width / 320.
  SIZE GetDropBoxSize() const;
  void SetDropBoxSize(SIZE size);

  // Opens the drop-down; false when no drop window could be had.
  bool ShowDropDown();
  void CloseDropDown();
  bool IsDropped() const;
  HWND GetDropWindow() const;

  // The drop window lost the keyboard focus: the drop-down closes.
  virtual void OnKillFocus();
  // A key pressed in the drop window: Up and Down move the selection,
  // Return and Escape close.
  void OnDropKey(WPARAM key);
  // Notifications of the drop window's list ("itemclick" selects).
  void Notify(TNotifyUI& msg) override;

 protected:
  // What the drop-down shows and changes; given by the combo.
  virtual CControlUI* ComboControl() = 0;
  virtual int GetComboItemCount() = 0;
  virtual CControlUI* GetComboItem(int index) = 0;
  virtual int GetComboCurSel() const = 0;
  virtual bool SelectComboItem(int index) = 0;
  // Whether the combo was just closed by a click that would open it again.
  bool JustClosed() const;

 private:
  friend class CComboWnd;
  void FillDropList(CPaintManagerUI* dropManager);
  void HighlightDropItem(int index);
  void PlaceDropWindow(CPaintManagerUI* dropManager);
  void DropWindowGone(CComboWnd* window);

  CStdString m_sDropSkin;
  SIZE m_szDropBox{};
  HWND m_hDropWnd = nullptr;
  CComboWnd* m_pOwnDropWnd = nullptr;
  DWORD m_dwClosedAt = 0;
};

}  // namespace DuiLib
