/*
 * A container whose children are placed by the base's LayOutLine in its content rect, right after
 * the control places itself. EstimateSize asks EstimateLine for the children's needs and uses them
 * only on the axes that are set to auto-calculate.
 */
#include "VerticalLayoutUI.h"

#include <string_view>

namespace DuiLib {

LPCTSTR CVerticalLayoutUI::GetClass() const { return u"VerticalLayoutUI"; }

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR name) {
  if (name && std::u16string_view(name) == DUI_CTR_VERTICALLAYOUT) return this;
  return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  LayOutLine(ContentRect(), true);
}

SIZE CVerticalLayoutUI::EstimateSize(SIZE available) {
  SIZE size = m_cxyFixed;
  // With neither axis auto-calculated, the fixed size is returned without measuring the children.
  if (!m_bAutoCalcWidth && !m_bAutoCalcHeight) return size;
  const SIZE needed = EstimateLine(available, true);
  if (m_bAutoCalcWidth) size.cx = needed.cx;
  if (m_bAutoCalcHeight) size.cy = needed.cy;
  return size;
}

}  // namespace DuiLib
