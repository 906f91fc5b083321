/*
 * Tracks one mouse drag over a paint manager's controls. A press picks the control under the point
 * and a mode, and saves the press rect and point. Each move and the release recompute the drag
 * from that saved state, and the release also drops the control. A press that picks nothing leaves
 * the control null, so later moves do nothing.
 */
#include "ControlUtil.h"

namespace {

// PtInRect leaves out the right and bottom edges, so right - 1 and bottom - 1 are the last pixels
// inside: for {10,10,50,30}, (49,20) is on the outline and (50,20) is not.
bool OnOutline(const RECT& rect, POINT point) {
  const bool inside = PtInRect(&rect, point);
  return inside && (point.x == rect.left || point.x == rect.right - 1 || point.y == rect.top ||
                    point.y == rect.bottom - 1);
}

}  // namespace

void CDragHelper::DoButtonDown(POINT point) {
  m_pControl = nullptr;
  m_mode = kModeNone;
  if (!m_pManager) return;
  DuiLib::CControlUI* control = m_pManager->FindControl(point);
  if (!control) return;
  const RECT rect = control->GetPos();
  // Only float controls leave the layout's place; any control may stretch.
  if (OnOutline(rect, point)) {
    m_mode = kModeStretch;
  } else if (control->IsFloat()) {
    m_mode = kModeMove;
  } else {
    return;
  }
  m_pControl = control;
  m_startRect = rect;
  m_startPoint = point;
}

void CDragHelper::DoMouseMove(POINT point) { Apply(point); }

void CDragHelper::DoButtonUp(POINT point) {
  Apply(point);
  m_pControl = nullptr;
  m_mode = kModeNone;
}

void CDragHelper::Apply(POINT point) {
  if (!m_pControl) return;
  // Each call starts again from the press rect. A move offsets it by the total cursor travel; a
  // stretch is the start rect plus 10 on the right, however far the mouse goes.
  RECT rect = m_startRect;
  if (m_mode == kModeMove) {
    OffsetRect(&rect, point.x - m_startPoint.x, point.y - m_startPoint.y);
  } else if (m_mode == kModeStretch) {
    rect.right += kStretchStep;
  }
  m_pControl->SetPos(rect);
}
