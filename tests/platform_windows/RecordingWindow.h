// A top-level or child window for tests that records the messages it gets
// and lets a test answer WM_NCHITTEST and WM_PAINT its own way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Win32.h"

namespace windowtest {

struct Recorded {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class RecordingWindow {
 public:
  // A WS_POPUP top-level window at the rectangle, or a child of 'parent'.
  RecordingWindow(RECT rect, DWORD style = WS_POPUP, HWND parent = nullptr, DWORD exStyle = 0);
  ~RecordingWindow();
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  HWND hwnd() const { return window_; }
  // Messages seen since the last Clear, in order.
  std::vector<UINT> Messages() const;
  // Only the listed messages, in order.
  std::vector<UINT> MessagesAmong(const std::vector<UINT>& wanted) const;
  const std::vector<Recorded>& Log() const { return log_; }
  int Count(UINT message) const;
  void Clear() { log_.clear(); }

  // Hit test in client coordinates; default HTCLIENT.
  std::function<LRESULT(POINT client)> hitTest;
  // Paint colour (0xAARRGGBB) for WM_PAINT; the whole paint rectangle.
  std::uint32_t paintColour = 0xFF2060A0u;
  std::vector<RECT> painted;  // paint rectangles seen
  std::function<void(UINT)> onMessage;
  // Answered to WM_GETMINMAXINFO when not (0, 0).
  POINT minTrack{0, 0};

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  std::vector<Recorded> log_;
};

// Runs the calling thread's messages for about 'milliseconds'.
void Pump(DWORD milliseconds);
// Runs messages until 'done' holds or the time passes; returns 'done()'.
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 5000);
// The pixel (0xAARRGGBB) at a client point of what the window shows.
std::uint32_t PixelAt(HWND window, int x, int y);
INPUT MouseAt(int x, int y, DWORD flags);
INPUT Key(WORD virtualKey, bool up = false);

}  // namespace windowtest
