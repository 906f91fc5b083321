// Web windows end to end with the real plugin (the built-in engine, no
// display): creation and title, the error page, F5, closing by Escape and
// by the close button, a lost plugin, snapshot mode during a caption drag,
// client holes, maximise and restore, and the collection.
#include <gtest/gtest.h>
// Stopping the plugin process needs a POSIX signal.
#include <signal.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "ExternalPluginBridge.h"
#include "TestSupport.h"
#include "WebCollection.h"
#include "WebWindowFixture.h"

namespace {

using webwindowtest::WindowText;

constexpr const char16_t* kLoading = u"正在加载中...";

// Pages of the built-in engine: it reads the title and the text.
class WebWindowTest : public webwindowtest::WebWindowFixture {
 protected:
  std::u16string WritePage(const std::string& name, const std::string& title) {
    return WebWindowFixture::WritePage(
        name,
        "<html><head><title>" + title + "</title></head><body><p>" + title + "</p></body></html>");
  }

  CWebWindow* Open(const std::u16string& url, int width = 640, int height = 480,
                   const WCHAR* name = nullptr) {
    return WebWindowFixture::Open(url, RECT{100, 80, 100 + width, 80 + height}, name);
  }

  void Key(HWND window, WPARAM key) {
    SetFocus(window);
    INPUT inputs[] = {testsupport::KeyStroke(static_cast<WORD>(key)),
                      testsupport::KeyStroke(static_cast<WORD>(key), true)};
    SendInput(2, inputs, sizeof(INPUT));
  }
};

}  // namespace

TEST_F(WebWindowTest, ShowsThePageTitleAndRegistersTheWindowById) {
  CWebWindow* window = Open(WritePage("a.html", "Fish &amp; Chips"));
  ASSERT_NE(nullptr, window);
  const HWND handle = window->GetHWND();
  EXPECT_EQ(kLoading, WindowText(handle));
  ASSERT_TRUE(AwaitTitle(handle, u"Fish & Chips"));

  char id[64] = {};
  UINT capacity = sizeof id;
  window->GetWindowId(id, &capacity);
  ASSERT_STRNE("", id);
  IWebCollection* collection = vistra_->GetCollection();
  EXPECT_EQ(static_cast<IWebWindow*>(window), collection->GetWindow(id));
  EXPECT_EQ(handle, collection->GetWindowHandle(id));
  // The control asked for its browser in the window's paint window.
  EXPECT_EQ(handle, Control(window)->GetWindow());
  EXPECT_NE(nullptr, window->View()->GetIeWnd());
  // Placement and padding: 640 x 480 content in the skin's 1-pixel frame.
  RECT rect{};
  GetWindowRect(handle, &rect);
  EXPECT_EQ(642, rect.right - rect.left);
  EXPECT_EQ(482, rect.bottom - rect.top);

  // The same name gives the same window while it lives.
  CWebWindow* named = Open(WritePage("b.html", "B"), 400, 300, u"single");
  EXPECT_EQ(named, Open(WritePage("c.html", "C"), 400, 300, u"single"));
  EXPECT_NE(named, Open(WritePage("d.html", "D")));
}

TEST_F(WebWindowTest, ANavigationErrorShowsTheLocalPageOnce) {
  CWebWindow* window = Open(u"file:///no/such/page.html");
  ASSERT_NE(nullptr, window);
  ASSERT_TRUE(AwaitTitle(window->GetHWND(), u"Page not available"));
  EXPECT_TRUE(window->ShowedErrorPage());
  // A second error does not navigate to the local page again: the engine
  // keeps the failed page (titled with its address).
  window->Navigate(u"file:///still/missing.html");
  Pump(800);
  WCHAR title[256] = {};
  UINT capacity = 256;
  ASSERT_TRUE(window->View()->GetTitle(title, &capacity));
  EXPECT_EQ(std::u16string(u"file:///still/missing.html"), title);
}

TEST_F(WebWindowTest, F5NavigatesAgainToTheStoredAddress) {
  const std::u16string url = WritePage("f5.html", "Before");
  CWebWindow* window = Open(url);
  ASSERT_TRUE(AwaitTitle(window->GetHWND(), u"Before"));
  WritePage("f5.html", "After");
  Key(window->GetHWND(), VK_F5);
  EXPECT_TRUE(AwaitTitle(window->GetHWND(), u"After"));
  EXPECT_EQ(url, window->Address());
}

