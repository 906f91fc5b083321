/*
 * A text control that word-wraps by default and sizes itself from its measured text, padding
 * included. A size fixed on both axes is returned as is; otherwise an automatic width comes from
 * one unwrapped measurement, and the height from a second measurement wrapped to that width.
 */
#include "TextUI.h"

#include <algorithm>
#include <string_view>

#include "RenderEngine.h"

namespace DuiLib {

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

LPCTSTR CTextUI::GetClass() const { return u"TextUI"; }

LPVOID CTextUI::GetInterface(LPCTSTR name) {
  if (name && std::u16string_view(name) == DUI_CTR_TEXT) return static_cast<CTextUI*>(this);
  return CLabelUI::GetInterface(name);
}

SIZE CTextUI::EstimateSize(SIZE available) {
  SIZE size = m_cxyFixed;
  if (size.cx > 0 && size.cy > 0) return size;
  const int horizontalPadding = m_rcTextPadding.left + m_rcTextPadding.right;
  const int verticalPadding = m_rcTextPadding.top + m_rcTextPadding.bottom;
  int width = size.cx > 0 ? size.cx : available.cx;
  if (m_bAutoCalcWidth && size.cx == 0) {
    const SIZE natural = CRenderEngine::MeasureText(m_pManager, m_sText, m_iFont, m_uTextStyle, 0);
    width = natural.cx + horizontalPadding;
    if (available.cx > 0) width = std::min<int>(width, available.cx);
    size.cx = width;
  }
  if (size.cy == 0) {
    // The max keeps padding wider than the box from giving a zero or negative wrap width. Example:
    // width 200 with padding 10 and 10 wraps the text at 180.
    const int textWidth = std::max(1, width - horizontalPadding);
    size.cy = CRenderEngine::MeasureText(m_pManager, m_sText, m_iFont, m_uTextStyle, textWidth).cy +
              verticalPadding;
  }
  return size;
}

}  // namespace DuiLib
