// The built plugin process, driven over the node network by a stand-in of
// the module (this test process is the plugin's parent).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "ModuleStandIn.h"
#include "PageRenderer.h"
#include "PluginExternal.h"
#include "PluginRequestHandler.h"
#include "PublishedSnapshot.h"
#include "ShareImageHeader.h"
#include "TestHook.h"
#include "TestSupport.h"

using namespace PluginExternal;
using namespace plugintest;

namespace {

// Fixture page. The title uses entity references that must come back decoded. The style rule and
// the script, including its quoted '<p>', must give no text lines. The snapshot test below relies
// on exactly three body lines: "Menu", "Cod and chips" and "Haddock".
constexpr const char* kFixturePage =
    "<!DOCTYPE html><html><head><title>Fish &amp; Chips &lt;menu&gt; &quot;new&quot;</title>"
    "<style>p { color: red }</style></head>\n"
    "<body><h1>Menu</h1><p>Cod and chips</p><script>var x = '<p>hidden</p>';</script>"
    "<p>Haddock</p></body></html>";

// The plugin executable is looked for in the test output directory, and each fixture builds its
// ModuleStandIn from this path.
std::filesystem::path PluginPath() { return testsupport::OutDir() / "zellplugin.exe"; }

std::u16string FileUrl(const std::filesystem::path& path) {
  return u"file://" + testsupport::Utf16(path.string());
}

class PluginProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module_.StartNode()); }

  // An empty hook launches the plugin without test options. Tests that send control requests need
  // Handshake to succeed, since they then expect replies.
  void Launch(const std::string& hook = {}) {
    ASSERT_TRUE(module_.LaunchPlugin(hook));
    ASSERT_TRUE(module_.Handshake());
  }

  // Returns an empty id only when the call gets no reply, so callers test for emptiness. A reply
  // with a nonzero result is flagged by the EXPECT, but its id is still returned.
  std::string CreateControl() {
    CreateControlReq request(kNewRequest);
    CreateControlRsp response;
    if (!module_.Call(request, response)) return {};
    EXPECT_EQ(response.GetResult(), 0);
    return response.GetControlId();
  }

  // Bounds always start at (10, 20); only width and height vary. The snapshot header later reports
  // exactly these width and height values. Returns the plugin's result code, 0 on success.
  INT Place(const std::string& id, INT width, INT height) {
    SetControlInfoReq request(kNewRequest);
    request.SetControlId(id);
    request.SetBounds(10, 20, width, height);
    request.SetShowCommand(kShowCommandShow);
    MessageRsp response;
    EXPECT_TRUE(module_.Call(request, response));
    return response.GetResult();
  }

  INT Navigate(const std::string& id, const std::u16string& url) {
    IeNavigateReq request(kNewRequest);
    request.SetControlId(id);
    request.SetUrl(url);
    MessageRsp response;
    // Navigation replies get a 5000 ms window instead of Call's default.
    EXPECT_TRUE(module_.Call(request, response, Millis(5000)));
    return response.GetResult();
  }

  // The statuses of the next 'count' IeStatusChangedEvents for 'id'.
  std::vector<INT> Statuses(const std::string& id, size_t count) {
    std::vector<INT> statuses;
    // Stops early when 3000 ms pass with no further status event. The vector can then be shorter
    // than count, and the comparison in the caller fails instead of blocking.
    while (statuses.size() < count) {
      auto payload = module_.NextOf(kIeStatusChanged, false, Millis(3000));
      if (!payload) break;
      IeStatusChangedEvent event;
      EXPECT_TRUE(event.Parse(payload->data(), static_cast<UINT>(payload->size())));
      EXPECT_EQ(event.GetControlId(), id);
      // Status events caused by page loads carry no reply flag; the emit-all test below expects
      // the flag set on its status event.
      EXPECT_FALSE(event.GetReplyFlag());
      statuses.push_back(event.GetStatus());
    }
    return statuses;
  }

  std::u16string Title(const std::string& id) {
    IeGetTitleReq request(kNewRequest);
    request.SetControlId(id);
    IeGetTitleRsp response;
    EXPECT_TRUE(module_.Call(request, response));
    return response.GetTitle();
  }

  void TearDown() override {
    // A process id of 0 means no plugin was launched, so there is nothing to shut down. Otherwise
    // shutdown is requested and the test waits up to 5 s; the exit code is not checked here.
    if (module_.PluginProcessId() == 0) return;
    ShutdownReq request(kNewRequest);
    module_.Send(request);
    module_.WaitPluginExit(Millis(5000));
  }

  ModuleStandIn module_{PluginPath()};
};

