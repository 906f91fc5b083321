/*
 * Implements the drop-down of a combo box. The drop-down is a separate popup window that shows
 * copies of the combo's items and reports clicks, keys and focus loss back to this class.
 * ShowDropDown gets a window either from the owner window through UIMSG_CREATE_COMBODROP or by
 * creating a CComboWnd. It then fills the list, subscribes to the window's notifications,
 * positions it and focuses it. m_hDropWnd and m_pOwnDropWnd are the state shared with the popup:
 * CloseDropDown clears both and detaches the popup, and DropWindowGone clears them when the popup
 * ends first. The combo side is reached only through ComboControl, GetComboItem,
 * GetComboItemCount, GetComboCurSel and SelectComboItem.
 */
#include "ComboCtrl.h"

#include <algorithm>
#include <string_view>

#include "Attributes.h"
#include "ComboWnd.h"
#include "ControlUI.h"
#include "ListLabelElementUI.h"
#include "PaintManagerUI.h"
#include "UILog.h"

namespace DuiLib {

namespace {

// Height cap used when the drop box size gives no height.
constexpr int kDefaultDropHeight = 320;
// A click on the combo right after the drop-down closed by losing the focus
// to that click must not open it again.
constexpr DWORD kReopenGuardMs = 200;

// Looks for a control named ComboDropList in the drop skin and falls back to the root. Returns
// null when that control is not a container.
IContainerUI* DropList(CPaintManagerUI* manager) {
  CControlUI* list = manager->FindControl(u"ComboDropList");
  if (!list) list = manager->GetRoot();
  return list ? static_cast<IContainerUI*>(list->GetInterface(DUI_CTR_ICONTAINER)) : nullptr;
}

}  // namespace

CComboCtrl::CComboCtrl() : m_sDropSkin(u"combo/UIDialog.xml") {}

CComboCtrl::~CComboCtrl() { CloseDropDown(); }

LPCTSTR CComboCtrl::GetDropSkin() const { return m_sDropSkin; }
void CComboCtrl::SetDropSkin(LPCTSTR skin) { m_sDropSkin = skin; }
SIZE CComboCtrl::GetDropBoxSize() const { return m_szDropBox; }
void CComboCtrl::SetDropBoxSize(SIZE size) { m_szDropBox = size; }
// Checks the handle with IsWindow as well, so a window destroyed elsewhere counts as closed.
bool CComboCtrl::IsDropped() const { return m_hDropWnd && IsWindow(m_hDropWnd); }
HWND CComboCtrl::GetDropWindow() const { return IsDropped() ? m_hDropWnd : nullptr; }

bool CComboCtrl::JustClosed() const {
  // Zero means no guard. DWORD subtraction gives the elapsed ticks correctly even when
  // GetTickCount wraps.
  return m_dwClosedAt != 0 && GetTickCount() - m_dwClosedAt < kReopenGuardMs;
}

bool CComboCtrl::ShowDropDown() {
  // Asking again while open succeeds without doing anything.
  if (IsDropped()) return true;
  CControlUI* combo = ComboControl();
  CPaintManagerUI* manager = combo ? combo->GetManager() : nullptr;
  if (!manager || !IsWindow(manager->GetPaintWindow())) return false;
  const HWND owner = manager->GetPaintWindow();
  HWND drop = nullptr;
  // The owner window may supply its own drop window by writing its handle through the LPARAM
  // pointer. If nothing valid comes back, a CComboWnd is created instead.
  SendMessageW(owner, UIMSG_CREATE_COMBODROP, reinterpret_cast<WPARAM>(this),
               reinterpret_cast<LPARAM>(&drop));
  if (!drop || !IsWindow(drop)) {
    m_pOwnDropWnd = CComboWnd::CreateFor(this, owner);
    drop = m_pOwnDropWnd ? m_pOwnDropWnd->GetHWND() : nullptr;
  }
  CPaintManagerUI* dropManager = CPaintManagerUI::FromWindow(drop);
  if (!dropManager) {
    UILog(UILOG_ERROR, "combo %s: no drop-down window", Narrow(combo->GetName()).c_str());
    if (drop && IsWindow(drop)) PostMessageW(drop, WM_CLOSE, 0, 0);
    // Detach stops a window that is already closing from calling back into this combo.
    if (m_pOwnDropWnd) m_pOwnDropWnd->Detach();
    m_pOwnDropWnd = nullptr;
    return false;
  }
  m_hDropWnd = drop;
  // Filled before placing, because PlaceDropWindow measures the filled root to choose the height.
  FillDropList(dropManager);
  dropManager->AddNotifier(this);
  PlaceDropWindow(dropManager);
  ShowWindow(drop, SW_SHOW);
  // Focus must move to the drop window; losing it later is what closes the drop-down through
  // OnKillFocus.
  SetFocus(drop);
  return true;
}

void CComboCtrl::FillDropList(CPaintManagerUI* dropManager) {
  IContainerUI* list = DropList(dropManager);
  if (!list) {
    UILog(UILOG_WARNING, "combo drop skin %s has no list to fill", Narrow(m_sDropSkin).c_str());
    return;
  }
  list->RemoveAll();
  // The skin's default list-element attributes are applied before the per-item values, so text,
  // tooltip and state copied from the combo item take precedence.
  LPCTSTR defaults = dropManager->GetDefaultAttributeList(DUI_CTR_LISTLABELELEMENT);
  const int selected = GetComboCurSel();
  // The drop-down shows copies: its window may end at any time and take
  // them along; the combo keeps its own items.
  for (int i = 0; i < GetComboItemCount(); ++i) {
    CControlUI* item = GetComboItem(i);
    if (!item) continue;
    auto* copy = new CListLabelElementUI;
    if (defaults) copy->ApplyAttributeList(defaults);
    // The index maps each copy back to its combo item; Notify and HighlightDropItem rely on it.
    copy->SetIndex(i);
    copy->SetText(item->GetText());
    copy->SetToolTip(item->GetToolTip());
    copy->SetUserData(item->GetUserData());
    copy->SetEnabled(item->IsEnabled());
    copy->SetVisible(item->IsVisible());
    // A copy the list refuses is deleted here because nothing else owns it.
    if (!list->Add(copy)) {
      delete copy;
      continue;
    }
    // The selection is set after Add, once the copy belongs to the list.
    if (i == selected) copy->Select(true);
  }
}

void CComboCtrl::HighlightDropItem(int index) {
  CPaintManagerUI* dropManager = CPaintManagerUI::FromWindow(GetDropWindow());
  IContainerUI* list = dropManager ? DropList(dropManager) : nullptr;
  if (!list) return;
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* item = static_cast<CListLabelElementUI*>(
        list->GetItemAt(i)->GetInterface(DUI_CTR_LISTLABELELEMENT));
    if (item && item->GetIndex() == index) {
      // The drop window's own notifiers hear this, not the combo's.
      dropManager->RemoveNotifier(this);
      item->Select(true);
      dropManager->AddNotifier(this);
      return;
    }
  }
}

