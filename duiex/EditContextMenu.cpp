/*
 * A self-deleting popup menu for an edit control. The constructor maps skin item names to mask
 * bits, and Init enables the items by the mask. ShowWindow places the menu at the cursor and takes
 * focus. A click runs the command on the edit and closes the menu; an item select or a loss of
 * focus also closes it.
 */
#include "EditContextMenu.h"

#include "DuiExUtility.h"

using namespace DuiLib;

CEditContextMenu::CEditContextMenu(CPaintManagerUI* ownerManager, CEditUI* edit, UINT itemMask)
    : m_pOwnerManager(ownerManager), m_pEdit(edit), m_itemMask(itemMask) {
  m_items = {
      {u"MenuCut", kCut}, {u"MenuCopy", kCopy}, {u"MenuPaste", kPaste}, {u"MenuSelect", kSelect}};
}

HWND CEditContextMenu::Create(HWND parent, bool delayedDelete) {
  m_bDelayedDelete = delayedDelete;
  // Created at the default position; ShowWindow later moves it to the cursor.
  return CWindowWnd::Create(parent, u"ContextMenu", WS_POPUP | WS_CLIPCHILDREN,
                            WS_EX_TOOLWINDOW | WS_EX_TOPMOST, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT);
}

void CEditContextMenu::Init() {
  // With mask kCopy | kSelect (10), Copy and Select are enabled and Cut and Paste are disabled;
  // names missing from the skin are skipped.
  for (const auto& [name, bit] : m_items) {
    if (CControlUI* item = m_pm.FindControl(name.c_str()))
      item->SetEnabled((m_itemMask & bit) != 0);
  }
}

void CEditContextMenu::ShowWindow(bool show, bool) {
  if (!show) {
    WindowDefaultImpl::ShowWindow(false, false);
    return;
  }
  CDuiExUtility::SetWindowLTOnMousePoint(GetHWND(), &m_pm);
  CDuiExUtility::ShowWindow(GetHWND());
  ::SetFocus(GetHWND());
}

LRESULT CEditContextMenu::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
  Close();
  handled = false;
  return 0;
}

void CEditContextMenu::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
    Close();
    return;
  }
  if (msg.sType == DUI_MSGTYPE_ITEMCLICK && msg.pSender) {
    RunItem(std::u16string(msg.pSender->GetName().GetData()));
  }
}

void CEditContextMenu::RunItem(const std::u16string& name) {
  auto* commands = m_pEdit ? static_cast<IEditCommandUI*>(m_pEdit) : nullptr;
  // The menu is owned by the edit's window, so it goes before the edit does.
  if (!commands) return;
  if (name == u"MenuCopy") {
    commands->Copy();
  } else if (name == u"MenuPaste") {
    commands->Paste();
  } else if (name == u"MenuCut") {
    commands->Cut();
  } else if (name == u"MenuSelect") {
    commands->SelectAll();
  }
  // Every name, matched or not, ends here, and the menu then deletes itself in OnFinalMessage.
  Close();
}

void CEditContextMenu::OnFinalMessage(HWND window) {
  WindowDefaultImpl::OnFinalMessage(window);
  delete this;
}
