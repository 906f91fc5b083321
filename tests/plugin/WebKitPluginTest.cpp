// The plugin with its real engines on a display: pages inside a host window
// of this process, driven over the node network by the module's stand-in.
// Needs an X server ($DISPLAY; scripts/test.sh runs the suites under Xvfb).
// PNGs of what the host window showed go to $VISTRA_TEST_IMAGES when set.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <tuple>

#include "BrowserEngine.h"
#include "EngineProcesses.h"
#include "HostWindow.h"
#include "ModuleStandIn.h"
#include "PageRenderer.h"
#include "PluginExternal.h"
#include "PluginRequestHandler.h"
#include "PublishedSnapshot.h"
#include "ShareImageHeader.h"
#include "TestSupport.h"

using namespace PluginExternal;
using namespace plugintest;

namespace {

// The opaque ARGB form of the #2060c0 background that Page writes, so screen and snapshot pixels
// compare against it directly.
constexpr std::uint32_t kPageColour = 0xFF2060C0u;  // the fixtures' background
// The screen position of the fixture's host window. Mouse adds these to client coordinates, so the
// tests take the host's client area to start here.
constexpr int kHostX = 40;
constexpr int kHostY = 30;
// How often a wait looks at the screen (what another process draws posts us nothing).
constexpr Millis kScreenPoll(20);

std::u16string FileUrl(const std::filesystem::path& path) {
  return u"file://" + testsupport::Utf16(path.string());
}

// The IDC_ cursor constants are small integer ids in pointer form; this takes the number back so
// it compares with the cursor value that events carry.
UINT CursorValue(LPCWSTR cursor) { return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(cursor)); }

// A page in the fixtures' colour; 'body' and 'head' are added as given.
std::filesystem::path Page(const std::string& name, const std::string& head,
                           const std::string& body) {
  // Pages are written under the test's temporary folder. 'head' goes before the fixed style, so a
  // style of its own needs !important to override the background, as the green page of the
  // vistra-host test does.
  const auto path = testsupport::TempDir() / name;
  testsupport::WriteFile(path, "<!DOCTYPE html><html><head><meta charset='utf-8'>" + head +
                                   "<style>html,body{margin:0;background:#2060c0;color:#fff;"
                                   "font:16px sans-serif}</style></head><body>" +
                                   body + "</body></html>");
  return path;
}

// EXPECT rather than ASSERT: an image that cannot be saved is reported, but the test goes on.
void SavePng(const HostWindow& host, const std::string& name) {
  const auto path = testsupport::ImagePath(name + ".png");
  EXPECT_TRUE(host.SavePng(path.c_str())) << path;
}

