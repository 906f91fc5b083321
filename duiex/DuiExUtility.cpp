/*
 * Win32 helpers that show a window, bring one to the foreground, or move one to the cursor; each
 * does nothing for a null window.
 */
#include "DuiExUtility.h"

#include "Tracer.h"

bool CDuiExUtility::ShowWindow(HWND window) {
  if (!window) return false;
  ::ShowWindow(window, SW_SHOW);
  EnableWindow(window, TRUE);
  LOG_INFO("[!DE-DEU-SW!] %08x,%08x\n", static_cast<unsigned>(HandleToValue(window)),
           static_cast<unsigned>(HandleToValue(GetFocus())));
  UpdateWindow(window);
  return true;
}

bool CDuiExUtility::SetWindowForeground(HWND window) {
  if (!window) return false;
  ::ShowWindow(window, SW_SHOW);
  const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const DWORD ownThread = GetCurrentThreadId();
  // Joining input with the foreground window's thread lets SetForegroundWindow and SetFocus act
  // from this thread. The join is undone right after.
  AttachThreadInput(ownThread, foregroundThread, TRUE);
  SetForegroundWindow(window);
  SetFocus(window);
  AttachThreadInput(ownThread, foregroundThread, FALSE);
  return true;
}

void CDuiExUtility::SetWindowLTOnMousePoint(HWND window, DuiLib::CPaintManagerUI* manager) {
  if (!window || !manager) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  SetWindowPos(window, nullptr, cursor.x, cursor.y - 5, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
