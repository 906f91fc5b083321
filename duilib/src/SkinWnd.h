// CSkinWnd: the toolkit's own popup windows (tooltip, combo drop-down): a
// window with a paint manager, built from a skin when it is created, that
// deletes itself when the window ends. Round corners of the skin become the
// window's region.
#pragma once

#include <string>

#include "PaintManagerUI.h"
#include "WindowWnd.h"

namespace DuiLib {

class CSkinWnd : public CWindowWnd, public INotifyUI {
 public:
  explicit CSkinWnd(std::u16string skin);

  CPaintManagerUI& Manager() { return m_pm; }
  // Creates the popup; the object then lives as long as its window. Null
  // (and the object deleted) on failure.
  HWND CreatePopup(HWND owner, DWORD exStyle);

  void Notify(TNotifyUI& msg) override;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND window) override;

  CPaintManagerUI m_pm;

 private:
  std::u16string m_skin;
  bool m_creating = false;
  bool m_endedWhileCreating = false;
};

}  // namespace DuiLib