// SetUp gives each test a 900×650 host window and a started node. A test starts the plugin with
// Launch (or with LaunchPlugin itself), and TearDown shuts down any plugin process that was
// started.
class WebKitPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GetEnvironmentVariableA returns 0 when DISPLAY is unset, which fails the test before any
    // window is made.
    char display[256] = {};
    ASSERT_GT(GetEnvironmentVariableA("DISPLAY", display, sizeof display), 0u)
        << "needs an X server: run under xvfb-run (scripts/test.sh does)";
    ASSERT_EQ(GetDisplayBackend(), DISPLAY_BACKEND_X11)
        << "display " << display << " does not answer";
    host_ = std::make_unique<HostWindow>(kHostX, kHostY, 900, 650);
    ASSERT_NE(host_->Handle(), nullptr);
    // The node runs before any Launch, since the launch, the handshake and every later request
    // travel over it.
    ASSERT_TRUE(module_.StartNode());
  }

  // An empty engine leaves the choice to the plugin. User folders go under the temporary folder,
  // and the handshake must finish within 10 s before a test sends requests.
  void Launch(const std::string& engine = "webkit", const std::string& hook = {}) {
    PluginLaunch launch;
    launch.engine = engine;
    launch.display = true;
    launch.hook = hook;
    launch.userFolders = testsupport::TempDir() / "user";
    ASSERT_TRUE(module_.LaunchPlugin(launch));
    ASSERT_TRUE(module_.Handshake(Millis(10000)));
  }

  void TearDown() override {
    // A test that never launched a plugin has no process id and nothing to shut down. Otherwise
    // the request is only sent, not answered, and the plugin must exit with code 0 within 10 s.
    if (module_.PluginProcessId() == 0) return;
    ShutdownReq request(kNewRequest);
    module_.Send(request);
    EXPECT_EQ(module_.WaitPluginExit(Millis(10000)), 0);
  }

  // Returns the new control's id, or an empty string when no answer comes within 10 s or the
  // result is not 0; tests check for empty before going on. The default flags give a borderless
  // control.
  std::string CreateControl(HWND host, UINT flags = kCreateFlagNoBorder) {
    CreateControlReq request(kNewRequest);
    request.SetParentWindow(host);
    request.SetFlags(flags);
    CreateControlRsp response;
    if (!module_.Call(request, response, Millis(10000))) return {};
    return response.GetResult() == 0 ? response.GetControlId() : std::string();
  }

  void Place(const std::string& id, INT x, INT y, INT width, INT height, bool show) {
    SetControlInfoReq request(kNewRequest);
    request.SetControlId(id);
    request.SetBounds(x, y, width, height);
    request.SetShowCommand(show ? kShowCommandShow : kShowCommandHide);
    // The request is only sent, with no answer awaited, so nothing here waits for the control to
    // move; callers wait on the screen with WaitForPixel.
    ASSERT_TRUE(module_.Send(request));
  }

  INT Navigate(const std::string& id, const std::u16string& url) {
    IeNavigateReq request(kNewRequest);
    request.SetControlId(id);
    request.SetUrl(url);
    MessageRsp response;
    EXPECT_TRUE(module_.Call(request, response, Millis(5000)));
    // A result of 0 means the plugin took the URL; the statuses that follow arrive as separate
    // events.
    return response.GetResult();
  }

  // Statuses for 'id' until 'last' arrives (or the time-out), in order.
  std::vector<INT> StatusesUntil(const std::string& id, INT last, Millis timeout = Millis(15000)) {
    // Status events of other controls are passed over and not collected. The result may end before
    // 'last' when the deadline passes or no event comes, so callers compare either the whole
    // vector or its last element.
    std::vector<INT> statuses;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (statuses.empty() || statuses.back() != last) {
      // Each wait gets only what is left of the one deadline, so 'timeout' bounds the whole
      // collection rather than each event.
      const auto left =
          std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
      auto payload = module_.NextOf(kIeStatusChanged, false, left);
      if (!payload) break;
      IeStatusChangedEvent event;
      EXPECT_TRUE(event.Parse(payload->data(), static_cast<UINT>(payload->size())));
      if (event.GetControlId() == id) statuses.push_back(event.GetStatus());
    }
    return statuses;
  }

  // A navigate error does not end StatusesUntil here, so a load that fails waits out the full 15 s
  // before returning false.
  bool Load(const std::string& id, const std::filesystem::path& page) {
    if (Navigate(id, FileUrl(page)) != 0) return false;
    const auto statuses = StatusesUntil(id, PluginRequestHandler::kStatusDocumentComplete);
    return !statuses.empty() && statuses.back() == PluginRequestHandler::kStatusDocumentComplete;
  }

  std::u16string Title(const std::string& id) {
    IeGetTitleReq request(kNewRequest);
    request.SetControlId(id);
    IeGetTitleRsp response;
    EXPECT_TRUE(module_.Call(request, response));
    return response.GetTitle();
  }

  // Waits until the host shows 'colour' at client point (x, y) (or not).
  bool WaitForPixel(int x, int y, std::uint32_t colour, bool present = true,
                    Millis timeout = Millis(10000)) {
    // Grabs the whole host every kScreenPoll. With present false, it waits until the point shows
    // anything but 'colour', which is how tests see something drawn over the page.
    return ModuleStandIn::PumpUntil([&] { return (host_->Grab().At(x, y) == colour) == present; },
                                    timeout, kScreenPoll);
  }

  void Mouse(DWORD flags, int clientX, int clientY) {
    // Client coordinates become screen coordinates through the host's position. After the input,
    // 50 ms of pumping with a predicate that never holds gives the plugin time to handle it before
    // the next input.
    INPUT input = testsupport::MouseAt(POINT{kHostX + clientX, kHostY + clientY}, flags);
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
    ModuleStandIn::PumpUntil([] { return false; }, Millis(50), Millis(50));
  }
  void Click(int clientX, int clientY) {
    // The move comes first, so the press and release land on the point even when the pointer was
    // elsewhere.
    Mouse(0, clientX, clientY);
    Mouse(MOUSEEVENTF_LEFTDOWN, clientX, clientY);
    Mouse(MOUSEEVENTF_LEFTUP, clientX, clientY);
  }
  void Key(WORD key) {
    // KeyStroke(key) and KeyStroke(key, true) go in one SendInput call, which must report both
    // inputs as sent.
    INPUT inputs[2] = {testsupport::KeyStroke(key), testsupport::KeyStroke(key, true)};
    ASSERT_EQ(SendInput(2, inputs, sizeof inputs[0]), 2u);
    ModuleStandIn::PumpUntil([] { return false; }, Millis(50), Millis(50));
  }

  bool CloseCheck(Millis timeout = Millis(10000)) {
    // The request names no control; the answer's close flag is returned.
    IeCloseReq request(kNewRequest);
    IeCloseRsp response;
    EXPECT_TRUE(module_.Call(request, response, timeout));
    return response.GetCloseFlag();
  }

  // Made in SetUp. A test may make HostWindows of its own besides, as the new-window and host-gone
  // tests do.
  std::unique_ptr<HostWindow> host_;
  ModuleStandIn module_{testsupport::OutDir() / "zellplugin.exe"};
};

TEST_F(WebKitPluginTest, ScriptTitleAndThePageInsideTheHostWhereAndWhileItIsPlaced) {
  // Passing no engine checks that the plugin picks one on a display. The fixed status order below
  // is the whole sequence of one successful load.
  Launch("");  // chosen by the display
  const auto page = Page("title.html", "<title>Static</title>",
                         "<script>document.title = 'Set by ' + 'script';</script><h1>Hello</h1>");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 100, 80, 400, 300, true);
  ASSERT_EQ(Navigate(id, FileUrl(page)), 0);
  EXPECT_EQ(StatusesUntil(id, PluginRequestHandler::kStatusDocumentComplete),
            (std::vector<INT>{PluginRequestHandler::kStatusStateChange,
                              PluginRequestHandler::kStatusNavigateComplete,
                              PluginRequestHandler::kStatusDocumentComplete}));
  // The title set by script, not the static one, shows that the page's script ran before the title
  // was asked for.
  EXPECT_EQ(Title(id), u"Set by script");

  // The page covers exactly the rectangle sent, inside the host.
  ASSERT_TRUE(WaitForPixel(100 + 399, 80 + 299, kPageColour));
  // The last pixel of a 400×300 rectangle at (100, 80) is (499, 379), so once it shows the page,
  // the whole rectangle has been drawn.
  SavePng(*host_, "webkit-placed");
  auto capture = host_->Grab();
  // Each edge is checked from both sides: x 100 is inside and 99 outside, x 500 is one past the
  // right edge, y 79 is above the top, and y 380 is one past the bottom.
  EXPECT_EQ(capture.At(100, 80 + 150), kPageColour);
  EXPECT_EQ(capture.At(99, 80 + 150), HostWindow::kColour);
  EXPECT_EQ(capture.At(100 + 400, 80 + 150), HostWindow::kColour);
  EXPECT_EQ(capture.At(300, 79), HostWindow::kColour);
  EXPECT_EQ(capture.At(300, 80 + 300), HostWindow::kColour);

  // It moves and resizes with SetControlInfoReq ...
  Place(id, 300, 200, 500, 400, true);
  // The new rectangle spans x 300–799 and y 200–599, still inside the 900×650 host.
  ASSERT_TRUE(WaitForPixel(300 + 499, 200 + 399, kPageColour));
  capture = host_->Grab();
  // (150, 150) lay inside the old rectangle, so the host's own colour there means the old place
  // was cleared. Columns 299 and 300 straddle the new left edge.
  EXPECT_EQ(capture.At(150, 150), HostWindow::kColour);
  EXPECT_EQ(capture.At(299, 300), HostWindow::kColour);
  EXPECT_EQ(capture.At(300, 300), kPageColour);
  SavePng(*host_, "webkit-moved");

  // ... and is gone with SW_HIDE.
  Place(id, 300, 200, 500, 400, false);
  // (400, 300) lies in the hidden rectangle, so the host's colour there shows the page is gone.
  EXPECT_TRUE(WaitForPixel(400, 300, HostWindow::kColour));
  SavePng(*host_, "webkit-hidden");
}

