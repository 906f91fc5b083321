// Web windows through the module with the WebKit engine on a display (each
// test on an X server of its own): the page inside the window, snapshot mode
// during a caption drag, a page opening a new window, a page refusing to
// close, the page's cursor, and F5 pressed in the page.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "TestSupport.h"
#include "WebCollection.h"
#include "WebWindowFixture.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using testsupport::KeyStroke;
using testsupport::MouseAt;
using webwindowtest::WindowText;

constexpr std::uint32_t kPageColour = 0xFF30A060u;

class WebWindowDisplayTest : public webwindowtest::WebWindowFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(DISPLAY_BACKEND_X11, GetDisplayBackend()) << "needs an X server";
    // The engine keeps its data under the home folder: a fresh one per test.
    const auto home = testsupport::TempDir() / "home";
    std::filesystem::create_directories(home);
    SetEnvironmentVariableA("HOME", home.c_str());
    SetEnvironmentVariableA("VISTRA_PLUGIN_ENGINE", "webkit");
    WebWindowFixture::SetUp();
    observer_ = XOpenDisplay(nullptr);
  }
  void TearDown() override {
    if (observer_) XCloseDisplay(observer_);
    WebWindowFixture::TearDown();
  }

  // A page in the fixtures' colour.
  std::u16string WritePage(const std::string& name, const std::string& title,
                           const std::string& body = {}, const std::string& head = {}) {
    return WebWindowFixture::WritePage(
        name, "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title + "</title>" +
                  head +
                  "<style>html,body{margin:0;height:100%;background:#30a060}</style></head><body>" +
                  body + "</body></html>");
  }

  CWebWindow* Open(const std::u16string& url) {
    return WebWindowFixture::Open(url, RECT{200, 150, 900, 650});
  }

  static std::uint32_t PixelAt(HWND window, POINT client) {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    if (!CaptureWindowPixels(window, &width, &height, &pixels)) return 0;
    if (client.x >= width || client.y >= height) return 0;
    return pixels[static_cast<size_t>(client.y) * width + client.x];
  }

  // The window of another process shown at a client point of ours, if any.
  ::Window EmbeddedAt(HWND window, POINT client) {
    NATIVEWINDOWINFO info{};
    if (!GetNativeWindowInfo(window, &info)) return None;
    int x = 0;
    int y = 0;
    ::Window child = None;
    XSync(observer_, False);
    XTranslateCoordinates(observer_, static_cast<::Window>(info.window),
                          static_cast<::Window>(info.window), client.x, client.y, &x, &y, &child);
    return child;
  }

  Display* observer_ = nullptr;
};

}  // namespace

TEST_F(WebWindowDisplayTest, CaptionDragShowsTheSnapshotInPlaceOfThePage) {
  CWebWindow* window = Open(WritePage("drag.html", "Drag me"));
  ASSERT_NE(nullptr, window);
  const HWND handle = window->GetHWND();
  ASSERT_TRUE(AwaitTitle(handle, u"Drag me"));
  const POINT inside = BrowserCentre(window);
  ASSERT_TRUE(Pump(5000, [&] { return PixelAt(handle, inside) == kPageColour; }));
  ASSERT_NE(static_cast<::Window>(None), EmbeddedAt(handle, inside));
  const auto png = testsupport::ImagePath("webwindow-page.png");
  EXPECT_TRUE(SaveWindowImage(handle, png.c_str()));
  // Every SetPos of the control places the plugin's window: it follows a resize.
  SetWindowPos(handle, nullptr, 0, 0, 900, 650, SWP_NOMOVE | SWP_NOZORDER);
  const RECT grown = Control(window)->GetPos();
  const POINT corner{grown.right - 5, grown.bottom - 5};
  EXPECT_TRUE(Pump(5000, [&] {
    return EmbeddedAt(handle, corner) != None && PixelAt(handle, corner) == kPageColour;
  }));

  RECT before{};
  GetWindowRect(handle, &before);
  const POINT grab{before.left + 200, before.top + 15};
  static std::function<void()> during;
  bool checked = false;
  ::Window childDuring = 1;
  std::uint32_t pixelDuring = 0;
  during = [&] {
    UpdateWindow(handle);
    childDuring = EmbeddedAt(handle, inside);
    pixelDuring = PixelAt(handle, inside);
    SaveWindowImage(handle, testsupport::ImagePath("webwindow-snapshot.png").c_str());
    checked = true;
    INPUT release = MouseAt(POINT{grab.x + 60, grab.y + 40}, MOUSEEVENTF_LEFTUP);
    SendInput(1, &release, sizeof(INPUT));
  };
  // Checked from inside the move loop, which runs timers.
  SetTimer(nullptr, 0, 800, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    during();
  });
  INPUT drag[] = {MouseAt(grab, MOUSEEVENTF_LEFTDOWN), MouseAt(POINT{grab.x + 60, grab.y + 40}, 0)};
  SendInput(2, drag, sizeof(INPUT));
  ASSERT_TRUE(Pump(8000, [&] { return checked; }));
  // While the window moved: the plugin's window hidden, its still image drawn here.
  EXPECT_EQ(static_cast<::Window>(None), childDuring);
  EXPECT_EQ(kPageColour, pixelDuring) << std::hex << pixelDuring;
  // After the release the page is back.
  EXPECT_TRUE(Pump(5000, [&] { return EmbeddedAt(handle, inside) != None; }));
  RECT after{};
  GetWindowRect(handle, &after);
  EXPECT_EQ(before.left + 60, after.left);
  EXPECT_EQ(before.top + 40, after.top);
}

