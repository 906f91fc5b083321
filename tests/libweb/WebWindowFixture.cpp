/*
 * Starts the module as a host does: SetUp points the module directory at the build output, then
 * calls Init and Start in that order, and TearDown undoes this in reverse, closing web windows and
 * pumping briefly before Stop and Uninit. Open turns a URL into the two values CreateWebWindow
 * takes, creates the window from a RECT and shows it. Pump is the host's message loop, giving the
 * toolkit the first look at each message and checking the caller's condition until it holds or
 * time runs out. AwaitTitle and the geometry helpers are built on Pump and on the view's remote
 * control.
 */
#include "WebWindowFixture.h"

#include "ModuleDirectory.h"
#include "TestSupport.h"

namespace webwindowtest {

std::u16string WindowText(HWND window) {
  WCHAR text[512] = {};
  // The buffer is zero-filled, so a failed call yields an empty string and longer titles are cut
  // to 511 characters.
  GetWindowTextW(window, text, 512);
  return text;
}

void WebWindowFixture::SetUp() {
  SetModuleDirectoryForTesting(testsupport::OutDir().string());
  vistra_ = std::make_unique<CVistra>();
  ASSERT_TRUE(vistra_->Init(1, nullptr, 0));
  ASSERT_TRUE(vistra_->Start(nullptr, nullptr));
}

void WebWindowFixture::TearDown() {
  vistra_->CloseWebWindow(1);
  // Lets queued messages, such as window closes, be handled before the module stops.
  Pump(100);
  vistra_->Stop();
  vistra_->Uninit();
  vistra_.reset();
  // Cleared so later tests do not inherit this module directory.
  SetModuleDirectoryForTesting("");
}

std::u16string WebWindowFixture::WritePage(const std::string& name, const std::string& html) {
  const auto path = testsupport::TempDir() / name;
  testsupport::WriteFile(path, html);
  return testsupport::Utf16("file://" + path.string());
}

CWebWindow* WebWindowFixture::Open(const std::u16string& url, RECT placement, const WCHAR* name) {
  UINT low = 0;
  UINT high = 0;
  // Fills low and high from the URL; CreateWebWindow takes these two values in place of the
  // string.
  WebWindowAddress(url.c_str(), &low, &high);
  // Width and height are derived from the RECT: {100, 80, 740, 560} gives 640 by 480 at (100, 80).
  IWebWindow* window = vistra_->CreateWebWindow(
      static_cast<UINT>(placement.left), static_cast<UINT>(placement.top),
      static_cast<UINT>(placement.right - placement.left),
      static_cast<UINT>(placement.bottom - placement.top), low, high, 0, name);
  // Null when creation fails or the result is not a CWebWindow; in that case nothing is shown and
  // null is returned.
  auto* web = dynamic_cast<CWebWindow*>(window);
  if (web) web->Show(true);
  return web;
}

// Returns true as soon as done holds, checked after every dispatched message and again once the
// queue is empty. The elapsed time is an unsigned difference of tick counts, so it stays correct
// across a tick wraparound. With the default done, the loop runs for the full time and returns
// false.
bool WebWindowFixture::Pump(DWORD milliseconds, const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  MSG message{};
  for (;;) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The toolkit sees the message first; when it consumes the message, the standard translate
      // and dispatch are skipped.
      if (!DuiLib::CPaintManagerUI::TranslateMessage(&message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (done()) return true;
    }
    if (done()) return true;
    if (GetTickCount() - start >= milliseconds) return false;
    // Sleeps at most 20 ms between checks, so a timeout overshoots by no more than about that.
    WaitMessageTimeout(20);
  }
}

bool WebWindowFixture::AwaitTitle(HWND window, const std::u16string& title, DWORD milliseconds) {
  return Pump(milliseconds, [&] { return IsWindow(window) && WindowText(window) == title; });
}

CRemoteActiveXControlUI* WebWindowFixture::Control(CWebWindow* window) {
  return static_cast<CRemoteActiveXControlUI*>(window->View()->RemoteControl());
}

POINT WebWindowFixture::BrowserCentre(CWebWindow* window) {
  const RECT pos = Control(window)->GetPos();
  // Centre of the control in client coordinates: {0, 30, 640, 480} gives {320, 255}.
  return POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
}

std::string WebWindowFixture::WindowId(IWebWindow* window) {
  if (!window) return {};
  char id[64] = {};
  // The capacity is in bytes; because the buffer is zero-filled, a call that writes nothing gives
  // an empty id.
  UINT capacity = sizeof id;
  window->GetWindowId(id, &capacity);
  return id;
}

}  // namespace webwindowtest