TEST_F(WebWindowTest, EscapeAndTheCloseButtonCloseTheWindow) {
  CWebWindow* first = Open(WritePage("e.html", "Esc"));
  const HWND firstHandle = first->GetHWND();
  ASSERT_TRUE(AwaitTitle(firstHandle, u"Esc"));
  Key(firstHandle, VK_ESCAPE);
  EXPECT_TRUE(Pump(5000, [&] { return !IsWindow(firstHandle); }));
  EXPECT_EQ(0u, CWebCollection::GetInstance()->WindowCount());

  CWebWindow* second = Open(WritePage("x.html", "Button"));
  const HWND secondHandle = second->GetHWND();
  ASSERT_TRUE(AwaitTitle(secondHandle, u"Button"));
  DuiLib::CControlUI* close = second->PaintManager().FindControl(u"closebtn");
  ASSERT_NE(nullptr, close);
  const RECT pos = close->GetPos();
  POINT centre{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
  ClientToScreen(secondHandle, &centre);
  INPUT click[] = {testsupport::MouseAt(centre, MOUSEEVENTF_LEFTDOWN),
                   testsupport::MouseAt(centre, MOUSEEVENTF_LEFTUP)};
  SendInput(2, click, sizeof(INPUT));
  EXPECT_TRUE(Pump(5000, [&] { return !IsWindow(secondHandle); }));
}

TEST_F(WebWindowTest, TheControlsOwnCloseCheckAsksThePage) {
  CWebWindow* window = Open(WritePage("cc.html", "Close me"));
  ASSERT_TRUE(AwaitTitle(window->GetHWND(), u"Close me"));
  EXPECT_TRUE(window->View()->CloseCheck());   // the view agrees while its control exists
  EXPECT_TRUE(Control(window)->CloseCheck());  // the built-in engine's pages always agree
}

TEST_F(WebWindowTest, ALostPluginClosesItsWindows) {
  CWebWindow* window = Open(WritePage("lost.html", "Lost"));
  const HWND handle = window->GetHWND();
  ASSERT_TRUE(AwaitTitle(handle, u"Lost"));
  HANDLE plugin = OpenProcess(PROCESS_TERMINATE, FALSE,
                              ExternalPluginBridge::GetInstance()->GetPluginProcessId());
  ASSERT_NE(nullptr, plugin);
  TerminateProcess(plugin, 9);
  CloseHandle(plugin);
  EXPECT_TRUE(Pump(5000, [&] { return !IsWindow(handle); }));
}

TEST_F(WebWindowTest, CaptionDragPaintsTheSnapshotInsteadOfThePage) {
  CWebWindow* window = Open(WritePage("drag.html", "Dragged"));
  const HWND handle = window->GetHWND();
  ASSERT_TRUE(AwaitTitle(handle, u"Dragged"));
  CRemoteActiveXControlUI* control = Control(window);
  const RECT browser = control->GetPos();
  const POINT inside{browser.left + 10, browser.top + 10};

  // The caption band (not over a button) drags the window.
  RECT before{};
  GetWindowRect(handle, &before);
  const POINT grab{before.left + 200, before.top + 15};
  ASSERT_EQ(HTCAPTION, SendMessageW(handle, WM_NCHITTEST, 0, MAKELPARAM(grab.x, grab.y)));
  const auto pixelAt = [&](POINT point) {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    CaptureWindowPixels(handle, &width, &height, &pixels);
    return pixels[static_cast<size_t>(point.y) * width + point.x];
  };
  const std::uint32_t pixelBefore = pixelAt(inside);
  bool sawSnapshot = false;
  std::uint32_t pixelDuringDrag = 0;
  // Checked from inside the modal loop, which runs timers.
  static std::function<void()> during;
  during = [&] {
    sawSnapshot = control->InSnapshotMode();
    UpdateWindow(handle);
    pixelDuringDrag = pixelAt(inside);
    INPUT release = testsupport::MouseAt(POINT{grab.x + 40, grab.y + 30}, MOUSEEVENTF_LEFTUP);
    SendInput(1, &release, sizeof(INPUT));
  };
  SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    during();
  });
  INPUT drag[] = {testsupport::MouseAt(grab, MOUSEEVENTF_LEFTDOWN),
                  testsupport::MouseAt(POINT{grab.x + 40, grab.y + 30})};
  SendInput(2, drag, sizeof(INPUT));
  Pump(3000, [&] { return sawSnapshot && !control->InSnapshotMode(); });
  EXPECT_TRUE(sawSnapshot);
  // The snapshot (the engine's title band there) stood where nothing was drawn.
  EXPECT_NE(pixelBefore, pixelDuringDrag) << std::hex << pixelDuringDrag;
  EXPECT_FALSE(control->InSnapshotMode());
  RECT after{};
  GetWindowRect(handle, &after);
  EXPECT_EQ(before.left + 40, after.left);
  EXPECT_EQ(before.top + 30, after.top);
}

TEST_F(WebWindowTest, ClientHolesInTheCaptionReachThePage) {
  CWebWindow* window = Open(WritePage("hole.html", "Hole"));
  const HWND handle = window->GetHWND();
  ASSERT_TRUE(AwaitTitle(handle, u"Hole"));
  RECT rect{};
  GetWindowRect(handle, &rect);
  const auto hit = [&](int x, int y) {
    return SendMessageW(handle, WM_NCHITTEST, 0, MAKELPARAM(rect.left + x, rect.top + y));
  };
  EXPECT_EQ(HTCAPTION, hit(150, 20));
  EXPECT_TRUE(window->SetClientHole(100, 10, 200, 30));
  EXPECT_EQ(HTCLIENT, hit(150, 20));
  EXPECT_EQ(HTCAPTION, hit(250, 20));
  EXPECT_EQ(HTTOPLEFT, hit(1, 1));
}

