// The plugin with its real engines on a display: pages inside a host window
// of this process, driven over the node network by the module's stand-in.
// Needs an X server ($DISPLAY; scripts/test.sh runs the suites under Xvfb).
// PNGs of what the host window showed go to $VISTRA_TEST_PNG_DIR when set.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "EngineProcesses.h"
#include "HostWindow.h"
#include "ModuleStandIn.h"
#include "PluginExternal.h"
#include "PluginRequestHandler.h"
#include "SharedFrameHeader.h"
#include "TestSupport.h"

using namespace PluginExternal;
using namespace plugintest;

namespace {

constexpr std::uint32_t kPageColour = 0xFF2060C0u;  // the fixtures' background
constexpr int kHostX = 40;
constexpr int kHostY = 30;

std::u16string FileUrl(const std::filesystem::path& path) {
  return u"file://" + testsupport::Utf16(path.string());
}

[[maybe_unused]] UINT CursorValue(LPCWSTR cursor) {
  return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(cursor));
}

// A page in the fixtures' colour; 'body' and 'head' are added as given.
std::filesystem::path Page(const std::string& name, const std::string& head,
                           const std::string& body) {
  const auto path = testsupport::TempDir() / name;
  testsupport::WriteFile(path, "<!DOCTYPE html><html><head><meta charset='utf-8'>" + head +
                                   "<style>html,body{margin:0;background:#2060c0;color:#fff;"
                                   "font:16px sans-serif}</style></head><body>" +
                                   body + "</body></html>");
  return path;
}

void SavePng(const HostWindow& host, const std::string& name) {
  char folder[1024] = {};
  const DWORD length = GetEnvironmentVariableA("VISTRA_TEST_PNG_DIR", folder, sizeof folder);
  const auto path = (length > 0 && length < sizeof folder ? std::filesystem::path(folder)
                                                          : testsupport::TempDir()) /
                    (name + ".png");
  EXPECT_TRUE(host.SavePng(path.c_str())) << path;
}

class WebKitPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char display[256] = {};
    ASSERT_GT(GetEnvironmentVariableA("DISPLAY", display, sizeof display), 0u)
        << "needs an X server: run under xvfb-run (scripts/test.sh does)";
    ASSERT_EQ(GetDisplayBackend(), DISPLAY_BACKEND_X11)
        << "display " << display << " does not answer";
    host_ = std::make_unique<HostWindow>(kHostX, kHostY, 900, 650);
    ASSERT_NE(host_->Handle(), nullptr);
    ASSERT_TRUE(module_.StartNode());
  }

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
    if (module_.PluginProcessId() == 0) return;
    ShutdownReq request(kNewRequest);
    module_.Send(request);
    EXPECT_EQ(module_.WaitPluginExit(Millis(10000)), 0);
  }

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
    ASSERT_TRUE(module_.Send(request));
  }

  INT Navigate(const std::string& id, const std::u16string& url) {
    IeNavigateReq request(kNewRequest);
    request.SetControlId(id);
    request.SetUrl(url);
    MessageRsp response;
    EXPECT_TRUE(module_.Call(request, response, Millis(5000)));
    return response.GetResult();
  }

  // Statuses for 'id' until 'last' arrives (or the time-out), in order.
  std::vector<INT> StatusesUntil(const std::string& id, INT last, Millis timeout = Millis(15000)) {
    std::vector<INT> statuses;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (statuses.empty() || statuses.back() != last) {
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
                    Millis timeout = Millis(5000)) {
    return ModuleStandIn::PumpUntil([&] { return (host_->Grab().At(x, y) == colour) == present; },
                                    timeout);
  }

  void Mouse(DWORD flags, int clientX, int clientY) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = kHostX + clientX;
    input.mi.dy = kHostY + clientY;
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
    ModuleStandIn::PumpUntil([] { return false; }, Millis(50));
  }
  void Click(int clientX, int clientY) {
    Mouse(0, clientX, clientY);
    Mouse(MOUSEEVENTF_LEFTDOWN, clientX, clientY);
    Mouse(MOUSEEVENTF_LEFTUP, clientX, clientY);
  }
  void Key(WORD key) {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = key;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(2, inputs, sizeof inputs[0]), 2u);
    ModuleStandIn::PumpUntil([] { return false; }, Millis(50));
  }

  bool CloseCheck(Millis timeout = Millis(10000)) {
    IeCloseReq request(kNewRequest);
    IeCloseRsp response;
    EXPECT_TRUE(module_.Call(request, response, timeout));
    return response.GetCloseFlag();
  }

  std::unique_ptr<HostWindow> host_;
  ModuleStandIn module_{testsupport::OutDir() / "zellplugin.exe"};
};