TEST_F(WebKitPluginTest, BorderAndScrollFlagsOfTheRequestAreHonoured) {
  // Flags 0 keep both border and scrolling. The tall page puts a 100 px red band on top of 3000 px
  // more.
  Launch();
  const auto tall = Page("tall.html", "<title>Tall</title>",
                         "<div style='height:100px;background:#ff0000'></div>"
                         "<div style='height:3000px'></div>");
  const std::string framed = CreateControl(host_->Handle(), 0);
  const std::string bare =
      CreateControl(host_->Handle(), kCreateFlagNoBorder | kCreateFlagNoScroll);
  ASSERT_FALSE(framed.empty());
  ASSERT_FALSE(bare.empty());
  Place(framed, 10, 10, 300, 200, true);
  Place(bare, 400, 10, 300, 200, true);
  ASSERT_TRUE(Load(framed, tall));
  ASSERT_TRUE(Load(bare, tall));
  // Points 150 px down lie below the red band, so the page colour there means each page has been
  // drawn.
  ASSERT_TRUE(WaitForPixel(400 + 150, 10 + 150, kPageColour));
  ASSERT_TRUE(WaitForPixel(10 + 150, 10 + 150, kPageColour));
  // A one-pixel frame around the framed page; the bare page reaches every edge.
  auto capture = host_->Grab();
  // Column 10 and row 209 are the framed control's outermost pixels and must not show the page,
  // while column 11 already does. The bare control shows the page at its left column 400 and its
  // bottom row 209.
  EXPECT_NE(capture.At(10, 10 + 150), kPageColour);
  EXPECT_NE(capture.At(10 + 150, 10 + 199), kPageColour);
  EXPECT_EQ(capture.At(10 + 1, 10 + 150), kPageColour);
  EXPECT_EQ(capture.At(400, 10 + 150), kPageColour);
  EXPECT_EQ(capture.At(400 + 150, 10 + 199), kPageColour);

  // The wheel scrolls the framed page; the bare one does not scroll.
  for (const int x : {10 + 150, 400 + 150}) {
    // The pointer is moved over each control before its wheel input, so the wheel reaches the
    // control under it.
    Mouse(0, x, 10 + 150);
    INPUT wheel{};
    wheel.type = INPUT_MOUSE;
    wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
    // A negative delta of three notches scrolls down, which moves the red band up and out of view
    // in a page that scrolls.
    wheel.mi.mouseData = static_cast<DWORD>(-3 * WHEEL_DELTA);
    ASSERT_EQ(SendInput(1, &wheel, sizeof wheel), 1u);
  }
  // Row 60 lies in the red band; the framed page no longer showing red there means it scrolled.
  EXPECT_TRUE(WaitForPixel(10 + 150, 10 + 50, 0xFFFF0000u, false));
  // A further 500 ms gives the bare page every chance to scroll before it is checked for still
  // showing red.
  ModuleStandIn::PumpUntil([] { return false; }, Millis(500), Millis(500));
  SavePng(*host_, "webkit-flags");
  EXPECT_EQ(host_->Grab().At(400 + 150, 10 + 50), 0xFFFF0000u);
}

TEST_F(WebKitPluginTest, AControlWithoutAHostWindowStillLoadsAndSnapshotsOffscreen) {
  Launch();
  const auto page = Page("offscreen.html", "<title>Static</title>",
                         "<script>document.title = 'Offscreen';</script>");
  // With no parent window, the control still loads and is placed, but nothing of it is drawn into
  // the host.
  const std::string id = CreateControl(nullptr);
  ASSERT_FALSE(id.empty());
  Place(id, 0, 0, 320, 200, true);
  ASSERT_TRUE(Load(id, page));
  EXPECT_EQ(Title(id), u"Offscreen");
  PublishedSnapshot snapshot(module_, id);
  ASSERT_EQ(snapshot.Result(), 0);
  ASSERT_TRUE(snapshot.Valid());
  EXPECT_EQ(snapshot.Header().width, 320u);
  EXPECT_EQ(snapshot.Header().height, 200u);
  // The snapshot's size follows the bounds that were sent, and its centre shows the page colour
  // even though no window shows the page.
  EXPECT_EQ(snapshot.Pixel(160, 100), kPageColour);
  // Nothing of it is on the screen.
  EXPECT_EQ(host_->Grab().At(160, 100), HostWindow::kColour);
}

