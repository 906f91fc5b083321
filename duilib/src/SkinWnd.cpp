/*
 * Runs a popup window whose content a dialog builder creates from the skin string during
 * WM_CREATE. Messages go to the paint manager first. The object deletes itself when the window's
 * final message arrives, unless that happens while CreatePopup is still running.
 */
#include "SkinWnd.h"

#include "DialogBuilder.h"

namespace DuiLib {

CSkinWnd::CSkinWnd(std::u16string skin) : m_skin(std::move(skin)) {}

HWND CSkinWnd::CreatePopup(HWND owner, DWORD exStyle) {
  // While Create runs, OnFinalMessage only records that the window ended, so the object is not
  // deleted underneath Create. CreatePopup then deletes it itself.
  m_creating = true;
  HWND window = Create(owner, u"", WS_POPUP | WS_CLIPCHILDREN, exStyle, 0, 0, 1, 1);
  m_creating = false;
  if (!window || m_endedWhileCreating) {
    delete this;
    return nullptr;
  }
  return window;
}

void CSkinWnd::Notify(TNotifyUI&) {}

LRESULT CSkinWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    m_pm.AttachDialog(builder.Create(m_skin.c_str(), nullptr, nullptr, &m_pm));
    m_pm.AddNotifier(this);
    return 0;
  }
  if (message == WM_SIZE && wParam != SIZE_MINIMIZED) {
    const SIZE round = m_pm.GetRoundCorner();
    if (round.cx > 0 && round.cy > 0) {
      RECT client{};
      GetClientRect(m_hWnd, &client);
      // After a successful call the system owns the region. The +1 makes the region reach the
      // client's last column and row.
      SetWindowRgn(
          m_hWnd, CreateRoundRectRgn(0, 0, client.right + 1, client.bottom + 1, round.cx, round.cy),
          TRUE);
    }
  }
  LRESULT result = 0;
  if (m_pm.MessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

void CSkinWnd::OnFinalMessage(HWND) {
  if (m_creating) {
    m_endedWhileCreating = true;
    return;
  }
  delete this;
}

}  // namespace DuiLib
