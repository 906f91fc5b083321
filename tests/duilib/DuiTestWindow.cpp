/*
 * Test harness for the toolkit: TestWindow opens a popup whose WM_CREATE builds the skin into its
 * own paint manager and registers itself as notifier, so each notification is recorded and
 * controls can be searched by name. Pump and PumpFor drive the thread's message queue as the
 * toolkit's loop does, Capture and Picture measure what was painted, and LogCapture diverts the
 * toolkit's log sink into one line list shared by all captures.
 */
#include "DuiTestWindow.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "TestSupport.h"

namespace duitest {

namespace {

// The lock is taken both by the sink that appends and by the LogCapture readers.
std::mutex logMutex;
std::vector<std::string> logLines;

void CollectLog(int, const char* line) {
  std::lock_guard lock(logMutex);
  logLines.emplace_back(line);
}

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Compares all four 8-bit channels, alpha included; 0xFF102030 and 0xFF10203A differ by 10 in
// blue, so they are not near at tolerance 8.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16, 24}) {
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  }
  return true;
}

}  // namespace

TestWindow::TestWindow(std::u16string skin) : skin_(std::move(skin)) {}

TestWindow::~TestWindow() { Destroy(); }

HWND TestWindow::Open(int width, int height, int x, int y, DWORD exStyle) {
  HWND window =
      Create(nullptr, u"DuiLib test", WS_POPUP | WS_VISIBLE, exStyle, x, y, width, height);
  // Pumping before returning lets creation, layout and first paint finish, so a test can query or
  // capture at once.
  Pump();
  return window;
}

void TestWindow::Destroy() {
  // IsWindow covers a handle already destroyed elsewhere, so an explicit Destroy followed by the
  // destructor's call is harmless.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

std::vector<std::u16string> TestWindow::Senders(const char16_t* type) const {
  std::vector<std::u16string> names;
  for (const auto& each : notifications) {
    // A null sender still adds an empty name, so the list keeps one entry per notification of that
    // type.
    if (each.type == type) names.push_back(each.sender ? each.sender->GetName().Str() : u"");
  }
  return names;
}

void TestWindow::Notify(DuiLib::TNotifyUI& msg) {
  notifications.push_back(Notification{msg.sType.Str(), msg.pSender, msg.wParam, msg.lParam});
}

DuiLib::CControlUI* TestWindow::CreateControl(LPCTSTR className) {
  return createControl ? createControl(className) : nullptr;
}

LRESULT TestWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The hook gets the first look at every message and stops further handling only when it sets
  // 'handled'.
  if (onMessage) {
    bool handled = false;
    const LRESULT result = onMessage(message, wParam, lParam, handled);
    if (handled) return result;
  }
  if (message == WM_CREATE) {
    // The manager must be bound to the window before the builder attaches controls; passing 'this'
    // as callback routes unknown class names to CreateControl.
    manager_.Init(m_hWnd);
    DuiLib::CDialogBuilder builder;
    manager_.AttachDialog(builder.Create(skin_.c_str(), nullptr, this, &manager_));
    manager_.AddNotifier(this);
    return 0;
  }
  LRESULT result = 0;
  if (manager_.MessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

void Pump() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) break;
    // Messages the toolkit's own TranslateMessage consumes are not dispatched again.
    if (!DuiLib::CPaintManagerUI::TranslateMessage(&message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

void PumpFor(int milliseconds) {
  // The remaining time is taken as a signed difference, so tick-count wrap is harmless: end 5 with
  // now 0xFFFFFFF0 gives 21.
  const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
  while (static_cast<int>(end - GetTickCount()) > 0) {
    WaitMessageTimeout(
        static_cast<DWORD>(std::max<int>(1, static_cast<int>(end - GetTickCount()))));
    Pump();
  }
}

int Picture::CountDiffering(const RECT& area, std::uint32_t background, int tolerance) const {
  int count = 0;
  // The rectangle is clipped to the picture, so areas partly or wholly outside count only the
  // pixels that exist.
  for (int y = std::max<int>(0, area.top); y < std::min<int>(height, area.bottom); ++y) {
    for (int x = std::max<int>(0, area.left); x < std::min<int>(width, area.right); ++x) {
      if (!Near(At(x, y), background, tolerance)) ++count;
    }
  }
  return count;
}

int Picture::CountNear(const RECT& area, std::uint32_t color, int tolerance) const {
  int count = 0;
  for (int y = std::max<int>(0, area.top); y < std::min<int>(height, area.bottom); ++y) {
    for (int x = std::max<int>(0, area.left); x < std::min<int>(width, area.right); ++x) {
      if (Near(At(x, y), color, tolerance)) ++count;
    }
  }
  return count;
}

Picture Capture(HWND window) {
  Picture picture;
  CaptureWindowPixels(window, &picture.width, &picture.height, &picture.pixels);
  return picture;
}

std::string SavePicture(HWND window, const std::string& name) {
  const std::string path = testsupport::ImagePath(name + ".png").string();
  SaveWindowImage(window, path.c_str());
  return path;
}

LogCapture::LogCapture() {
  {
    std::lock_guard lock(logMutex);
    // Clearing first means Contains and All see only lines logged since this capture began; the
    // previous sink is restored on destruction.
    logLines.clear();
  }
  previous_ = DuiLib::SetLogSink(&CollectLog);
}

LogCapture::~LogCapture() { DuiLib::SetLogSink(previous_); }

bool LogCapture::Contains(const std::string& text) const {
  std::lock_guard lock(logMutex);
  for (const auto& line : logLines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string LogCapture::All() const {
  std::lock_guard lock(logMutex);
  std::string all;
  for (const auto& line : logLines) all += line + "\n";
  return all;
}

}  // namespace duitest
