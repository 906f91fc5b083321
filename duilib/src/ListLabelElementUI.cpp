/*
 * List item built on the label that tracks an index, a selected flag and a hot (hover) flag.
 * Select keeps a single selection among its siblings in the parent container and announces each
 * new selection. DoEvent turns clicks into click notifications plus selection and turns mouse
 * enter and leave into hot tracking. The paint overrides pick background and text colors from
 * these states and add an optional right-aligned hint text. SetAttribute accepts each color under
 * two names.
 */
#include "ListLabelElementUI.h"

#include <string_view>

#include "Attributes.h"
#include "ContainerUI.h"
#include "PaintManagerUI.h"
#include "RenderEngine.h"

namespace DuiLib {

CListLabelElementUI::CListLabelElementUI() {
  // The default style is single line, vertically centered, left-aligned and cut with an ellipsis.
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS;
}

LPCTSTR CListLabelElementUI::GetClass() const { return u"ListLabelElementUI"; }

LPVOID CListLabelElementUI::GetInterface(LPCTSTR name) {
  const std::u16string_view key(name ? name : u"");
  if (key == DUI_CTR_LISTLABELELEMENT || key == DUI_CTR_LISTITEM) {
    return static_cast<CListLabelElementUI*>(this);
  }
  return CLabelUI::GetInterface(name);
}

int CListLabelElementUI::GetIndex() const { return m_iIndex; }
void CListLabelElementUI::SetIndex(int index) { m_iIndex = index; }
bool CListLabelElementUI::IsSelected() const { return m_bSelected; }
bool CListLabelElementUI::IsHot() const { return m_bHot; }

bool CListLabelElementUI::Select(bool select) {
  // A disabled item can still be deselected but never selected.
  if (!IsEnabled() && select) return false;
  // Repeating the current state returns true with no repaint and no notification.
  if (m_bSelected == select) return true;
  m_bSelected = select;
  Invalidate();
  // Deselecting touches no siblings and sends no notification.
  if (!select) return true;
  if (auto* container =
          m_pParent ? static_cast<IContainerUI*>(m_pParent->GetInterface(DUI_CTR_ICONTAINER))
                    : nullptr) {
    // Every other sibling that is a list label element is deselected. Select(false) never loops
    // back, so there is no recursion.
    for (int i = 0; i < container->GetCount(); ++i) {
      auto* sibling = static_cast<CListLabelElementUI*>(
          container->GetItemAt(i)->GetInterface(DUI_CTR_LISTLABELELEMENT));
      if (sibling && sibling != this) sibling->Select(false);
    }
  }
  // The notification is sent only after the siblings are cleared, and it carries this item's
  // index.
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iIndex);
  return true;
}

void CListLabelElementUI::SetHotBkColor(DWORD color) { m_dwHotBkColor = color; }
void CListLabelElementUI::SetSelectedBkColor(DWORD color) { m_dwSelectedBkColor = color; }
void CListLabelElementUI::SetHotTextColor(DWORD color) { m_dwHotTextColor = color; }
void CListLabelElementUI::SetSelectedTextColor(DWORD color) { m_dwSelectedTextColor = color; }
void CListLabelElementUI::SetHintText(LPCTSTR text) {
  m_sHintText = text;
  Invalidate();
}

void CListLabelElementUI::SetEnabled(bool enabled) {
  CLabelUI::SetEnabled(enabled);
  // Disabling clears the hot flag so a hover highlight does not stay.
  if (!enabled) m_bHot = false;
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled() && m_pManager) {
        // The notifiers may close the window this item lives in; that
        // happens by message, so the item is still here to be selected.
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK, m_iIndex);
        Select();
      }
      return;
    // Button-up and mouse moves are swallowed and never reach the label's handler.
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_bHot = true;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (m_bHot) {
        m_bHot = false;
        Invalidate();
      }
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

DWORD CListLabelElementUI::CurrentTextColor() const {
  if (IsEnabled()) {
    // The selected color wins over the hot color. A disabled item, or an unset color of 0, falls
    // back to the label's colors.
    if (m_bSelected && m_dwSelectedTextColor) return m_dwSelectedTextColor;
    if (m_bHot && m_dwHotTextColor) return m_dwHotTextColor;
  }
  return CLabelUI::CurrentTextColor();
}

void CListLabelElementUI::PaintStatusImage(CRenderEngine& painter) {
  if (!IsEnabled()) return;
  // The hot background wins over the selected one, and disabled items paint no background.
  const DWORD fill = m_bHot ? m_dwHotBkColor : m_bSelected ? m_dwSelectedBkColor : 0;
  if (fill) painter.FillRoundRect(m_rcItem, m_cxyBorderRound, fill);
}

void CListLabelElementUI::PaintText(CRenderEngine& painter) {
  CLabelUI::PaintText(painter);
  if (m_sHintText.IsEmpty()) return;
  const RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  // The hint uses its own color when enabled and the label's disabled color otherwise.
  painter.DrawText(rc, m_sHintText, IsEnabled() ? m_dwHintTextColor : CurrentTextColor(), m_iFont,
                   DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
}

void CListLabelElementUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::u16string_view key(name ? name : u"");
  DWORD color = 0;
  if (key == u"hotbkcolor" || key == u"itemhotbkcolor") {
    if (ReadColor(name, value, &color)) SetHotBkColor(color);
  } else if (key == u"selectedbkcolor" || key == u"itemselectedbkcolor") {
    if (ReadColor(name, value, &color)) SetSelectedBkColor(color);
  } else if (key == u"hottextcolor" || key == u"itemhottextcolor") {
    if (ReadColor(name, value, &color)) SetHotTextColor(color);
  } else if (key == u"selectedtextcolor" || key == u"itemselectedtextcolor") {
    if (ReadColor(name, value, &color)) SetSelectedTextColor(color);
  } else if (key == u"hinttext") {
    SetHintText(value);
  } else if (key == u"hinttextcolor") {
    // The hint color is stored directly without invalidating the control.
    if (ReadColor(name, value, &color)) m_dwHintTextColor = color;
  } else if (key == u"selected") {
    // The selected attribute goes through Select, so loading it can deselect siblings and send a
    // notification.
    Select(ParseBool(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