TEST_F(WebKitPluginTest, SnapshotIsThePageAsShownInStraightAlpha) {
  Launch();
  // A red 50×40 block at the page's top-left corner gives edges to check in the snapshot.
  const auto page = Page("snapshot.html", "<title>Snapshot</title>",
                         "<div style='position:absolute;left:0;top:0;width:50px;height:40px;"
                         "background:#ff0000'></div>");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 20, 20, 320, 240, true);
  ASSERT_TRUE(Load(id, page));
  // Waiting for the page on the screen first means the snapshot is asked for only after the page
  // has been drawn.
  ASSERT_TRUE(WaitForPixel(20 + 100, 20 + 100, kPageColour));

  PublishedSnapshot snapshot(module_, id);
  ASSERT_EQ(snapshot.Result(), 0);
  ASSERT_TRUE(snapshot.Valid());
  const ShareImageHeader& header = snapshot.Header();
  EXPECT_EQ(header.version, 1u);
  EXPECT_EQ(header.width, 320u);
  EXPECT_EQ(header.height, 240u);
  // Pixel reads rows 'stride' bytes apart, so the stride must hold at least four bytes for each of
  // the 'width' pixels before any pixel is read.
  ASSERT_GE(header.stride, header.width * 4);
  EXPECT_EQ(snapshot.Pixel(10, 10), 0xFFFF0000u);
  // (49, 39) is the block's last pixel and (50, 40) the first past both of its edges; the opaque
  // red and page colours read back unchanged.
  EXPECT_EQ(snapshot.Pixel(49, 39), 0xFFFF0000u);
  EXPECT_EQ(snapshot.Pixel(50, 40), kPageColour);
  EXPECT_EQ(snapshot.Pixel(319, 239), kPageColour);
}

TEST_F(WebKitPluginTest, BeforeUnloadPageRefusesThenAllowsTheClose) {
  Launch();
  const auto page = Page("unload.html", "<title>Unsaved</title>",
                         "<p>Unsaved work</p><script>addEventListener('beforeunload', e => {"
                         " e.preventDefault(); e.returnValue = 'Changes are not saved.'; });"
                         "</script>");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 50, 50, 600, 400, true);
  ASSERT_TRUE(Load(id, page));
  ASSERT_TRUE(WaitForPixel(300, 300, kPageColour));
  Click(300, 300);  // the engine asks only after the user touched the page

  // The page's question shows over the page; Escape keeps the page.
  IeCloseReq first(kNewRequest);
  // The request is sent without waiting for its answer, since the answer comes only after the
  // question has been answered through the keyboard.
  ASSERT_TRUE(module_.Send(first));
  // (350, 250) shows the page until something covers it, so a change of colour there is the sign
  // that the question is up.
  ASSERT_TRUE(WaitForPixel(350, 250, kPageColour, false)) << "no question over the page";
  SavePng(*host_, "webkit-beforeunload");
  Key(VK_ESCAPE);
  // The answer to the pending request arrives now and is matched to the first request by its
  // sequence.
  auto answer = module_.NextOf(kIeClose, true, Millis(10000));
  ASSERT_TRUE(answer);
  IeCloseRsp refused;
  ASSERT_TRUE(refused.Parse(answer->data(), static_cast<UINT>(answer->size())));
  EXPECT_EQ(refused.GetSequence(), first.GetSequence());
  EXPECT_FALSE(refused.GetCloseFlag());
  EXPECT_TRUE(WaitForPixel(350, 250, kPageColour));  // the question is gone

  // Asked again, the user leaves: Tab to "Leave this page", Return.
  IeCloseReq second(kNewRequest);
  // The second request gets its own sequence, which the allowing answer must carry.
  ASSERT_TRUE(module_.Send(second));
  ASSERT_TRUE(WaitForPixel(350, 250, kPageColour, false));
  // Tab moves to the button that leaves the page, and Return presses it.
  Key(VK_TAB);
  Key(VK_RETURN);
  answer = module_.NextOf(kIeClose, true, Millis(10000));
  ASSERT_TRUE(answer);
  IeCloseRsp allowed;
  ASSERT_TRUE(allowed.Parse(answer->data(), static_cast<UINT>(answer->size())));
  EXPECT_EQ(allowed.GetSequence(), second.GetSequence());
  EXPECT_TRUE(allowed.GetCloseFlag());
  // Agreeing to close does not close: the page is still there until the module says so.
  EXPECT_EQ(Title(id), u"Unsaved");
}

TEST_F(WebKitPluginTest, WindowOpenReachesTheModuleAndOpensInTheControlItNames) {
  Launch();
  // Both the script and the link open this page. It is named relatively, so it resolves beside the
  // opener.
  const auto second = Page("opened.html", "<title>Opened page</title>", "<p>Opened</p>");
  const auto opener =
      Page("opener.html", "<title>Opener</title>",
           "<button id='b' style='position:absolute;left:0;top:0;width:200px;height:100px'"
           " onclick=\"window.open('opened.html')\">Open</button>"
           "<a href='opened.html' target='_blank' style='position:absolute;left:0;top:150px;"
           "display:block;width:200px;height:50px;background:#fff'>link</a>");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 0, 0, 600, 400, true);
  ASSERT_TRUE(Load(id, opener));
  ASSERT_TRUE(WaitForPixel(300, 300, kPageColour));

  // The button covers rows 0–99 and the link rows 150–199, so (100, 50) and (100, 175) hit each
  // one. Both ways must raise the same new-window event for the opener.
  for (const auto& [what, x, y] :
       {std::tuple{"window.open", 100, 50}, {"target=_blank", 100, 175}}) {
    SCOPED_TRACE(what);
    Click(x, y);
    auto payload = module_.NextOf(kIeNewWindow, false, Millis(5000));
    ASSERT_TRUE(payload);
    IeNewWindowEvent event;
    ASSERT_TRUE(event.Parse(payload->data(), static_cast<UINT>(payload->size())));
    EXPECT_EQ(event.GetControlId(), id);

    // The module makes a web window for it and answers with its control.
    HostWindow newHost(kHostX + 100, kHostY + 100, 500, 300);
    // The test plays the module here: a new host window, offset a little from the main one, with a
    // control of its own to receive the page.
    const std::string opened = CreateControl(newHost.Handle());
    ASSERT_FALSE(opened.empty());
    Place(opened, 0, 0, 500, 300, true);
    // The answer is built from the event it answers and names the new control. The plugin then
    // loads the opened page there rather than in the opener.
    IeNewWindowRsp response(event);
    response.SetControlId(opened);
    ASSERT_TRUE(module_.SendMessageTo(&response, module_.PluginNodeId(), 0, nullptr));
    EXPECT_EQ(StatusesUntil(opened, PluginRequestHandler::kStatusDocumentComplete).back(),
              PluginRequestHandler::kStatusDocumentComplete);
    EXPECT_EQ(Title(opened), u"Opened page");
    EXPECT_EQ(Title(id), u"Opener");  // the opener stays where it was
    // Only the first round checks the new window's pixels and saves its image.
    if (std::string(what) == "window.open") {
      EXPECT_TRUE(ModuleStandIn::PumpUntil(
          [&] { return newHost.Grab().At(250, 150) == kPageColour; }, Millis(5000), kScreenPoll));
      SavePng(newHost, "webkit-new-window");
    }
    // The opened control is closed before newHost is destroyed at the end of the round, so the
    // next round starts with only the opener.
    CloseControlReq close(kNewRequest);
    close.SetControlId(opened);
    MessageRsp closed;
    ASSERT_TRUE(module_.Call(close, closed));
  }
}