TEST_F(WebWindowDisplayTest, APageAskingForANewWindowGetsANewWebWindow) {
  const std::u16string target = WritePage("target.html", "Opened page");
  const std::string targetUrl = testsupport::Utf8(target);
  CWebWindow* window = Open(
      WritePage("opener.html", "Opener",
                "<a id='link' href='" + targetUrl +
                    "' target='_blank' style='display:block;width:100%;height:100%'>open</a>"));
  const HWND handle = window->GetHWND();
  ASSERT_TRUE(AwaitTitle(handle, u"Opener"));
  POINT click = BrowserCentre(window);
  ClientToScreen(handle, &click);
  Pump(300);
  INPUT inputs[] = {MouseAt(click, MOUSEEVENTF_LEFTDOWN), MouseAt(click, MOUSEEVENTF_LEFTUP)};
  SendInput(2, inputs, sizeof(INPUT));
  // The new window registers with the collection and comes to the front.
  ASSERT_TRUE(Pump(20000, [] { return CWebCollection::GetInstance()->WindowCount() == 2; }));
  HWND opened = nullptr;
  EXPECT_TRUE(Pump(20000, [&] {
    opened = GetForegroundWindow();
    return opened && opened != handle && WindowText(opened) == u"Opened page";
  })) << testsupport::Utf8(WindowText(opened));
  Pump(1000);
  EXPECT_EQ(2u, CWebCollection::GetInstance()->WindowCount());
  EXPECT_TRUE(SaveWindowImage(opened, testsupport::ImagePath("webwindow-opened.png").c_str()));
}

TEST_F(WebWindowDisplayTest, TheControlsCloseCheckAsksThePageWhichMayRefuse) {
  CWebWindow* window = Open(WritePage(
      "stay.html", "Stay", "<input id='field' autofocus>",
      "<script>addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
      "</script>"));
  const HWND handle = window->GetHWND();
  ASSERT_TRUE(AwaitTitle(handle, u"Stay"));
  // The page asks only after the user has done something in it.
  POINT click = BrowserCentre(window);
  ClientToScreen(handle, &click);
  INPUT inputs[] = {MouseAt(click, MOUSEEVENTF_LEFTDOWN), MouseAt(click, MOUSEEVENTF_LEFTUP),
                    KeyStroke('A'), KeyStroke('A', true)};
  SendInput(4, inputs, sizeof(INPUT));
  Pump(500);
  // The question shows in the page; the user says "stay" with Escape.
  std::atomic<bool> answered{false};
  std::thread user([&] {
    Sleep(1500);
    INPUT escape[] = {KeyStroke(VK_ESCAPE), KeyStroke(VK_ESCAPE, true)};
    SendInput(2, escape, sizeof(INPUT));
    answered = true;
  });
  auto* control = Control(window);
  EXPECT_FALSE(control->CloseCheck());
  user.join();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(IsWindow(handle));
  // The view itself agrees whenever its control exists.
  EXPECT_TRUE(window->View()->CloseCheck());
}

TEST_F(WebWindowDisplayTest, ThePagesCursorBecomesTheWindowsCursor) {
  CWebWindow* window = Open(WritePage("cursor.html", "Cursor",
                                      "<div style='cursor:pointer;width:100%;height:100%'></div>"));
  const HWND handle = window->GetHWND();
  ASSERT_TRUE(AwaitTitle(handle, u"Cursor"));
  POINT over = BrowserCentre(window);
  ClientToScreen(handle, &over);
  Pump(300);
  INPUT moves[] = {MouseAt(POINT{over.x - 5, over.y}, 0), MouseAt(over, 0)};
  SendInput(2, moves, sizeof(INPUT));
  const auto hand = reinterpret_cast<ULONG_PTR>(LoadCursorW(nullptr, IDC_HAND));
  EXPECT_TRUE(Pump(10000, [&] { return GetClassLongPtrW(handle, GCL_HCURSOR) == hand; }));
}

TEST_F(WebWindowDisplayTest, F5InThePageNavigatesAgainToTheStoredAddress) {
  const std::u16string url = WritePage("f5.html", "First");
  CWebWindow* window = Open(url);
  const HWND handle = window->GetHWND();
  ASSERT_TRUE(AwaitTitle(handle, u"First"));
  WritePage("f5.html", "Second");
  POINT click = BrowserCentre(window);
  ClientToScreen(handle, &click);
  INPUT inputs[] = {MouseAt(click, MOUSEEVENTF_LEFTDOWN), MouseAt(click, MOUSEEVENTF_LEFTUP),
                    KeyStroke(VK_F5), KeyStroke(VK_F5, true)};
  SendInput(4, inputs, sizeof(INPUT));
  EXPECT_TRUE(AwaitTitle(handle, u"Second"));
  EXPECT_EQ(url, window->Address());
}