TEST_F(PluginProcessTest, StartupEventNamesGroupAndProcessThenAttachIsAnswered) {
  // Launches without Handshake and attaches by hand. It reads the startup event, sends AttachReq
  // to the node, module and group that event named, and checks that the answer repeats the
  // request's sequence and comes from the same node.
  ASSERT_TRUE(module_.LaunchPlugin());
  auto payload = module_.NextOf(kStartupEvent, false, Millis(5000));
  ASSERT_TRUE(payload);
  StartupEvent startup;
  ASSERT_TRUE(startup.Parse(payload->data(), static_cast<UINT>(payload->size())));
  EXPECT_EQ(startup.GetGroupName(), module_.Group());
  EXPECT_EQ(startup.GetProcessId(), module_.PluginProcessId());
  EXPECT_EQ(startup.GetSourceModule(), 107u);
  EXPECT_NE(startup.GetSourceNodeId(), 0u);

  AttachReq attach(kNewRequest);
  attach.SetGroupName(module_.Group());
  ASSERT_TRUE(module_.SendMessageTo(&attach, startup.GetSourceNodeId(), 107,
                                    startup.GetGroupName().c_str()));
  // Here true asks for the response to the attach, where the startup event above was sought with
  // false.
  auto answer = module_.NextOf(kAttach, true, Millis(2000));
  ASSERT_TRUE(answer);
  MessageRsp response;
  ASSERT_TRUE(response.Parse(answer->data(), static_cast<UINT>(answer->size())));
  EXPECT_EQ(response.GetSequence(), attach.GetSequence());
  EXPECT_EQ(response.GetResult(), 0);
  EXPECT_EQ(response.GetSourceNodeId(), startup.GetSourceNodeId());
}

TEST_F(PluginProcessTest, ControlsGetUniqueIdsAndWindowsAndCloseOnce) {
  Launch();
  // Three controls must get three distinct ids of at most 32 characters and three distinct
  // windows. Handles are compared as values through HandleToValue.
  std::set<std::string> ids;
  std::set<DWORD> windows;
  for (int i = 0; i < 3; ++i) {
    const std::string id = CreateControl();
    ASSERT_FALSE(id.empty());
    EXPECT_LE(id.size(), 32u);
    ids.insert(id);
    GetControlHWNDReq request(kNewRequest);
    request.SetControlId(id);
    GetControlHWNDRsp response;
    ASSERT_TRUE(module_.Call(request, response));
    EXPECT_EQ(response.GetResult(), 0);
    EXPECT_NE(response.GetWindow(), nullptr);
    windows.insert(HandleToValue(response.GetWindow()));
  }
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(windows.size(), 3u);

  // Closing the same id twice gives 0, then kResultUnknownControl, so a control closes only once.
  const std::string first = *ids.begin();
  for (INT expected : {0, PluginRequestHandler::kResultUnknownControl}) {
    CloseControlReq close(kNewRequest);
    close.SetControlId(first);
    MessageRsp response;
    ASSERT_TRUE(module_.Call(close, response));
    EXPECT_EQ(response.GetResult(), expected);
  }
  // A closed control's id is gone for every request.
  EXPECT_EQ(Place(first, 100, 100), PluginRequestHandler::kResultUnknownControl);
  // The set holds three distinct ids, so the last one differs from first. Placing it still
  // succeeds, which shows that closing one control leaves the others alone.
  EXPECT_EQ(Place(*ids.rbegin(), 100, 100), 0);
}

