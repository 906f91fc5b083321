// CHorizontalLayoutUI ("HorizontalLayout"): children lined up left to right. Children
// with a fixed width (or one they estimate) get it; the others share
// what is left equally within their limits. Paddings, the child padding and
// the inset keep space free; "childalign" / "childvalign" place children
// smaller than the space.
#pragma once

#include "ContainerUI.h"

namespace DuiLib {

class CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  SIZE EstimateSize(SIZE available) override;
};

}  // namespace DuiLib