TEST_F(WebKitPluginTest, FailedLoadIsANavigateErrorAndTheModulesErrorPageShows) {
  Launch();
  // The first page gives the control a completed document before the failed navigation.
  const auto first = Page("first.html", "<title>First</title>", "");
  const auto errorPage = Page("notfound.html", "<title>Not found</title>",
                              "<div style='background:#00ff00;height:100px'></div>");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 0, 0, 400, 300, true);
  ASSERT_TRUE(Load(id, first));

  // The navigation is accepted with result 0. The failure comes afterwards as statuses, ending in
  // a navigate error with no navigate-complete.
  ASSERT_EQ(Navigate(id, FileUrl(testsupport::TempDir() / "missing.html")), 0);
  EXPECT_EQ(StatusesUntil(id, PluginRequestHandler::kStatusNavigateError),
            (std::vector<INT>{PluginRequestHandler::kStatusStateChange,
                              PluginRequestHandler::kStatusNavigateError}));
  // No page of the engine's own: the document does not complete.
  EXPECT_FALSE(module_.NextOf(kIeStatusChanged, false, Millis(800)));

  // The module answers a navigate error with its local page.
  ASSERT_TRUE(Load(id, errorPage));
  // The error page's green block covers the top 100 rows, so (200, 50) shows green once the page
  // is drawn.
  EXPECT_EQ(Title(id), u"Not found");
  EXPECT_TRUE(WaitForPixel(200, 50, 0xFF00FF00u));
  SavePng(*host_, "webkit-error-page");

  // A refused scheme never reaches the engine.
  EXPECT_EQ(Navigate(id, u"javascript:document.title='x'"), PluginRequestHandler::kResultRefused);
  // The javascript: URL is refused at once with its own result, yet it is still reported as one
  // navigate-error status, and the page already shown keeps its title.
  EXPECT_EQ(StatusesUntil(id, PluginRequestHandler::kStatusNavigateError),
            (std::vector<INT>{PluginRequestHandler::kStatusNavigateError}));
  EXPECT_EQ(Title(id), u"Not found");
}

TEST_F(WebKitPluginTest, HoveredElementsReportTheirCursorAndTooltip) {
  Launch();
  // The page has three areas: a link in rows 0–59, a move-cursor block with a title in rows
  // 100–159, and a titled block in rows 200–259 whose left half is a child with its own cursor but
  // no title.
  const auto page =
      Page("hover.html", "<title>Hover</title>",
           "<a href='#' style='position:absolute;left:0;top:0;width:200px;height:60px;"
           "display:block;background:#fff'>link</a>"
           "<div title='Drag me' style='position:absolute;left:0;top:100px;width:200px;height:60px;"
           "cursor:move'></div>"
           "<div title='Size' style='position:absolute;left:0;top:200px;width:200px;height:60px'>"
           "<span style='position:absolute;left:0;top:0;width:100px;height:60px;"
           "cursor:ew-resize'></span></div>");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 0, 0, 600, 400, true);
  ASSERT_TRUE(Load(id, page));
  ASSERT_TRUE(WaitForPixel(300, 300, kPageColour));

  // Returns 0 when no cursor event comes within 3 s. That matches no cursor constant, so the check
  // that follows fails.
  auto nextCursor = [&]() -> UINT {
    auto payload = module_.NextOf(kWebbrowserCursor, false, Millis(3000));
    if (!payload) return 0;
    WebbrowserCursorEvent event;
    EXPECT_TRUE(event.Parse(payload->data(), static_cast<UINT>(payload->size())));
    EXPECT_EQ(event.GetControlId(), id);
    return event.GetValue();
  };
  auto nextTooltip = [&]() -> std::string {
    auto payload = module_.NextOf(kWebbrowserTooltip, false, Millis(3000));
    if (!payload) return "<none>";
    WebbrowserTooltipEvent event;
    EXPECT_TRUE(event.Parse(payload->data(), static_cast<UINT>(payload->size())));
    return event.GetText();
  };

  // Each move is expected to raise a cursor event and then a tooltip event, in that order.
  Mouse(0, 100, 130);
  EXPECT_EQ(nextCursor(), CursorValue(IDC_SIZEALL));
  EXPECT_EQ(nextTooltip(), "Drag me");
  Mouse(0, 50, 230);  // a child without a title shows its parent's
  EXPECT_EQ(nextCursor(), CursorValue(IDC_SIZEWE));
  EXPECT_EQ(nextTooltip(), "Size");
  Mouse(0, 100, 30);
  EXPECT_EQ(nextCursor(), CursorValue(IDC_HAND));
  // The link has no title, so its tooltip text is empty.
  EXPECT_EQ(nextTooltip(), "");
  // This point is outside every element, so the cursor is the arrow; no tooltip is checked here.
  Mouse(0, 400, 350);
  EXPECT_EQ(nextCursor(), CursorValue(IDC_ARROW));
}