TEST_F(WebKitPluginTest, ScriptTitleAndThePageInsideTheHostWhereAndWhileItIsPlaced) {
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
  EXPECT_EQ(Title(id), u"Set by script");

  // The page covers exactly the rectangle sent, inside the host.
  ASSERT_TRUE(WaitForPixel(100 + 399, 80 + 299, kPageColour));
  SavePng(*host_, "webkit-placed");
  auto capture = host_->Grab();
  EXPECT_EQ(capture.At(100, 80 + 150), kPageColour);
  EXPECT_EQ(capture.At(99, 80 + 150), HostWindow::kColour);
  EXPECT_EQ(capture.At(100 + 400, 80 + 150), HostWindow::kColour);
  EXPECT_EQ(capture.At(300, 79), HostWindow::kColour);
  EXPECT_EQ(capture.At(300, 80 + 300), HostWindow::kColour);

  // It moves and resizes with SetControlInfoReq ...
  Place(id, 300, 200, 500, 400, true);
  ASSERT_TRUE(WaitForPixel(300 + 499, 200 + 399, kPageColour));
  capture = host_->Grab();
  EXPECT_EQ(capture.At(150, 150), HostWindow::kColour);
  EXPECT_EQ(capture.At(299, 300), HostWindow::kColour);
  EXPECT_EQ(capture.At(300, 300), kPageColour);
  SavePng(*host_, "webkit-moved");

  // ... and is gone with SW_HIDE.
  Place(id, 300, 200, 500, 400, false);
  EXPECT_TRUE(WaitForPixel(400, 300, HostWindow::kColour));
  SavePng(*host_, "webkit-hidden");
}

TEST_F(WebKitPluginTest, SnapshotIsThePageAsShownInStraightAlpha) {
  Launch();
  const auto page = Page("snapshot.html", "<title>Snapshot</title>",
                         "<div style='position:absolute;left:0;top:0;width:50px;height:40px;"
                         "background:#ff0000'></div>");
  const std::string id = CreateControl(host_->Handle());
  ASSERT_FALSE(id.empty());
  Place(id, 20, 20, 320, 240, true);
  ASSERT_TRUE(Load(id, page));
  ASSERT_TRUE(WaitForPixel(20 + 100, 20 + 100, kPageColour));

  GetControlSnapshootReq request(kNewRequest);
  request.SetControlId(id);
  GetControlSnapshootRsp response;
  ASSERT_TRUE(module_.Call(request, response, Millis(1000)));
  ASSERT_EQ(response.GetResult(), 0);
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, response.GetControlId().c_str());
  ASSERT_NE(mapping, nullptr);
  const auto* view =
      static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  SharedFrameHeader header;
  std::memcpy(&header, view, sizeof header);
  EXPECT_EQ(header.version, 1u);
  EXPECT_EQ(header.width, 320u);
  EXPECT_EQ(header.height, 240u);
  ASSERT_GE(header.stride, header.width * 4);
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    std::uint32_t value;
    std::memcpy(&value, view + sizeof header + size_t{y} * header.stride + x * 4, 4);
    return value;
  };
  EXPECT_EQ(pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(pixel(49, 39), 0xFFFF0000u);
  EXPECT_EQ(pixel(50, 40), kPageColour);
  EXPECT_EQ(pixel(319, 239), kPageColour);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
}
}  // namespace
