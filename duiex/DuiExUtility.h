// Small helpers for showing and placing module windows. UI thread.
#pragma once

#include "UIlib.h"

class CDuiExUtility {
 public:
  // Shows, enables and updates the window; false for null.
  static bool ShowWindow(HWND window);
  // Shows the window and brings it to the foreground from a thread that does
  // not own the foreground; false for null.
  static bool SetWindowForeground(HWND window);
  // Moves the window (no size or z-order change) so that its top-left corner
  // lies at the cursor, 5 pixels above it.
  static void SetWindowLTOnMousePoint(HWND window, DuiLib::CPaintManagerUI* manager);
};