TEST_F(WebKitPluginTest, ContextMenuAndWindowCloseReachTheModule) {
  Launch();
  const auto page =
      Page("menu.html", "<title>Menu</title>",
           "<a href='#' style='position:absolute;left:0;top:0;width:200px;height:60px;"
           "display:block;background:#fff'>link</a>"
           "<button style='position:absolute;left:0;top:100px;width:200px;height:60px'"
           " onclick='window.close()'>close</button>");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 0, 0, 600, 400, true);
  ASSERT_TRUE(Load(id, page));
  ASSERT_TRUE(WaitForPixel(300, 300, kPageColour));

  // A right click on the link: page and link bits; the engine's menu shows.
  Mouse(0, 100, 30);
  // Both halves of the right button are sent, each followed by the 50 ms pump. The event's value
  // must then hold both context bits.
  Mouse(MOUSEEVENTF_RIGHTDOWN, 100, 30);
  Mouse(MOUSEEVENTF_RIGHTUP, 100, 30);
  auto payload = module_.NextOf(kWebbrowserContextMenu, false, Millis(3000));
  ASSERT_TRUE(payload);
  WebbrowserContextMenuEvent menu;
  ASSERT_TRUE(menu.Parse(payload->data(), static_cast<UINT>(payload->size())));
  EXPECT_EQ(menu.GetControlId(), id);
  EXPECT_EQ(menu.GetValue(), UINT{kContextPage | kContextLink});
  Key(VK_ESCAPE);  // closes the menu

  // window.close() asks the module, which answers (reply flag set).
  Click(100, 130);
  // Holds the last status event read, so after the wait it is the closing one.
  std::optional<Bytes> closing;
  ASSERT_TRUE(ModuleStandIn::PumpUntil(
      [&] {
        // Each round waits up to 200 ms for a status event and passes over any other status;
        // PumpUntil repeats the rounds for up to 5 s.
        closing = module_.NextOf(kIeStatusChanged, false, Millis(200));
        if (closing) {
          IeStatusChangedEvent event;
          event.Parse(closing->data(), static_cast<UINT>(closing->size()));
          return event.GetStatus() == PluginRequestHandler::kStatusClosing;
        }
        return false;
      },
      Millis(5000), Millis(10)));
  IeStatusChangedEvent event;
  // Parsed again outside the lambda, where a failed parse can stop the test.
  ASSERT_TRUE(event.Parse(closing->data(), static_cast<UINT>(closing->size())));
  EXPECT_EQ(event.GetControlId(), id);
  EXPECT_TRUE(event.GetReplyFlag());
  // Until the module closes it, the page stays.
  EXPECT_EQ(Title(id), u"Menu");
}

TEST_F(WebKitPluginTest, F5AsksTheModuleToRefreshAndF12OpensTheInspector) {
  Launch();
  const auto page = Page("keys.html", "<title>Keys</title>", "");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 0, 0, 400, 300, true);
  ASSERT_TRUE(Load(id, page));
  ASSERT_TRUE(WaitForPixel(200, 150, kPageColour));
  Click(200, 150);  // the embedded window takes the keyboard when clicked

  // Counted before any key is pressed, so F12's inspector shows as a rise in the number of the
  // plugin's web processes.
  const size_t webProcesses = EngineProcesses::WebProcessesOf(module_.PluginProcessId()).size();
  Key(VK_F5);
  // F5 reaches the module as a refresh request naming the control.
  auto payload = module_.NextOf(kRefreshPage, false, Millis(3000));
  ASSERT_TRUE(payload);
  RefreshPageReq refresh;
  ASSERT_TRUE(refresh.Parse(payload->data(), static_cast<UINT>(payload->size())));
  EXPECT_EQ(refresh.GetControlId(), id);
  // F5 does not reload by itself: the module decides what refreshing means.
  EXPECT_FALSE(module_.NextOf(kIeStatusChanged, false, Millis(500)));

  // The inspector's page runs in a web process of its own.
  Key(VK_F12);
  // The count is polled every 100 ms for up to 10 s, since the inspector's process can start some
  // time after the key.
  EXPECT_TRUE(ModuleStandIn::PumpUntil(
      [&] {
        return EngineProcesses::WebProcessesOf(module_.PluginProcessId()).size() > webProcesses;
      },
      Millis(10000), Millis(100)));
}

