/*
 * Horizontal layout container: SetPos places the control and then lays its children out along one
 * line in the content rectangle, and EstimateSize keeps the fixed size except where width or
 * height is auto-calculated from EstimateLine.
 */
#include "HorizontalLayoutUI.h"

#include <string_view>

namespace DuiLib {

LPCTSTR CHorizontalLayoutUI::GetClass() const { return u"HorizontalLayoutUI"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR name) {
  if (name && std::u16string_view(name) == DUI_CTR_HORIZONTALLAYOUT) return this;
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  LayOutLine(ContentRect(), false);
}

SIZE CHorizontalLayoutUI::EstimateSize(SIZE available) {
  SIZE size = m_cxyFixed;
  if (!m_bAutoCalcWidth && !m_bAutoCalcHeight) return size;
  const SIZE needed = EstimateLine(available, false);
  if (m_bAutoCalcWidth) size.cx = needed.cx;
  if (m_bAutoCalcHeight) size.cy = needed.cy;
  return size;
}

}  // namespace DuiLib