TEST_F(PluginProcessTest, UnknownControlIdIsRefusedByEveryControlRequest) {
  Launch();
  // The same unknown id is sent with all six control requests, and every one must answer
  // kResultUnknownControl.
  const std::string unknown = "no-such-control";
  CloseControlReq close(kNewRequest);
  close.SetControlId(unknown);
  SetControlInfoReq place(kNewRequest);
  place.SetControlId(unknown);
  GetControlSnapshootReq snapshot(kNewRequest);
  snapshot.SetControlId(unknown);
  GetControlHWNDReq window(kNewRequest);
  window.SetControlId(unknown);
  IeNavigateReq navigate(kNewRequest);
  navigate.SetControlId(unknown);
  navigate.SetUrl(u"about:blank");
  IeGetTitleReq title(kNewRequest);
  title.SetControlId(unknown);

  // Requests whose answer holds only a result share plain MessageRsp objects. The three whose
  // answers carry extra fields get their own response types, so those fields can be checked empty
  // after the loop.
  MessageRsp plain[4];
  GetControlSnapshootRsp snapshotAnswer;
  GetControlHWNDRsp windowAnswer;
  IeGetTitleRsp titleAnswer;
  const std::pair<INMessage*, MessageRsp*> cases[] = {
      {&close, &plain[0]},          {&place, &plain[1]},      {&navigate, &plain[2]},
      {&snapshot, &snapshotAnswer}, {&window, &windowAnswer}, {&title, &titleAnswer}};
  for (const auto& [request, response] : cases) {
    // Traces the command number, so a failing case names its request.
    SCOPED_TRACE(request->GetCommand());
    ASSERT_TRUE(module_.Call(*request, *response));
    EXPECT_EQ(response->GetResult(), PluginRequestHandler::kResultUnknownControl);
  }
  EXPECT_EQ(snapshotAnswer.GetControlId(), "");
  EXPECT_EQ(windowAnswer.GetWindow(), nullptr);
  EXPECT_EQ(titleAnswer.GetTitle(), u"");
  // No page events for a control that does not exist.
  EXPECT_FALSE(module_.NextOf(kIeStatusChanged, false, Millis(300)));
}

TEST_F(PluginProcessTest, NavigateLoadsLocalPageSendsStatusesAndTitle) {
  Launch();
  // The space in the file name checks that a file URL with an unescaped space still loads.
  const auto page = testsupport::TempDir() / "menu page.html";
  testsupport::WriteFile(page, kFixturePage);
  const std::string id = CreateControl();

  // A good load sends these three statuses in this order. A missing file sends state change, then
  // navigate error. A refused scheme sends only navigate error.
  const std::vector<INT> loaded{PluginRequestHandler::kStatusStateChange,
                                PluginRequestHandler::kStatusNavigateComplete,
                                PluginRequestHandler::kStatusDocumentComplete};
  EXPECT_EQ(Navigate(id, FileUrl(page)), 0);
  EXPECT_EQ(Statuses(id, 3), loaded);
  EXPECT_EQ(Title(id), u"Fish & Chips <menu> \"new\"");

  // A plain path works as well; a missing file is a navigate error titled with the URL.
  EXPECT_EQ(Navigate(id, testsupport::Utf16(page.string())), 0);
  EXPECT_EQ(Statuses(id, 3), loaded);
  const std::u16string missing = FileUrl(testsupport::TempDir() / "missing.html");
  // A missing file still gets result 0; the failure shows only in the statuses and the title.
  EXPECT_EQ(Navigate(id, missing), 0);
  EXPECT_EQ(Statuses(id, 2), (std::vector<INT>{PluginRequestHandler::kStatusStateChange,
                                               PluginRequestHandler::kStatusNavigateError}));
  // After a failed load the title is the URL itself. The refused navigation that follows leaves
  // that title unchanged.
  EXPECT_EQ(Title(id), missing);
  // Schemes outside http, https, file and about are refused, with a navigate error.
  EXPECT_EQ(Navigate(id, u"javascript:alert(1)"), PluginRequestHandler::kResultRefused);
  EXPECT_EQ(Statuses(id, 1), (std::vector<INT>{PluginRequestHandler::kStatusNavigateError}));
  EXPECT_EQ(Title(id), missing);
}

