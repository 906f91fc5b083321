// The module with the real plugin process: launch on first use, handshake,
// requests and answers, events, a lost plugin, shutdown, kernel modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ExternalPluginBridge.h"
#include "KrnSample.h"
#include "ModuleDirectory.h"
#include "ModuleSettings.h"
#include "PluginExternal.h"
#include "RemoteUI.h"
#include "TestSupport.h"
#include "Tracer.h"
#include "Vistra.h"
#include "WebModule.h"
#include "WebWrapper.h"

using namespace PluginExternal;

namespace {

// Records what the module forwards to a web view.
class RecordingHandler : public IWebviewEventHandler {
 public:
  void OnNewWindow(char* buffer, UINT*) override {
    ++newWindows;
    std::snprintf(buffer, 32, "popup-7");
  }
  void OnStateChange() override { ++states; }
  void OnNavigateComplete() override { ++navigated; }
  void OnNavigateError() override { ++errors; }
  void OnDocumentComplete() override { ++documents; }
  bool OnClosing() override { return true; }
  void OnRefresh() override { ++refreshes; }
  void OnCursorChanged(HCURSOR) override { ++cursors; }
  void OnTooltip(const char* text) override { tooltip = text; }
  void OnContextMenu(UINT) override { ++menus; }
  void OnPluginShutdown() override { ++pluginShutdowns; }

  int newWindows = 0, states = 0, navigated = 0, errors = 0, documents = 0, refreshes = 0,
      cursors = 0, menus = 0, pluginShutdowns = 0;
  std::string tooltip;
};

// A remote control that only carries an id (the view's events are keyed by it).
class FixedIdControl : public IRemoteControlUI {
 public:
  explicit FixedIdControl(std::string id) : id_(std::move(id)) {}
  std::string GetRemoteId() override { return id_; }
  bool RecreateRemote() override { return false; }
  void DestoryRemote() override {}
  bool CloseCheck() override { return true; }
  void StartSnapshootMode() override {}
  void StopSnapshootMode() override {}
  void DisplayChange(bool) override {}
  void ShowDevTools(UINT) override {}
  HWND GetWindow() override { return nullptr; }

 private:
  std::string id_;
};

class PluginBridgeTest : public testing::Test {
 protected:
  void SetUp() override { StartModule(testsupport::OutDir()); }
  void TearDown() override {
    StopModule();
    SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", nullptr);
  }

  void StartModule(const std::filesystem::path& moduleDirectory,
                   IReceiveHandler* receiveHandler = nullptr) {
    SetModuleDirectoryForTesting(moduleDirectory.string());
    vistra_ = std::make_unique<CVistra>();
    ASSERT_TRUE(vistra_->Init(1, nullptr, 0));
    ASSERT_TRUE(vistra_->Start(receiveHandler, nullptr));
    communicator_ = vistra_->GetCommunicator();
  }
  void StopModule() {
    if (!vistra_) return;
    vistra_->Stop();
    vistra_->Uninit();
    vistra_.reset();
    SetModuleDirectoryForTesting("");
  }

  ExternalPluginBridge* Bridge() { return ExternalPluginBridge::GetInstance(); }

  // Runs the module's message window until 'done' holds or the time is up.
  template <typename Done>
  bool PumpUntil(Done done, DWORD milliseconds = 3000) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > milliseconds) return false;
      MSG msg;
      if (PeekMessageW(&msg, vistra_->GetMessageWindow(), 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
      } else {
        WaitMessageTimeout(10);
      }
    }
    return true;
  }

  // Sends a request to the plugin and waits for its answer.
  template <typename Response>
  bool Ask(INMessage& request, Response& response, UINT timeout) {
    return communicator_->SendMessageW(&request) &&
           communicator_->WaitResponse(&request, &response, timeout);
  }

  // Plugin processes this test process started that still run.
  static std::set<DWORD> LivePluginChildren() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::set<DWORD> plugins;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
      if (entry.th32ParentProcessID == GetCurrentProcessId() &&
          std::u16string(entry.szExeFile) == u"zellplugin") {
        plugins.insert(entry.th32ProcessID);
      }
    }
    CloseHandle(snapshot);
    return plugins;
  }

  // No plugin launched since 'before' still runs.
  static bool NoNewPluginRuns(const std::set<DWORD>& before) {
    const std::set<DWORD> now = LivePluginChildren();
    return std::includes(before.begin(), before.end(), now.begin(), now.end());
  }

  static bool ProcessEnds(DWORD processId, DWORD milliseconds) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process) return true;
    const bool ended = WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
  }

  std::unique_ptr<CVistra> vistra_;
  IWebExpandCommunicator* communicator_ = nullptr;
};