TEST_F(WebKitPluginTest, HostWindowGoneDropsTheControlAndThePluginServesOn) {
  Launch();
  const auto page = Page("host.html", "<title>Host</title>", "");
  // A host window of the test's own, destroyed while its control is still alive.
  HostWindow doomed(kHostX, kHostY, 400, 300);
  const std::string id = CreateControl(doomed.Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 0, 0, 400, 300, true);
  ASSERT_TRUE(Load(id, page));
  // doomed is not the fixture's host, so its own Grab is polled.
  ASSERT_TRUE(ModuleStandIn::PumpUntil([&] { return doomed.Grab().At(200, 150) == kPageColour; },
                                       Millis(5000), kScreenPoll));
  doomed.Destroy();

  // The control goes; every request for it is then refused as unknown.
  EXPECT_TRUE(ModuleStandIn::PumpUntil(
      [&] {
        // Polled until the plugin has noticed the window is gone and answers with unknown control
        // instead of a title.
        IeGetTitleReq request(kNewRequest);
        request.SetControlId(id);
        IeGetTitleRsp response;
        return module_.Call(request, response) &&
               response.GetResult() == PluginRequestHandler::kResultUnknownControl;
      },
      Millis(5000), Millis(100)));

  // A window that does not exist gets no control at all.
  CreateControlReq request(kNewRequest);
  // A parent handle that names no window is refused with a failure result and an empty control id.
  request.SetParentWindow(ValueToHandle(0x7FFFFFF0u));
  CreateControlRsp refused;
  ASSERT_TRUE(module_.Call(request, refused, Millis(10000)));
  EXPECT_EQ(refused.GetResult(), PluginRequestHandler::kResultFailed);
  EXPECT_EQ(refused.GetControlId(), "");

  // The plugin serves on.
  const std::string next = CreateControl(host_->Handle());
  // After both failures, a new control on the fixture's host still loads the same page.
  ASSERT_FALSE(next.empty());
  Place(next, 0, 0, 400, 300, true);
  ASSERT_TRUE(Load(next, page));
  EXPECT_EQ(Title(next), u"Host");
}

TEST_F(WebKitPluginTest, CrashedWebProcessIsANavigateErrorAndTheNextNavigationWorks) {
  Launch();
  const auto page = Page("crash.html", "<title>Before</title>", "");
  const auto after = Page("after.html", "<title>After</title>", "");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 0, 0, 400, 300, true);
  ASSERT_TRUE(Load(id, page));

  // Exactly one web process serves the single page, so terminating it takes down the control's
  // page.
  const auto processes = EngineProcesses::WebProcessesOf(module_.PluginProcessId());
  ASSERT_EQ(processes.size(), 1u);
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processes[0]);
  ASSERT_NE(process, nullptr);
  // Terminated with exit code 9; the plugin must report the loss to the control as a navigate
  // error.
  ASSERT_TRUE(TerminateProcess(process, 9));
  CloseHandle(process);
  EXPECT_EQ(StatusesUntil(id, PluginRequestHandler::kStatusNavigateError).back(),
            PluginRequestHandler::kStatusNavigateError);

  // The same control loads a new page after the crash, and its title and colour are back on the
  // screen.
  ASSERT_TRUE(Load(id, after));
  EXPECT_EQ(Title(id), u"After");
  EXPECT_TRUE(WaitForPixel(200, 150, kPageColour));
}

TEST_F(WebKitPluginTest, ClosedWindowsLeaveNoEngineProcessBehind) {
  Launch();
  const auto page = Page("cycle.html", "<title>Cycle</title>", "<p>page</p>");
  // The plugin's process id is kept, so web processes are counted for the same process throughout.
  const DWORD plugin = module_.PluginProcessId();
  std::string first = CreateControl(host_->Handle());
  ASSERT_FALSE(first.empty());
  Place(first, 0, 0, 300, 200, true);
  ASSERT_TRUE(Load(first, page));
  // The count with one live page is the baseline that closing the other controls must return to.
  const size_t withOne = EngineProcesses::WebProcessesOf(plugin).size();
  ASSERT_GE(withOne, 1u);

  // Twenty rounds of create, load and close on the same spot beside the first control; each close
  // must answer 0.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const std::string id = CreateControl(host_->Handle());
    ASSERT_FALSE(id.empty());
    Place(id, 300, 0, 300, 200, true);
    ASSERT_TRUE(Load(id, page));
    CloseControlReq close(kNewRequest);
    close.SetControlId(id);
    MessageRsp closed;
    ASSERT_TRUE(module_.Call(close, closed));
    ASSERT_EQ(closed.GetResult(), 0);
  }
  // The closed pages' processes end (an engine may take a moment to let go).
  EXPECT_TRUE(ModuleStandIn::PumpUntil(
      [&] { return EngineProcesses::WebProcessesOf(plugin).size() <= withOne; }, Millis(10000),
      Millis(100)))
      << EngineProcesses::WebProcessesOf(plugin).size() << " web processes, " << withOne
      << " with one window";
  // The first control stayed open through every round and still answers with its title.
  EXPECT_EQ(Title(first), u"Cycle");
}

TEST_F(WebKitPluginTest, TheEngineWritesOnlyIntoOurFoldersOfTheUser) {
  const auto home = testsupport::TempDir() / "home";
  // The plugin gets this folder as its home and no user folders, so everything it writes lands in
  // the tree walked below.
  std::filesystem::create_directories(home);
  PluginLaunch launch;
  launch.engine = "webkit";
  launch.display = true;
  launch.home = home;
  ASSERT_TRUE(module_.LaunchPlugin(launch));
  ASSERT_TRUE(module_.Handshake(Millis(10000)));
  const auto page = Page("storage.html", "<title>Storage</title>",
                         "<script>localStorage.setItem('answer', '42');</script>");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 0, 0, 400, 300, true);
  ASSERT_TRUE(Load(id, page));
  ShutdownReq shutdown(kNewRequest);
  MessageRsp answer;
  // Shutdown is called and waited for here rather than left to TearDown, so the folder is walked
  // only after the plugin has exited.
  ASSERT_TRUE(module_.Call(shutdown, answer, Millis(3000)));
  ASSERT_EQ(module_.WaitPluginExit(Millis(10000)), 0);

  std::vector<std::string> outside;
  size_t ours = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = std::filesystem::relative(entry.path(), home).string();
    // rfind with position 0 is a prefix test, so a path counts as ours only when it starts with
    // one of the two folders.
    if (path.rfind(".local/share/vistra/zellplugin/", 0) == 0 ||
        path.rfind(".cache/vistra/zellplugin/", 0) == 0) {
      ++ours;
    } else {
      outside.push_back(path);
    }
  }
  // The streamed message is built only on failure, when 'outside' holds at least one path.
  EXPECT_TRUE(outside.empty()) << outside.front();
  // At least one file must land in our folders, so an engine that wrote nothing does not pass.
  EXPECT_GT(ours, 0u);
  EXPECT_TRUE(std::filesystem::exists(home / ".local/share/vistra/zellplugin/webkit"));
}