TEST_F(PluginProcessTest, SnapshotIsAFrameImageOfThePageAndLivesUntilOneOfAnotherSize) {
  Launch();
  const auto page = testsupport::TempDir() / "menu.html";
  testsupport::WriteFile(page, kFixturePage);
  const std::string id = CreateControl();
  // The 300 by 100 size set here must reappear in the snapshot header.
  ASSERT_EQ(Place(id, 300, 100), 0);
  ASSERT_EQ(Navigate(id, FileUrl(page)), 0);

  std::string name;
  {
    // Kept in its own block so this PublishedSnapshot is gone before the same-size snapshot below
    // is taken.
    PublishedSnapshot snapshot(module_, id);
    ASSERT_EQ(snapshot.Result(), 0);
    name = snapshot.Name();
    ASSERT_FALSE(name.empty());
    EXPECT_LE(name.size(), 32u);
    ASSERT_TRUE(snapshot.Valid());
    const ShareImageHeader& header = snapshot.Header();
    EXPECT_EQ(header.version, 1u);
    EXPECT_EQ(header.width, 300u);
    EXPECT_EQ(header.height, 100u);
    // Stride is bytes per row, at least 4 per pixel: 300 pixels need at least 1200 bytes per row.
    // The mapping must hold the header plus stride times height, here at least sizeof header plus
    // 120000 bytes.
    ASSERT_GE(header.stride, header.width * 4);
    ASSERT_GE(snapshot.MappingSize(), sizeof header + size_t{header.stride} * header.height);

    // Title band with one block per title character, one band per text line.
    const std::u16string title = u"Fish & Chips <menu> \"new\"";
    EXPECT_EQ(snapshot.Pixel(2, 2), PageRenderer::kTitleBand);
    int blocks = 0;
    // A block starts where a kInk pixel on row 12 has a non-kInk left neighbour. Counting starts
    // gives one per UTF-16 unit of the title, spaces included: 25 here.
    for (std::uint32_t x = 1; x < header.width; ++x) {
      const bool starts = snapshot.Pixel(x, 12) == PageRenderer::kInk &&
                          snapshot.Pixel(x - 1, 12) != PageRenderer::kInk;
      blocks += starts;
    }
    EXPECT_EQ(blocks, static_cast<int>(title.size()));
    const std::vector<size_t> lineLengths{4, 13, 7};  // "Menu", "Cod and chips", "Haddock"
    for (size_t line = 0; line < lineLengths.size(); ++line) {
      // Text lines start at y 32 and are 12 rows apart, and each is sampled 4 rows in: y = 36, 48,
      // 60. Each character gives 6 kLineInk pixels on that row, so "Cod and chips" expects 13 × 6
      // = 78.
      const std::uint32_t y = 32 + static_cast<std::uint32_t>(line) * 12 + 4;
      std::uint32_t inked = 0;
      for (std::uint32_t x = 0; x < header.width; ++x) {
        inked += snapshot.Pixel(x, y) == PageRenderer::kLineInk;
      }
      EXPECT_EQ(inked, lineLengths[line] * 6) << "line " << line;
    }
    // No fourth line: nothing hidden shows.
    EXPECT_EQ(snapshot.Pixel(299, 99), PageRenderer::kWhite);
  }

  // The next snapshot of that size is written into the same mapping; one of
  // another size gets a new name, and the previous mapping is let go.
  EXPECT_EQ(PublishedSnapshot(module_, id).Name(), name);
  ASSERT_EQ(Place(id, 200, 50), 0);
  PublishedSnapshot resized(module_, id);
  EXPECT_NE(resized.Name(), name);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
  ASSERT_TRUE(resized.Valid());
  EXPECT_EQ(resized.Header().width, 200u);
  EXPECT_EQ(resized.Header().height, 50u);
}

TEST_F(PluginProcessTest, IeCloseIsAllowedAndShutdownEndsTheProcessCleanly) {
  Launch();
  CreateControl();
  // IeClose is sent with one control open and given 10 s; a true flag means the close is allowed.
  IeCloseReq close(kNewRequest);
  IeCloseRsp closeAnswer;
  ASSERT_TRUE(module_.Call(close, closeAnswer, Millis(10000)));
  EXPECT_TRUE(closeAnswer.GetCloseFlag());

  ShutdownReq shutdown(kNewRequest);
  MessageRsp answer;
  // Shutdown is answered with 0, then a ShutdownEvent follows, then the process exits with code 0.
  ASSERT_TRUE(module_.Call(shutdown, answer, Millis(2000)));
  EXPECT_EQ(answer.GetResult(), 0);
  EXPECT_TRUE(module_.NextOf(kShutdownEvent, false, Millis(2000)));
  EXPECT_EQ(module_.WaitPluginExit(Millis(5000)), 0);
}

TEST_F(PluginProcessTest, WithoutAnAnsweringDisplayTheBuiltinEngineServes) {
  PluginLaunch launch;
  // The engine choice is left to the display named here, which does not answer. Engine user
  // folders go to the temporary directory.
  launch.engine.clear();  // chosen by the display, which does not answer
  launch.display = true;
  launch.displayName = ":987";
  launch.userFolders = testsupport::TempDir() / "user";
  ASSERT_TRUE(module_.LaunchPlugin(launch));
  ASSERT_TRUE(module_.Handshake());
  const auto page = testsupport::TempDir() / "script.html";
  testsupport::WriteFile(page, "<title>Static</title><script>document.title = 'Script';</script>");
  const std::string id = CreateControl();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Navigate(id, FileUrl(page)), 0);
  // Only the last of the three statuses is checked, so a load ending in document complete is
  // enough.
  EXPECT_EQ(Statuses(id, 3).back(), PluginRequestHandler::kStatusDocumentComplete);
  EXPECT_EQ(Title(id), u"Static");  // the built-in engine runs no script
}