TEST_F(PluginBridgeTest, FirstSendLaunchesThePluginAndRequestsAreAnswered) {
  ASSERT_EQ(Bridge()->GetPluginProcessId(), 0u);
  IeCloseReq ask(kNewRequest);
  ASSERT_TRUE(communicator_->SendMessageW(&ask));
  // The send returned after the handshake: the plugin is attached.
  EXPECT_NE(Bridge()->GetPluginProcessId(), 0u);
  EXPECT_NE(Bridge()->GetPluginNodeId(), 0u);
  EXPECT_EQ(WaitForSingleObject(Bridge()->GetAliveEvent(), 0), WAIT_OBJECT_0);
  IeCloseRsp closeAnswer;
  ASSERT_TRUE(communicator_->WaitResponse(&ask, &closeAnswer, 10000));
  EXPECT_TRUE(closeAnswer.GetCloseFlag());

  // A page in a browser control: its title, and its status events reach the view.
  CreateControlReq create(kNewRequest);
  CreateControlRsp created;
  ASSERT_TRUE(Ask(create, created, 10000));
  const std::string id = created.GetControlId();
  ASSERT_FALSE(id.empty());
  WebWrapper view;
  RecordingHandler handler;
  FixedIdControl control(id);
  view.Initial(&control);
  view.SetEventHandler(&handler);

  const auto page = testsupport::TempDir() / "page.html";
  testsupport::WriteFile(page,
                         "<html><head><title>Fish &amp; Chips</title></head>"
                         "<body>menu</body></html>");
  IeNavigateReq navigate(kNewRequest);
  navigate.SetControlId(id);
  navigate.SetUrl(testsupport::Utf16("file://" + page.string()));
  MessageRsp navigated;
  ASSERT_TRUE(Ask(navigate, navigated, 5000));
  EXPECT_EQ(navigated.GetResult(), 0);
  EXPECT_TRUE(PumpUntil([&] { return handler.navigated > 0 && handler.documents > 0; }));

  IeGetTitleReq title(kNewRequest);
  title.SetControlId(id);
  IeGetTitleRsp titled;
  ASSERT_TRUE(Ask(title, titled, 2000));
  EXPECT_EQ(titled.GetTitle(), u"Fish & Chips");

  // A page that is not there is an error event.
  navigate = IeNavigateReq(kNewRequest);
  navigate.SetControlId(id);
  navigate.SetUrl(u"file:///nowhere/at/all.html");
  Ask(navigate, navigated, 5000);
  EXPECT_TRUE(PumpUntil([&] { return handler.errors > 0; }));
}

TEST_F(PluginBridgeTest, EveryPluginEventReachesItsView) {
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", "emit-on-create");
  CreateControlReq create(kNewRequest);
  CreateControlRsp created;
  ASSERT_TRUE(Ask(create, created, 10000));
  WebWrapper view;
  RecordingHandler handler;
  FixedIdControl control(created.GetControlId());
  view.Initial(&control);
  view.SetEventHandler(&handler);
  EXPECT_TRUE(PumpUntil([&] {
    return handler.newWindows && handler.refreshes && handler.cursors && handler.menus &&
           !handler.tooltip.empty();
  }));
  // The tooltip filled its whole field without a terminator: read up to the field's end.
  EXPECT_LE(handler.tooltip.size(), 2049u);
}

TEST_F(PluginBridgeTest, EventsForUnknownControlsAreLoggedAndDropped) {
  Tracer::Initialize(kTraceWarning, false);
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", "emit-all");
  IeCloseReq ask(kNewRequest);
  IeCloseRsp answer;
  ASSERT_TRUE(Ask(ask, answer, 10000));
  const auto logged = [](const char* text) {
    return testsupport::ReadFile(Tracer::ImportantLogPath()).find(text) != std::string::npos;
  };
  EXPECT_TRUE(PumpUntil([&] {
    return logged("[!WU-WW-OCC!] instance not found. id[ctl-hook]") &&
           logged("[!WU-WW-OT!] instance not found. id[ctl-hook]") &&
           logged("[!WU-WW-OCM!] instance not found. id[ctl-hook]");
  }));
  Tracer::Initialize(0, false);
}

