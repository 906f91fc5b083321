// The one monitor: screen, work area and system metrics.
#include "DisplayConnection.h"
#include "LastError.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

// The single monitor is a fixed nonzero handle; GetMonitorInfoW accepts no other.
const HMONITOR kPrimaryMonitor = reinterpret_cast<HMONITOR>(static_cast<UINT_PTR>(1));

}  // namespace

RECT ScreenRect() { return QueryDisplayFacts().screen; }

RECT WorkAreaRect() { return QueryDisplayFacts().workArea; }

// For a 1920x1080 screen with a 1920x1040 work area, a maximized window is 1920x1040 at the
// origin, and tracking ranges from 1x1 up to 1920x1080.
MINMAXINFO DefaultMinMaxInfo() {
  const DisplayFacts facts = QueryDisplayFacts();
  MINMAXINFO info{};
  info.ptMaxSize =
      POINT{facts.workArea.right - facts.workArea.left, facts.workArea.bottom - facts.workArea.top};
  info.ptMaxPosition = POINT{0, 0};
  info.ptMinTrackSize = POINT{1, 1};
  info.ptMaxTrackSize =
      POINT{facts.screen.right - facts.screen.left, facts.screen.bottom - facts.screen.top};
  return info;
}

}  // namespace platform_internal

using namespace platform_internal;

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  // Only an unknown window with MONITOR_DEFAULTTONULL gets null; every other case maps to the one
  // monitor.
  if (!FindWindow(window) && !IsWindow(window) && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return kPrimaryMonitor;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  const RECT screen = ScreenRect();
  // PtInRect excludes the right and bottom edges, so (1920, 0) on a 1920-wide screen is off
  // screen.
  if (!PtInRect(&screen, point) && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return kPrimaryMonitor;
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  // cbSize must equal MONITORINFO exactly, so a larger extended structure is refused.
  if (monitor != kPrimaryMonitor || !info || info->cbSize != sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DisplayFacts facts = QueryDisplayFacts();
  info->rcMonitor = facts.screen;
  info->rcWork = facts.workArea;
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

// Only SPI_GETWORKAREA is served; the other arguments are ignored.
BOOL SystemParametersInfoW(UINT action, UINT, PVOID param, UINT) {
  if (action != SPI_GETWORKAREA || !param) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<RECT*>(param) = WorkAreaRect();
  return TRUE;
}

// Unknown metrics return 0; the double-click and drag sizes are fixed at 4.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: {
      const RECT screen = ScreenRect();
      return screen.right - screen.left;
    }
    case SM_CYSCREEN: {
      const RECT screen = ScreenRect();
      return screen.bottom - screen.top;
    }
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    default:
      return 0;
  }
}
