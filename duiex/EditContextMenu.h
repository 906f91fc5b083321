// CEditContextMenu: the context menu of a text field in a module window
// ("contextmenu/UIDialog.xml"). It appears with its top-left corner 5 pixels
// above the cursor, enables the items the field allows, runs the clicked
// command on the field and closes when an item is chosen or it loses the
// focus. The window owns itself. UI thread.
#pragma once

#include <map>
#include <string>

#include "win_impl_base.h"

class CEditContextMenu : public WindowDefaultImpl {
 public:
  // The item table: skin names and their bits in the mask.
  static constexpr UINT kCut = 1;
  static constexpr UINT kCopy = 2;
  static constexpr UINT kPaste = 4;
  static constexpr UINT kSelect = 8;

  CEditContextMenu(DuiLib::CPaintManagerUI* ownerManager, DuiLib::CEditUI* edit, UINT itemMask);

  HWND Create(HWND parent, bool delayedDelete) override;
  void ShowWindow(bool show = true, bool takeFocus = true) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"VoEditContextMenu"; }
  LPCTSTR GetSkinFile() override { return u"contextmenu/UIDialog.xml"; }
  void Init() override;
  LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnFinalMessage(HWND window) override;

 private:
  void RunItem(const std::u16string& name);

  DuiLib::CPaintManagerUI* m_pOwnerManager;
  DuiLib::CEditUI* m_pEdit;
  UINT m_itemMask;
  std::map<std::u16string, UINT> m_items;
};
