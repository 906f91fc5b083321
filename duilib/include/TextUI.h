// CTextUI ("Text"): text over several lines, broken at word boundaries to
// the control's width. Without a fixed height it wants the height of its
// text at the width it is given; with "autocalcwidth" it wants the width of
// its longest line (up to the width available).
#pragma once

#include "LabelUI.h"

namespace DuiLib {

class CTextUI : public CLabelUI {
 public:
  CTextUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  SIZE EstimateSize(SIZE available) override;
};

}  // namespace DuiLib