TEST_F(PluginProcessTest, SilentHookAnswersNothing) {
  // The silent hook still lets the startup event through: PluginNodeId is nonzero although
  // Handshake fails. A later request times out within 500 ms.
  ASSERT_TRUE(module_.LaunchPlugin("silent"));
  EXPECT_FALSE(module_.Handshake());  // the startup arrives, the attach answer does not
  EXPECT_NE(module_.PluginNodeId(), 0u);
  CreateControlReq request(kNewRequest);
  CreateControlRsp response;
  EXPECT_FALSE(module_.Call(request, response, Millis(500)));
}

TEST_F(PluginProcessTest, NoStartupHookSendsNoStartupEvent) {
  // No startup event may arrive within 1500 ms.
  ASSERT_TRUE(module_.LaunchPlugin("no-startup"));
  EXPECT_FALSE(module_.NextOf(kStartupEvent, false, Millis(1500)));
}

TEST_F(PluginProcessTest, EmitAllHookSendsEveryEventOnceAfterAttach) {
  // Next returns whatever message comes next, without filtering, so these events must arrive in
  // exactly this order, each once, with exactly these sizes.
  Launch("emit-all");
  const std::vector<std::pair<UINT, UINT>> expected{
      {kIeNewWindow, 60},         {kRefreshPage, 60},           {kWebbrowserCursor, 64},
      {kWebbrowserTooltip, 2108}, {kWebbrowserContextMenu, 64}, {kIeStatusChanged, 68},
      {kShutdownEvent, 24}};
  for (const auto& [command, size] : expected) {
    SCOPED_TRACE(command);
    auto payload = module_.Next(Millis(3000));
    ASSERT_TRUE(payload);
    EXPECT_EQ(FrameOf(*payload).command, command);
    EXPECT_EQ(FrameOf(*payload).isResponse, 0);
    ASSERT_EQ(payload->size(), size);
    if (command == kWebbrowserTooltip) {
      // The tooltip text field is the 2049 bytes from offset 57; none of them may be zero.
      const auto text = payload->begin() + 57;
      EXPECT_EQ(std::count(text, text + 2049, '\0'), 0);  // no terminator at all
    }
    if (command == kIeStatusChanged) {
      IeStatusChangedEvent event;
      ASSERT_TRUE(event.Parse(payload->data(), size));
      // Unlike status events caused by page loads, the one sent by this hook carries the reply
      // flag.
      EXPECT_TRUE(event.GetReplyFlag());
    }
  }
}

TEST_F(PluginProcessTest, EmitOnCreateHookSendsTheNewControlsEventsWithoutShutdown) {
  // After CreateControl's own reply, the six events come in this order. The control id is read
  // from each payload as a zero-terminated string starting at offset 24, and it must equal the new
  // id.
  Launch("emit-on-create");
  const std::string id = CreateControl();
  ASSERT_FALSE(id.empty());
  for (UINT command : {kIeNewWindow, kRefreshPage, kWebbrowserCursor, kWebbrowserTooltip,
                       kWebbrowserContextMenu, kIeStatusChanged}) {
    SCOPED_TRACE(command);
    auto payload = module_.Next(Millis(3000));
    ASSERT_TRUE(payload);
    EXPECT_EQ(FrameOf(*payload).command, command);
    const std::string controlId(reinterpret_cast<const char*>(payload->data()) + 24);
    EXPECT_EQ(controlId, id);
  }
  // Unlike emit-all, no shutdown event follows within 300 ms.
  EXPECT_FALSE(module_.NextOf(kShutdownEvent, false, Millis(300)));
}

