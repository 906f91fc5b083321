// A host window as the module's web windows would give the plugin: a
// top-level WS_POPUP window of this process, painted in one solid colour so
// that what the plugin puts inside it can be told from it in a capture.
//
// The creating thread owns it and must serve its messages (ModuleStandIn
// does while it waits).
#pragma once

#include <cstdint>
#include <vector>

#include "Win32.h"

namespace plugintest {

class HostWindow {
 public:
  static constexpr std::uint32_t kColour = 0xFFFF00FFu;  // 0xAARRGGBB

  // Shown at screen position (x, y) with the given size.
  HostWindow(int x, int y, int width, int height);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND Handle() const { return m_window; }
  int X() const { return m_x; }
  int Y() const { return m_y; }
  void Destroy();

  // What the window shows on screen (other processes' windows inside it
  // included), 0xAARRGGBB, or empty on failure.
  struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const {
      return pixels.empty() ? 0 : pixels[static_cast<size_t>(y) * width + x];
    }
  };
  Capture Grab() const;
  bool SavePng(const char* path) const { return SaveWindowImage(m_window, path); }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_window = nullptr;
  int m_x = 0;
  int m_y = 0;
};

}  // namespace plugintest