// Pixels of the PNG at 'path' that have 'colour'; -1 when it does not load.
long CountPixels(const std::filesystem::path& path, std::uint32_t colour, long* total) {
  // On failure cairo still returns a surface whose status reports the error. That surface is
  // destroyed, 'total' is left as it was, and -1 is returned.
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return -1;
  }
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const std::uint8_t* data = cairo_image_surface_get_data(image);
  long count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel;
      // Each pixel is read as one 32-bit word at byte y*stride + x*4 and compared whole with
      // 'colour'.
      std::memcpy(&pixel, data + static_cast<size_t>(y) * stride + x * 4, 4);
      count += pixel == colour;
    }
  }
  cairo_surface_destroy(image);
  *total = static_cast<long>(width) * height;
  return count;
}

// Through the module: vistra-host opens a web window on each page, waits for
// the documents, prints the titles and saves what each window shows, though
// the windows lie on one another.
TEST(VistraHostWindowTest, PrintsTheTitleSetByScriptAndThePngShowsTheRealPage) {
  // Not a fixture test: no host window or node of its own, since vistra-host starts the plugin
  // itself.
  char display[256] = {};
  ASSERT_GT(GetEnvironmentVariableA("DISPLAY", display, sizeof display), 0u)
      << "needs an X server: run under xvfb-run (scripts/test.sh does)";
  // The plugin the module starts keeps its data in the test's folders.
  const auto user = testsupport::TempDir() / "host-user";
  // The XDG variables are set in this process, so the vistra-host child and the plugin it starts
  // inherit them.
  SetEnvironmentVariableA("XDG_DATA_HOME", (user / "data").c_str());
  SetEnvironmentVariableA("XDG_CACHE_HOME", (user / "cache").c_str());
  const auto page = Page("hosted.html", "<title>Static</title>",
                         "<h1>Hosted</h1><script>document.title = 'Set by ' + 'script';</script>");
  constexpr std::uint32_t kGreen = 0xFF20A040u;
  // The head style with !important overrides the background that Page writes, giving the second
  // window a colour of its own.
  const auto green = Page(
      "green.html", "<title>Green</title><style>html,body{background:#20a040!important}</style>",
      "<h1>Green</h1>");
  const auto png = testsupport::ImagePath("vistra-host-window.png");
  // Both pages open in one run, limited to 60 s. The two window images are expected under the
  // --png name with -1 and -2 added.
  const auto result = testsupport::RunCapturing(
      testsupport::OutDir() / "vistra-host",
      {"window", page.string(), green.string(), "--png", png.string(), "--size", "640x480"}, 60000);
  EXPECT_EQ(result.status, 0) << result.err;
  // Both titles must appear on consecutive lines of the output, in the order the pages were given.
  EXPECT_NE(result.out.find("title: Set by script\ntitle: Green\n"), std::string::npos)
      << result.out;

  // Most of each window is its page (its caption and frame are the rest).
  const struct {
    std::filesystem::path png;
    std::uint32_t colour;
  } pictures[] = {{testsupport::ImagePath("vistra-host-window-1.png"), kPageColour},
                  {testsupport::ImagePath("vistra-host-window-2.png"), kGreen}};
  for (const auto& picture : pictures) {
    long total = 0;
    // A PNG that does not load gives -1 and leaves total at 0, so the check fails. Otherwise, more
    // than half of its pixels must be the page's colour.
    EXPECT_GT(CountPixels(picture.png, picture.colour, &total), total / 2) << picture.png;
  }
}

TEST_F(WebKitPluginTest, BuiltinEngineOnADisplayDrawsIntoTheHostAndSnapshotsWhatItShows) {
  // The built-in engine on a display, checked against the host and its snapshot as the webkit
  // pages are.
  Launch("builtin");
  const auto page = Page("builtin.html", "<title>Built in</title>", "<p>one line</p>");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 100, 100, 300, 200, true);
  ASSERT_TRUE(Load(id, page));
  EXPECT_EQ(Title(id), u"Built in");
  // The built-in engine draws a light title band over white.
  ASSERT_TRUE(WaitForPixel(100 + 299, 100 + 199, PageRenderer::kWhite));
  // This capture is taken before the snapshot, and every snapshot pixel is compared with it.
  auto capture = host_->Grab();
  EXPECT_EQ(capture.At(100 + 2, 100 + 2), PageRenderer::kTitleBand);
  // Column 99 lies just left of the control.
  EXPECT_EQ(capture.At(99, 150), HostWindow::kColour);
  SavePng(*host_, "builtin-placed");

  {
    // Scoped, so the snapshot's mapping is closed before the control is hidden.
    PublishedSnapshot snapshot(module_, id);
    ASSERT_TRUE(snapshot.Valid());
    ASSERT_EQ(snapshot.Header().width, 300u);
    ASSERT_EQ(snapshot.Header().height, 200u);
    // Every snapshot pixel is what the host shows at that place.
    size_t different = 0;
    for (std::uint32_t y = 0; y < 200; ++y) {
      for (std::uint32_t x = 0; x < 300; ++x) {
        // Snapshot point (x, y) is host point (100 + x, 100 + y); all 60,000 pixels must match.
        different += snapshot.Pixel(x, y) !=
                     capture.At(100 + static_cast<int>(x), 100 + static_cast<int>(y));
      }
    }
    EXPECT_EQ(different, 0u);
  }

  // Hiding the control again clears its area, so (250, 200) shows the host colour.
  Place(id, 100, 100, 300, 200, false);
  EXPECT_TRUE(WaitForPixel(250, 200, HostWindow::kColour));
}

}  // namespace