// Each stand-in is stopped before the next starts: two live nodes of one
// process with the same module code would share a node-table record.
TEST(PluginHookTest, MisbehaviourHooksBreakAnswersAsAsked) {
  {
    // With bad-size every answer is one byte short. Handshake refuses the short attach answer, so
    // the CreateControl reply is fetched raw through NextOf to check its length. Shutdown still
    // ends the process with code 0.
    SCOPED_TRACE("bad-size");
    ModuleStandIn module(PluginPath());
    ASSERT_TRUE(module.StartNode());
    ASSERT_TRUE(module.LaunchPlugin("bad-size"));
    EXPECT_FALSE(module.Handshake());  // the 27-byte attach answer is refused
    CreateControlReq request(kNewRequest);
    ASSERT_TRUE(module.Send(request));
    auto payload = module.NextOf(kCreateControl, true, Millis(3000));
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->size(), CreateControlRsp::kSize - 1);
    ShutdownReq shutdown(kNewRequest);
    module.Send(shutdown);
    EXPECT_EQ(module.WaitPluginExit(Millis(5000)), 0);
  }
  {
    // With late=400 each answer is held back. Timing the Call with steady_clock shows at least 400
    // ms passed, and the Call still succeeds within its default window.
    SCOPED_TRACE("late");
    ModuleStandIn module(PluginPath());
    ASSERT_TRUE(module.StartNode());
    ASSERT_TRUE(module.LaunchPlugin("late=400"));
    ASSERT_TRUE(module.Handshake());
    CreateControlReq request(kNewRequest);
    CreateControlRsp response;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(module.Call(request, response));
    EXPECT_GE(std::chrono::steady_clock::now() - start, Millis(400));
    ShutdownReq shutdown(kNewRequest);
    module.Send(shutdown);
    EXPECT_EQ(module.WaitPluginExit(Millis(5000)), 0);
  }
  {
    // With exit-on set, the plugin ends with TestHook::kExitOnCommandCode instead of answering the
    // CreateControl request sent here. The Call therefore gets no reply within 1000 ms.
    SCOPED_TRACE("exit-on");
    ModuleStandIn module(PluginPath());
    ASSERT_TRUE(module.StartNode());
    ASSERT_TRUE(module.LaunchPlugin("exit-on=7003"));
    ASSERT_TRUE(module.Handshake());
    CreateControlReq request(kNewRequest);
    CreateControlRsp response;
    EXPECT_FALSE(module.Call(request, response, Millis(1000)));
    EXPECT_EQ(module.WaitPluginExit(Millis(5000)), TestHook::kExitOnCommandCode);
  }
}

}  // namespace

namespace {

// Launches the plugin, notes its process id in args[0] and ends, leaving the
// plugin without its parent.
VISTRA_PEER(plugin_parent) {
  PROCESS_INFORMATION plugin{};
  // The plugin inherits VISTRA_PLUGIN_ENGINE=builtin from this peer process.
  SetEnvironmentVariableA("VISTRA_PLUGIN_ENGINE", "builtin");
  const std::u16string path =
      testsupport::Utf16((testsupport::OutDir() / "zellplugin.exe").string());
  // Returns 1 when the plugin cannot be started. Otherwise the plugin's process id is written to
  // the file named in args[0] for the test to read.
  if (!CreateProcessFromArgvW(path.c_str(), {u"-AppId=1"}, nullptr, &plugin)) return 1;
  testsupport::WriteFile(args.at(0), std::to_string(plugin.dwProcessId));
  // Let it come up and take hold of its parent; it must still run then.
  const DWORD waited = WaitForSingleObject(plugin.hProcess, 1000);
  CloseHandle(plugin.hProcess);
  // Exit code 0 only if the plugin is still running after 1000 ms. If it ended within that second
  // the peer returns 2, and the test's WaitPeer check fails.
  return waited == WAIT_TIMEOUT ? 0 : 2;
}

TEST(PluginParentTest, PluginEndsSoonAfterItsParentProcess) {
  // The peer must exit with 0 within 10 s. The plugin's process id is then read back from the file
  // the peer wrote.
  const auto pidFile = testsupport::TempDir() / "plugin.pid";
  PROCESS_INFORMATION parent = testsupport::StartPeer("plugin_parent", {pidFile.string()});
  ASSERT_EQ(testsupport::WaitPeer(parent, 10000), 0);
  const DWORD pluginId = static_cast<DWORD>(std::stoul(testsupport::ReadFile(pidFile)));
  HANDLE plugin = OpenProcess(SYNCHRONIZE, FALSE, pluginId);
  // If the process cannot be opened, the plugin has already ended and the test passes.
  if (!plugin) return;  // ended already
  const DWORD waited = WaitForSingleObject(plugin, 5000);
  // A plugin still running after 5 s is terminated so it does not linger, and the test then fails
  // on the wait result.
  if (waited != WAIT_OBJECT_0) TerminateProcess(plugin, 1);
  CloseHandle(plugin);
  EXPECT_EQ(waited, WAIT_OBJECT_0);
}

}  // namespace
