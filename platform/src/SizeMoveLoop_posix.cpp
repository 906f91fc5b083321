// The modal move and size loop of DefWindowProcW (SC_MOVE / SC_SIZE).
//
// It holds the capture and reads the thread's messages itself: mouse moves
// move or size the window, the left button's release ends the loop, Escape
// puts the window back where it was; everything else is dispatched as usual.
#include <algorithm>

#include "WindowInternal.h"

namespace platform_internal {

namespace {

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL; }

// The screen point a mouse message stands for: input from the display
// carries it; a posted message carries client coordinates of its window now.
POINT ScreenPointOf(const MSG& message) {
  if (message.lPrivate & MSGF_INPUT) return message.pt;
  POINT point = PointFromParam(message.lParam);
  ClientToScreen(message.hwnd, &point);
  return point;
}

// The rectangle after dragging 'edge' by (dx, dy), kept within the track
// sizes by moving the dragged edge, as the Windows sizing loop does.
RECT SizedRect(const RECT& start, int edge, int dx, int dy, const MINMAXINFO& limits) {
  RECT rect = start;
  const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
  const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
  const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
  const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
  const auto width = [&](int value) {
    return std::clamp<int>(value, limits.ptMinTrackSize.x,
                           std::max(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x));
  };
  const auto height = [&](int value) {
    return std::clamp<int>(value, limits.ptMinTrackSize.y,
                           std::max(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y));
  };
  if (left) rect.left = start.right - width(start.right - start.left - dx);
  if (right) rect.right = start.left + width(start.right - start.left + dx);
  if (top) rect.top = start.bottom - height(start.bottom - start.top - dy);
  if (bottom) rect.bottom = start.top + height(start.bottom - start.top + dy);
  return rect;
}

class SizeMoveLoop {
 public:
  SizeMoveLoop(HWND window, UINT command, POINT start)
      : window_(window),
        moving_((command & 0xFFF0u) == SC_MOVE),
        edge_(static_cast<int>(command & 0x000Fu)),
        start_(start) {
    if (auto record = FindWindow(window)) {
      StateLock lock(StateMutex());
      // A child moves in its parent's client coordinates.
      startRect_ = record->rect;
      record->inSizeMove = true;
    }
    if (!moving_) {
      limits_ = DefaultMinMaxInfo();
      SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits_));
    }
  }

  void Run() {
    SendMessageW(window_, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(window_);
    bool quit = false;
    int quitCode = 0;
    MSG message{};
    while (IsWindow(window_) && GetCapture() == window_) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {
        quit = true;
        quitCode = static_cast<int>(message.wParam);
        break;
      }
      if (got < 0) break;
      if (!Handle(message)) break;
    }
    if (IsWindow(window_)) {
      if (GetCapture() == window_) ReleaseCapture();
      if (auto record = FindWindow(window_)) {
        StateLock lock(StateMutex());
        record->inSizeMove = false;
      }
      SendMessageW(window_, WM_EXITSIZEMOVE, 0, 0);
    }
    if (quit) PostQuitMessage(quitCode);
  }

 private:
  // False ends the loop.
  bool Handle(const MSG& message) {
    if (IsMouseMessage(message.message) && message.hwnd == window_) {
      if (message.message == WM_MOUSEMOVE) {
        Track(ScreenPointOf(message));
        return true;
      }
      if (message.message == WM_LBUTTONUP) {
        Track(ScreenPointOf(message));
        return false;
      }
      return true;  // other buttons are swallowed while the loop runs
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
      Apply(startRect_);
      return false;
    }
    DispatchMessageW(&message);
    return true;
  }

  void Track(POINT point) {
    const int dx = point.x - start_.x;
    const int dy = point.y - start_.y;
    RECT rect = startRect_;
    if (moving_) {
      OffsetRect(&rect, dx, dy);
      SendMessageW(window_, WM_MOVING, 0, reinterpret_cast<LPARAM>(&rect));
    } else {
      rect = SizedRect(startRect_, edge_, dx, dy, limits_);
      SendMessageW(window_, WM_SIZING, static_cast<WPARAM>(edge_), reinterpret_cast<LPARAM>(&rect));
    }
    Apply(rect);
  }

  void Apply(const RECT& rect) {
    if (!IsWindow(window_)) return;
    SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (moving_ ? SWP_NOSIZE : 0u));
  }

  HWND window_;
  bool moving_;
  int edge_;
  POINT start_;
  RECT startRect_{};
  MINMAXINFO limits_{};
};

}  // namespace

void RunSizeMoveLoop(HWND window, UINT command, POINT start) {
  SizeMoveLoop loop(window, command, start);
  loop.Run();
}

}  // namespace platform_internal
