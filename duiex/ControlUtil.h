// CDragHelper: moves or stretches DuiLib controls with the mouse. A press
// inside a float control takes it for moving; a press on a control's
// one-pixel outline takes it for stretching. Every window base owns one;
// without a paint manager it does nothing. UI thread.
#pragma once

#include "UIlib.h"

class CDragHelper : public DuiLib::CMouseMoveHelper {
 public:
  static constexpr int kModeNone = 0;
  static constexpr int kModeMove = 1;
  static constexpr int kModeStretch = 2;
  // Stretching widens the control by this much on the right.
  static constexpr int kStretchStep = 10;

  void SetManager(DuiLib::CPaintManagerUI* manager) { m_pManager = manager; }

  void DoButtonDown(POINT point) override;
  void DoMouseMove(POINT point) override;
  void DoButtonUp(POINT point) override;
  UINT IsCapturing() override { return 0; }

  DuiLib::CControlUI* HeldControl() const { return m_pControl; }
  int Mode() const { return m_mode; }

 private:
  void Apply(POINT point);

  DuiLib::CPaintManagerUI* m_pManager = nullptr;
  DuiLib::CControlUI* m_pControl = nullptr;
  RECT m_startRect{};
  POINT m_startPoint{};
  int m_mode = kModeNone;
};