TEST_F(PluginBridgeTest, AnswersOfTheWrongSizeNeverCompleteTheHandshake) {
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", "bad-size");
  const std::set<DWORD> before = LivePluginChildren();
  IeCloseReq ask(kNewRequest);
  EXPECT_FALSE(communicator_->SendMessageW(&ask));
  EXPECT_NE(WaitForSingleObject(Bridge()->GetAliveEvent(), 0), WAIT_OBJECT_0);
  EXPECT_TRUE(PumpUntil([&] { return NoNewPluginRuns(before); }));
}

TEST_F(PluginBridgeTest, ASendFromAnotherThreadWaitsForTheHandshake) {
  std::atomic<int> result{-1};
  std::thread sender([&] {
    ShutdownEvent harmless(kNewRequest);  // nothing answers an event
    result = communicator_->SendMessageW(&harmless) ? 1 : 0;
  });
  // The launch and the handshake run here, on the UI thread.
  EXPECT_TRUE(PumpUntil([&] { return result != -1; }, 6000));
  sender.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(WaitForSingleObject(Bridge()->GetAliveEvent(), 0), WAIT_OBJECT_0);
}

TEST_F(PluginBridgeTest, ASilentPluginIsAbandonedAndTheNextSendLaunchesAFreshOne) {
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", "silent");
  const std::set<DWORD> before = LivePluginChildren();
  const DWORD start = GetTickCount();
  IeCloseReq ask(kNewRequest);
  EXPECT_FALSE(communicator_->SendMessageW(&ask));
  EXPECT_GE(GetTickCount() - start, ExternalPluginBridge::kStartupWaitLimit);
  // The plugin that never answered its attach request was ended and forgotten.
  EXPECT_EQ(Bridge()->GetPluginProcessId(), 0u);
  EXPECT_TRUE(PumpUntil([&] { return NoNewPluginRuns(before); }));

  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", nullptr);
  IeCloseReq again(kNewRequest);
  IeCloseRsp answer;
  EXPECT_TRUE(Ask(again, answer, 10000));
}

TEST_F(PluginBridgeTest, AnAnswerThatNeverComesEndsTheWaitAfterItsLimit) {
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", "exit-on=7009");
  CreateControlReq create(kNewRequest);
  CreateControlRsp created;
  ASSERT_TRUE(Ask(create, created, 10000));
  IeGetTitleReq title(kNewRequest);
  title.SetControlId(created.GetControlId());
  IeGetTitleRsp titled;
  const DWORD start = GetTickCount();
  EXPECT_FALSE(Ask(title, titled, 300));
  EXPECT_GE(GetTickCount() - start, 300u);
}

TEST_F(PluginBridgeTest, ALostPluginIsNoticedAndTheNextSendLaunchesANewOne) {
  IeCloseReq ask(kNewRequest);
  IeCloseRsp answer;
  ASSERT_TRUE(Ask(ask, answer, 10000));
  const DWORD first = Bridge()->GetPluginProcessId();
  WebWrapper view;
  RecordingHandler handler;
  FixedIdControl control("any-view");
  view.Initial(&control);
  view.SetEventHandler(&handler);

  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, first);
  ASSERT_NE(process, nullptr);
  TerminateProcess(process, 9);
  CloseHandle(process);
  // The service check runs every second.
  EXPECT_TRUE(PumpUntil([&] { return handler.pluginShutdowns > 0; }, 5000));
  EXPECT_EQ(Bridge()->GetPluginProcessId(), 0u);
  EXPECT_NE(WaitForSingleObject(Bridge()->GetAliveEvent(), 0), WAIT_OBJECT_0);

  IeCloseReq again(kNewRequest);
  ASSERT_TRUE(Ask(again, answer, 10000));
  EXPECT_NE(Bridge()->GetPluginProcessId(), first);
}