void CComboCtrl::PlaceDropWindow(CPaintManagerUI* dropManager) {
  CControlUI* combo = ComboControl();
  const RECT item = combo->GetPos();
  POINT corner{item.left, item.bottom};
  ClientToScreen(combo->GetManager()->GetPaintWindow(), &corner);
  // Width defaults to the combo's width and height to kDefaultDropHeight. The estimated height is
  // capped at that limit, and a non-positive estimate uses the full limit.
  const int width = m_szDropBox.cx > 0 ? m_szDropBox.cx : item.right - item.left;
  const int limit = m_szDropBox.cy > 0 ? m_szDropBox.cy : kDefaultDropHeight;
  int height = 0;
  if (CControlUI* root = dropManager->GetRoot()) height = root->EstimateSize(SIZE{width, limit}).cy;
  if (height <= 0) height = limit;
  height = std::min(height, limit);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(corner, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  int y = corner.y + 2;
  // Above the combo when it does not fit below.
  if (y + height > area.bottom) y = corner.y - (item.bottom - item.top) - height - 2;
  // Keeps the popup inside the work area horizontally. With a width of 200, a left edge at 1800
  // and a work area ending at 1920, x becomes 1720. The max keeps the range valid when the popup
  // is wider than the area.
  const int x = std::clamp<int>(corner.x, area.left, std::max<int>(area.left, area.right - width));
  SetWindowPos(dropManager->GetPaintWindow(), HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
}

void CComboCtrl::CloseDropDown() {
  const HWND drop = m_hDropWnd;
  // State is cleared before anything else, so a call that re-enters through the closing window
  // finds the drop-down already closed.
  m_hDropWnd = nullptr;
  if (m_pOwnDropWnd) m_pOwnDropWnd->Detach();
  m_pOwnDropWnd = nullptr;
  // The drop window may be supplied by the owner rather than created here, so only the handle and
  // the notifier are dealt with below.
  if (!drop || !IsWindow(drop)) return;
  if (CPaintManagerUI* dropManager = CPaintManagerUI::FromWindow(drop))
    dropManager->RemoveNotifier(this);
  // By message: the drop window may be inside one of its own handlers.
  PostMessageW(drop, WM_CLOSE, 0, 0);
}

void CComboCtrl::DropWindowGone(CComboWnd* window) {
  // Only the CComboWnd created by this combo clears the state. A notice from an older, already
  // detached window is ignored.
  if (window != m_pOwnDropWnd) return;
  m_pOwnDropWnd = nullptr;
  m_hDropWnd = nullptr;
}

void CComboCtrl::OnKillFocus() {
  if (!IsDropped()) return;
  // Focus lost to a click on the combo itself: that click must not reopen.
  m_dwClosedAt = 0;
  CControlUI* combo = ComboControl();
  if (CPaintManagerUI* manager = combo ? combo->GetManager() : nullptr) {
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(manager->GetPaintWindow(), &cursor);
    const RECT& rect = combo->GetPos();
    // The cursor is converted to the combo window's client coordinates to match GetPos. Only a
    // click on the combo itself sets the time that JustClosed compares against.
    if (PtInRect(&rect, cursor)) m_dwClosedAt = GetTickCount();
  }
  CloseDropDown();
}

void CComboCtrl::OnDropKey(WPARAM key) {
  const int count = GetComboItemCount();
  const int current = GetComboCurSel();
  switch (key) {
    case VK_UP:
    case VK_DOWN: {
      const int step = key == VK_UP ? -1 : 1;
      // Moves one step at a time and skips disabled or hidden items. It stops at either end
      // without wrapping, so if no item qualifies the selection stays as it was.
      for (int index = current + step; index >= 0 && index < count; index += step) {
        CControlUI* item = GetComboItem(index);
        if (!item || !item->IsEnabled() || !item->IsVisible()) continue;
        SelectComboItem(index);
        // The combo's selection changes first and the open list is then brought into line with it;
        // HighlightDropItem does nothing when the list is closed.
        HighlightDropItem(index);
        break;
      }
      return;
    }
    case VK_RETURN:
    case VK_ESCAPE:
      // Both keys just close the drop-down. Arrow keys have already applied any selection, so
      // Escape does not undo it.
      CloseDropDown();
      return;
    default:
      return;
  }
}

void CComboCtrl::Notify(TNotifyUI& msg) {
  // Only item clicks from list elements act; every other notification from the drop window is
  // ignored.
  if (msg.sType != DUI_MSGTYPE_ITEMCLICK || !msg.pSender) return;
  auto* item =
      static_cast<CListLabelElementUI*>(msg.pSender->GetInterface(DUI_CTR_LISTLABELELEMENT));
  if (!item) return;
  // The copy's index maps back to the combo's own item, as set in FillDropList.
  const int index = item->GetIndex();
  CloseDropDown();
  SelectComboItem(index);
}

}  // namespace DuiLib
