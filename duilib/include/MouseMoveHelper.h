// A helper that follows the left mouse button over a window to move or
// stretch controls. A paint manager given one (SetMouseMoveHelper) calls it
// with client coordinates for every button down, move and button up, before
// its controls see them.
#pragma once

#include "UIDefine.h"

namespace DuiLib {

class CMouseMoveHelper {
 public:
  virtual ~CMouseMoveHelper() = default;
  virtual void DoButtonDown(POINT point) = 0;
  virtual void DoMouseMove(POINT point) = 0;
  virtual void DoButtonUp(POINT point) = 0;
  // Non-zero while the helper holds the mouse for itself: controls then see
  // no mouse events until the button goes up.
  virtual UINT IsCapturing() = 0;
};

}  // namespace DuiLib