// A plugin killed while a request waits for its answer: once the service
// check finds it gone, the wait ends at once (not at its 10 s limit), the
// important log says so, and the next request launches a new plugin.
TEST_F(PluginBridgeTest, AWaitForAKilledPluginEndsOnceTheBridgeFindsItGone) {
  Tracer::Initialize(kTraceWarning, false);
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", "late=1000");
  IeCloseReq ask(kNewRequest);
  IeCloseRsp answer;
  ASSERT_TRUE(Ask(ask, answer, 10000));
  const DWORD first = Bridge()->GetPluginProcessId();
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", nullptr);

  IeCloseReq inFlight(kNewRequest);
  ASSERT_TRUE(communicator_->SendMessageW(&inFlight));
  std::atomic<DWORD> killedAt{0};
  std::thread killer([&] {
    Sleep(200);  // the plugin holds the answer back for a second
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, first);
    killedAt = GetTickCount();
    TerminateProcess(process, 9);
    CloseHandle(process);
  });
  const bool answered = communicator_->WaitResponse(&inFlight, &answer, 10000);
  const DWORD endedAt = GetTickCount();
  killer.join();
  EXPECT_FALSE(answered);
  // The service check runs every second; the wait ends when it finds the death.
  EXPECT_LT(endedAt - killedAt.load(), 2500u);
  const std::string log = testsupport::ReadFile(Tracer::ImportantLogPath());
  EXPECT_NE(log.find("EPB plugin gone: process " + std::to_string(first) + ","), std::string::npos)
      << log;
  EXPECT_EQ(Bridge()->GetPluginProcessId(), 0u);

  IeCloseReq again(kNewRequest);
  ASSERT_TRUE(Ask(again, answer, 10000));
  EXPECT_NE(Bridge()->GetPluginProcessId(), first);
  Tracer::Initialize(0, false);
}

TEST_F(PluginBridgeTest, StopAsksThePluginToEnd) {
  IeCloseReq ask(kNewRequest);
  IeCloseRsp answer;
  ASSERT_TRUE(Ask(ask, answer, 10000));
  const DWORD processId = Bridge()->GetPluginProcessId();
  StopModule();
  EXPECT_TRUE(ProcessEnds(processId, 5000));
}

// Counts the title answers the module hands to the host (UI thread), and
// lets senders wait until few of theirs are still unanswered.
class TitleAnswers : public IReceiveHandler {
 public:
  bool OnReceive(INMessage* message) override {
    if (!message->IsResponse() || message->GetCommand() != kIeGetTitle) return false;
    std::lock_guard<std::mutex> lock(mutex);
    ++bySequence[message->GetSequence()];
    answered.notify_all();
    return true;
  }
  // Any thread: until fewer than 'most' of the 'sent' requests are unanswered.
  bool WaitForRoom(const std::atomic<size_t>& sent, size_t most) {
    std::unique_lock<std::mutex> lock(mutex);
    return answered.wait_for(lock, std::chrono::seconds(10),
                             [&] { return sent.load() < bySequence.size() + most; });
  }
  std::mutex mutex;
  std::condition_variable answered;
  std::map<UINT, int> bySequence;
};

