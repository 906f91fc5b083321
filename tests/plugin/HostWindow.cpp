/*
 * Creates a visible popup window whose every painted pixel is kColour, and captures what it shows.
 * The constructor registers the window class once per process through a function-local static,
 * then creates, shows and paints the window. Procedure handles WM_PAINT by writing the colour
 * straight into the DC's buffer and passes every other message to the default procedure.
 */
#include "HostWindow.h"

namespace plugintest {

namespace {

constexpr const WCHAR* kClass = u"VistraTestHost";

void FillWindow(HWND window) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  DCBUFFER buffer{};
  // Rows start 'stride' bytes apart, which may be more than width * 4, so each row's start is
  // computed from stride rather than from width.
  if (dc && GetDCBuffer(dc, &buffer)) {
    for (int y = 0; y < buffer.height; ++y) {
      auto* row =
          reinterpret_cast<std::uint32_t*>(buffer.bits + static_cast<size_t>(y) * buffer.stride);
      for (int x = 0; x < buffer.width; ++x) row[x] = HostWindow::kColour;
    }
  }
  EndPaint(window, &paint);
}

}  // namespace

LRESULT CALLBACK HostWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    FillWindow(window);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HostWindow::HostWindow(int x, int y, int width, int height) : m_x(x), m_y(y) {
  // Runs on the first construction only; a failed registration stays failed, and every later
  // HostWindow then has a null handle.
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = kClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered) return;
  m_window = CreateWindowExW(0, kClass, u"Vistra test host", WS_POPUP, x, y, width, height, nullptr,
                             nullptr, nullptr, nullptr);
  if (!m_window) return;
  ShowWindow(m_window, SW_SHOW);
  UpdateWindow(m_window);
}

HostWindow::~HostWindow() { Destroy(); }

void HostWindow::Destroy() {
  if (m_window) DestroyWindow(m_window);
  m_window = nullptr;
}

HostWindow::Capture HostWindow::Grab() const {
  Capture capture;
  if (!m_window ||
      !CaptureWindowPixels(m_window, &capture.width, &capture.height, &capture.pixels)) {
    return {};
  }
  return capture;
}

}  // namespace plugintest
