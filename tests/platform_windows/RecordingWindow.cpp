/*
 * Wraps a test window that logs each message it gets after creation and paints by writing one
 * colour straight into its DC buffer, plus helpers that pump the thread's queue and read pixels
 * back. The class is registered once with DefWindowProcW; each constructor then stores this in
 * GWLP_USERDATA and swaps in Procedure, which forwards to Handle. Handle appends to log_, calls
 * onMessage and answers hit tests, minimum track size and WM_PAINT from the public fields.
 * PeekMessageW with no window only takes the calling thread's messages, so windows are pumped by
 * the thread that made them.
 */
#include "RecordingWindow.h"

#include <algorithm>

#include "TestSupport.h"

namespace windowtest {

namespace {

constexpr const char16_t* kClass = u"VistraRecordingWindow";

// The lambda runs once per process as a function-local static initialiser; later windows reuse the
// class, and a failed registration is not retried.
void RegisterOnce() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = kClass;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

}  // namespace

RecordingWindow::RecordingWindow(RECT rect, DWORD style, HWND parent, DWORD exStyle) {
  RegisterOnce();
  // Messages sent while CreateWindowExW runs reach DefWindowProcW and are not logged, because
  // Procedure is swapped in only afterwards.
  window_ = CreateWindowExW(exStyle, kClass, u"recording", style, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                            nullptr, nullptr);
  // The object pointer is stored before the procedure is swapped, so Procedure finds it on the
  // first message it sees.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingWindow::Procedure));
}

RecordingWindow::~RecordingWindow() {
  if (IsWindow(window_)) {
    // Restoring DefWindowProcW first keeps WM_DESTROY and later messages out of the log and away
    // from the callbacks; IsWindow skips a window already destroyed, such as a child whose parent
    // went first.
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    DestroyWindow(window_);
  }
}

LRESULT CALLBACK RecordingWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT RecordingWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  log_.push_back(Recorded{message, wParam, lParam});
  if (onMessage) onMessage(message);
  if (message == WM_NCHITTEST && hitTest) {
    // lParam holds screen coordinates as two signed 16-bit words, and the SHORT casts keep
    // negatives: 0x0014FFF6 gives x -10, y 20.
    POINT point{static_cast<SHORT>(lParam & 0xFFFF), static_cast<SHORT>((lParam >> 16) & 0xFFFF)};
    ScreenToClient(window_, &point);
    return hitTest(point);
  }
  if (message == WM_GETMINMAXINFO && (minTrack.x || minTrack.y)) {
    reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = minTrack;
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    DCBUFFER buffer{};
    // Only a paint that gets a buffer is recorded and filled; the fill covers buffer.clip, each
    // row starting at y times stride, so row 40 with stride 400 starts at byte 16000.
    if (dc && GetDCBuffer(dc, &buffer)) {
      painted.push_back(paint.rcPaint);
      for (int y = buffer.clip.top; y < buffer.clip.bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(buffer.bits + y * buffer.stride);
        std::fill(row + buffer.clip.left, row + buffer.clip.right, paintColour);
      }
    }
    EndPaint(window_, &paint);
    return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

std::vector<UINT> RecordingWindow::Messages() const {
  std::vector<UINT> messages;
  for (const auto& entry : log_) messages.push_back(entry.message);
  return messages;
}

std::vector<UINT> RecordingWindow::MessagesAmong(const std::vector<UINT>& wanted) const {
  std::vector<UINT> messages;
  for (const auto& entry : log_) {
    if (std::find(wanted.begin(), wanted.end(), entry.message) != wanted.end()) {
      messages.push_back(entry.message);
    }
  }
  return messages;
}

int RecordingWindow::Count(UINT message) const {
  return static_cast<int>(std::count_if(log_.begin(), log_.end(), [message](const Recorded& entry) {
    return entry.message == message;
  }));
}

void Pump(DWORD milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  MSG message{};
  for (;;) {
    // done is checked after each dispatched message, so the pump stops as soon as it holds and
    // leaves later messages queued.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (done()) return true;
    }
    if (done()) return true;
    const DWORD spent = GetTickCount() - start;
    if (spent >= milliseconds) return false;
    // The wait is capped at 20 ms so conditions no message signals, such as a file appearing, are
    // still polled; with 50 ms asked and 45 spent it waits 5.
    WaitMessageTimeout(std::min<DWORD>(milliseconds - spent, 20));
  }
}

std::uint32_t PixelAt(HWND window, int x, int y) {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  // Each call captures the whole window; capture failure and points outside it both give
  // 0xDEADBEEFu.
  if (!CaptureWindowPixels(window, &width, &height, &pixels)) return 0xDEADBEEFu;
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xDEADBEEFu;
  // Row-major: with width 120, point (25, 15) is index 15 * 120 + 25 = 1825.
  return pixels[static_cast<size_t>(y) * width + x];
}

INPUT MouseAt(int x, int y, DWORD flags) { return testsupport::MouseAt(POINT{x, y}, flags); }

INPUT Key(WORD virtualKey, bool up) { return testsupport::KeyStroke(virtualKey, up); }

}  // namespace windowtest