TEST_F(WebWindowTest, MaximiseHidesThePaddingAndRestoreShowsIt) {
  CWebWindow* window = Open(WritePage("max.html", "Max"));
  const HWND handle = window->GetHWND();
  ASSERT_TRUE(AwaitTitle(handle, u"Max"));
  DuiLib::CControlUI* left = window->PaintManager().FindControl(u"left");
  ASSERT_NE(nullptr, left);
  SendMessageW(handle, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(handle));
  EXPECT_FALSE(left->IsVisible());
  SendMessageW(handle, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(handle));
  EXPECT_TRUE(left->IsVisible());
}

TEST_F(WebWindowTest, TheCollectionShowsFindsAndClosesWindows) {
  CWebWindow* first = Open(WritePage("c1.html", "One"));
  CWebWindow* second = Open(WritePage("c2.html", "Two"));
  ASSERT_TRUE(AwaitTitle(first->GetHWND(), u"One"));
  ASSERT_TRUE(AwaitTitle(second->GetHWND(), u"Two"));
  char id[64] = {};
  UINT capacity = sizeof id;
  first->GetWindowId(id, &capacity);
  IWebCollection* collection = vistra_->GetCollection();
  ShowWindow(first->GetHWND(), SW_HIDE);
  WritePage("c1.html", "One again");
  EXPECT_TRUE(collection->Show(id, true, false, CWebCollection::kShowRefresh));
  EXPECT_TRUE(IsWindowVisible(first->GetHWND()));
  EXPECT_TRUE(AwaitTitle(first->GetHWND(), u"One again"));
  EXPECT_FALSE(collection->Show("no-such-id", false, false, 0));

  const HWND handles[] = {first->GetHWND(), second->GetHWND()};
  EXPECT_TRUE(vistra_->CloseWebWindow(0));  // posted: the maps are empty at once
  EXPECT_EQ(0u, CWebCollection::GetInstance()->WindowCount());
  EXPECT_EQ(0u, CWebCollection::GetInstance()->ViewCount());
  EXPECT_TRUE(IsWindow(handles[0]));
  EXPECT_TRUE(Pump(3000, [&] { return !IsWindow(handles[0]) && !IsWindow(handles[1]); }));
}

TEST_F(WebWindowTest, APluginThatStopsAnsweringCostsEachWaitItsLimitAndTheWindowStaysUsable) {
  CWebWindow* window = Open(WritePage("frozen.html", "Frozen"));
  const HWND handle = window->GetHWND();
  ASSERT_TRUE(AwaitTitle(handle, u"Frozen"));
  // The plugin hangs (stopped, not dead: the service check still finds it).
  const pid_t plugin =
      static_cast<pid_t>(ExternalPluginBridge::GetInstance()->GetPluginProcessId());
  ASSERT_EQ(0, kill(plugin, SIGSTOP));
  const auto timed = [](const std::function<void()>& work) {
    const DWORD start = GetTickCount();
    work();
    return GetTickCount() - start;
  };
  EXPECT_LT(timed([&] { window->View()->StartSnapshootMode(); }), 1500u);  // limit 1 s
  EXPECT_FALSE(Control(window)->InSnapshotMode());                         // the live window stays
  EXPECT_LT(timed([&] { window->Navigate(u"about:blank"); }), 5500u);      // limit 5 s
  WCHAR title[64] = {};
  UINT capacity = 64;
  EXPECT_LT(timed([&] { window->View()->GetTitle(title, &capacity); }), 2500u);  // limit 2 s
  EXPECT_EQ(std::u16string(), std::u16string(title));                            // the empty result
  // The window still moves, paints and closes.
  EXPECT_TRUE(SetWindowPos(handle, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  InvalidateRect(handle, nullptr, FALSE);
  EXPECT_TRUE(UpdateWindow(handle));
  kill(plugin, SIGCONT);
}

TEST_F(WebWindowTest, APluginThatNeverAnswersLeavesNoWindowBehind) {
  vistra_->Stop();
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", "silent");
  ASSERT_TRUE(vistra_->Start(nullptr, nullptr));
  const DWORD start = GetTickCount();
  CWebWindow* window = Open(WritePage("silent.html", "Silent"));
  const DWORD spent = GetTickCount() - start;
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", nullptr);
  // The launch wait (5 s) and the creation wait (10 s), no more.
  EXPECT_LT(spent, 17000u);
  EXPECT_EQ(nullptr, window);
  EXPECT_EQ(0u, CWebCollection::GetInstance()->WindowCount());
}