// Several threads of the module send requests to the plugin at once for a
// while, and the UI thread keeps serving them and asks its own: every request
// is answered once, and each of the UI thread's waits ends within its limit.
TEST_F(PluginBridgeTest, RequestsFromSeveralThreadsAtOnceAreAllAnswered) {
  constexpr int kThreads = 4;
  constexpr size_t kMostUnanswered = 32;  // callers wait for answers, as real ones do
  constexpr DWORD kLoadMilliseconds = 3000;
  constexpr UINT kUiWaitLimit = 2000;
  StopModule();
  TitleAnswers answers;
  StartModule(testsupport::OutDir(), &answers);
  CreateControlReq create(kNewRequest);
  CreateControlRsp created;
  ASSERT_TRUE(Ask(create, created, 10000));
  const std::string control = created.GetControlId();

  std::atomic<bool> stop{false};
  std::atomic<int> finished{0};
  std::atomic<int> failedSends{0};
  std::atomic<size_t> sentTotal{0};
  std::vector<std::vector<UINT>> sent(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!stop && answers.WaitForRoom(sentTotal, kMostUnanswered)) {
        IeGetTitleReq request(kNewRequest);
        request.SetControlId(control);
        if (communicator_->SendMessageW(&request)) {
          sent[t].push_back(request.GetSequence());
          ++sentTotal;
        } else {
          ++failedSends;
        }
      }
      ++finished;
    });
  }
  const auto drain = [&](int most) {
    MSG msg;
    for (int i = 0; i < most && PeekMessageW(&msg, vistra_->GetMessageWindow(), 0, 0, PM_REMOVE);
         ++i) {
      DispatchMessageW(&msg);
    }
  };
  // The UI thread asks on its own meanwhile, and serves the threads' sends
  // and answers inside its waits and between them.
  DWORD longestUiWait = 0;
  int uiAsked = 0, uiAnswered = 0;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kLoadMilliseconds) {
    IeGetTitleReq own(kNewRequest);
    own.SetControlId(control);
    IeGetTitleRsp title;
    const DWORD asked = GetTickCount();
    ++uiAsked;
    uiAnswered += Ask(own, title, kUiWaitLimit) ? 1 : 0;
    longestUiWait = std::max(longestUiWait, GetTickCount() - asked);
    drain(50);
  }
  stop = true;
  size_t sentCount = 0;
  EXPECT_TRUE(PumpUntil(
      [&] {
        if (finished != kThreads) return false;
        sentCount = 0;
        for (const auto& sequences : sent) sentCount += sequences.size();
        std::lock_guard<std::mutex> lock(answers.mutex);
        return answers.bySequence.size() >= sentCount;
      },
      20000));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failedSends.load(), 0);
  EXPECT_EQ(uiAnswered, uiAsked);
  EXPECT_LT(longestUiWait, kUiWaitLimit);
  for (const auto& sequences : sent) {
    for (UINT sequence : sequences) EXPECT_EQ(answers.bySequence[sequence], 1) << sequence;
  }
  std::printf(
      "%zu requests from %d threads and %d from the UI thread answered in %u ms; "
      "longest UI wait %u ms\n",
      sentCount, kThreads, uiAsked, static_cast<unsigned>(kLoadMilliseconds),
      static_cast<unsigned>(longestUiWait));

  // The plugin, sanitized like the module, ends cleanly: no leak report.
  HANDLE plugin =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, Bridge()->GetPluginProcessId());
  ASSERT_NE(plugin, nullptr);
  StopModule();
  ASSERT_EQ(WaitForSingleObject(plugin, 10000), WAIT_OBJECT_0);
  DWORD exitCode = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeProcess(plugin, &exitCode));
  EXPECT_EQ(exitCode, 0u);
  CloseHandle(plugin);
}

// A node of another process family member that speaks to the module.
class PeerNode : public CProcNode {
 public:
  // The receiver must stop before this part of the object goes.
  ~PeerNode() override { Stop(); }
  void OnReceiveMessage(const void*, DWORD) override {}
};

TEST_F(PluginBridgeTest, UnhandledMessagesGoToKernelModules) {
  StopModule();
  // A module folder whose browser.xml lists the sample kernel module.
  const auto folder = testsupport::TempDir() / "module";
  std::filesystem::create_directories(folder / "config");
  testsupport::WriteFile(folder / "config" / "browser.xml",
                         "<Root><KrnModule><KrnList name=\"" +
                             (testsupport::OutDir() / "libkrnsample.so").string() +
                             "\"/></KrnModule></Root>");
  ModuleSettings::SetPlainTextConfig(true);
  StartModule(folder);
  ModuleSettings::ClearPlainTextConfig();
  HMODULE sample = LoadLibraryA((testsupport::OutDir() / "libkrnsample.so").c_str());
  auto count = ProcAs<UINT (*)()>(GetProcAddress(sample, "KrnSampleReceivedCount"));
  auto value = ProcAs<UINT (*)()>(GetProcAddress(sample, "KrnSampleLastValue"));
  ASSERT_TRUE(count && value);

  PeerNode peer;
  const ProcNodeOptions options{2, 5, 500, 100, 1000};
  ASSERT_TRUE(peer.Start(CWebModule::GroupName().c_str(), 4242, &options));
  const DWORD moduleNode = CWebModule::PeekInstance()->GetID();
  SampleWire wire{};
  wire.frame.command = kSampleCommand;
  wire.frame.sequence = 1;
  wire.value = 31;
  const UINT before = count();
  ASSERT_TRUE(peer.SendBytesTo(&wire, sizeof wire, moduleNode, 0, nullptr));
  EXPECT_TRUE(PumpUntil([&] { return count() > before; }));
  EXPECT_EQ(value(), 31u);
  peer.Stop();
  FreeLibrary(sample);
}

}  // namespace
