// A window built from a skin for the toolkit's tests, recording the
// notifications it receives, plus helpers to pump messages and read pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UIlib.h"

namespace duitest {

class TestWindow : public DuiLib::CWindowWnd,
                   public DuiLib::INotifyUI,
                   public DuiLib::IDialogBuilderCallback {
 public:
  // 'skin': a file under the skin folder, or XML text.
  explicit TestWindow(std::u16string skin);
  ~TestWindow() override;

  // A visible top-level popup of that size at (x, y); null on failure.
  HWND Open(int width, int height, int x = 100, int y = 100, DWORD exStyle = 0);
  DuiLib::CPaintManagerUI& Manager() { return manager_; }
  DuiLib::CControlUI* Find(const char16_t* name) { return manager_.FindControl(name); }
  // Destroys the window (if any) at once.
  void Destroy();

  struct Notification {
    std::u16string type;
    DuiLib::CControlUI* sender;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Notification> notifications;
  // Names of controls that got notifications of 'type', in order.
  std::vector<std::u16string> Senders(const char16_t* type) const;
  std::function<DuiLib::CControlUI*(LPCTSTR)> createControl;
  std::function<LRESULT(UINT, WPARAM, LPARAM, bool&)> onMessage;

  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR className) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"DuiTestWindow"; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::u16string skin_;
  DuiLib::CPaintManagerUI manager_;
};

// lParam of a mouse message at a client point.
inline LPARAM PointParam(int x, int y) {
  return static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(y)) << 16) |
                             static_cast<WORD>(x));
}

// Runs the calling thread's messages (paints, timers due, posted work) the
// way the toolkit's message loop does, until none is left.
void Pump();
// Pumps for about 'milliseconds' (timers fire meanwhile).
void PumpFor(int milliseconds);

// What a window shows, 0xAARRGGBB per pixel, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Pixels in the rectangle whose colour differs from 'background' by more
  // than 'tolerance' in some channel.
  int CountDiffering(const RECT& area, std::uint32_t background, int tolerance = 24) const;
  // Pixels in the rectangle within 'tolerance' of 'color'.
  int CountNear(const RECT& area, std::uint32_t color, int tolerance = 8) const;
};
Picture Capture(HWND window);
// Saves the window's picture under the test temp folder (and, when
// $VISTRA_DUILIB_PNG_DIR is set, there too for looking at); returns the path.
std::string SavePicture(HWND window, const std::string& name);

// The toolkit's log lines while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  bool Contains(const std::string& text) const;
  std::string All() const;

 private:
  DuiLib::UILogSink previous_;
};

}  // namespace duitest
