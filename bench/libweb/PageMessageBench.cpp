// Messages between page script and host, with the real plugin's WebKit
// engine (needs a display: run under xvfb-run): a small call from the page
// to the host and its answer, timed in the page, beside the module's plain
// request to the plugin and its answer in the same run; a host post echoed
// by the page, timed in the host; and a 1 MiB call with a 1 MiB answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ModuleDirectory.h"
#include "PluginExternal.h"
#include "RatioReporter.h"
#include "Vistra.h"
#include "WebCollection.h"
#include "WebWindow.h"

using namespace PluginExternal;

namespace {

// "go <count> <bytes>": the page makes <count> calls of <bytes> each, one
// after the other, and reports "done <milliseconds>"; anything else it echoes.
constexpr const char* kPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>bench</title><script>
vistra.addEventListener('message', function (event) {
  var go = /^go (\d+) (\d+)$/.exec(event.data);
  if (!go) { vistra.postMessage(event.data); return; }
  var count = Number(go[1]), text = 'x'.repeat(Number(go[2])), done = 0;
  var started = performance.now();
  (function next() {
    if (done++ === count) { vistra.postMessage('done ' + (performance.now() - started)); return; }
    vistra.call(text).then(next, function (error) { vistra.postMessage('failed ' + error.message); });
  })();
});
</script></head><body>bench</body></html>)HTML";

void Pump(const std::function<bool()>& done, DWORD limit = 30000) {
  const DWORD start = GetTickCount();
  MSG message{};
  while (!done() && GetTickCount() - start < limit) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (!done()) WaitMessageTimeout(5);
  }
}

// The host: answers every call with its own text, keeps the page's posts.
class EchoHost : public IReceiveHandler {
 public:
  explicit EchoHost(IWebPageMessenger* messenger) : m_messenger(messenger) {}
  bool OnReceive(INMessage* message) override {
    PageMessage page;
    if (!m_messenger->ReadPageMessage(message, &page)) return false;
    if (page.callId != 0) {
      m_messenger->AnswerCall(page.viewId.c_str(), page.callId, true, page.text.data(),
                              static_cast<UINT>(page.text.size()));
    } else {
      last = std::move(page.text);
      ++posts;
    }
    return true;
  }
  std::string last;
  int posts = 0;

 private:
  IWebPageMessenger* m_messenger;
};

// The module with one web window on the bench page, made once for the run.
class Session {
 public:
  static Session& Get() {
    if (!Instance()) Instance().reset(new Session);
    return *Instance();
  }
  // Closes the window and stops the module while main still runs.
  static void End() { Instance().reset(); }
  bool Ready() const { return !m_id.empty(); }
  const std::string& Id() const { return m_id; }
  IWebPageMessenger* Messenger() { return m_vistra->GetPageMessenger(); }
  IWebExpandCommunicator* Communicator() { return m_vistra->GetCommunicator(); }
  EchoHost& Host() { return m_host; }

  // The page's mean time per call of 'count' calls of 'bytes', in seconds; < 0 on failure.
  double PageCalls(int count, int bytes) {
    const int before = m_host.posts;
    const std::string go = "go " + std::to_string(count) + " " + std::to_string(bytes);
    if (!Messenger()->PostToPage(m_id.c_str(), go.data(), static_cast<UINT>(go.size()))) return -1;
    Pump([&] { return m_host.posts > before; });
    if (m_host.posts == before || m_host.last.rfind("done ", 0) != 0) return -1;
    return std::stod(m_host.last.substr(5)) / 1000 / count;
  }

  ~Session() {
    m_vistra->CloseWebWindow(1);
    Pump([] { return false; }, 100);
    m_vistra->Stop();
    m_vistra->Uninit();
    std::error_code error;
    std::filesystem::remove_all(Folder(), error);
  }

 private:
  static std::unique_ptr<Session>& Instance() {
    static std::unique_ptr<Session> session;
    return session;
  }
  static std::filesystem::path Folder() {
    return std::filesystem::temp_directory_path() /
           ("vistra-page-bench-" + std::to_string(GetCurrentProcessId()));
  }
  // The module as a host runs it; its plugin keeps its data in our folder.
  static std::unique_ptr<CVistra> StartModule() {
    const auto folder = Folder();
    std::filesystem::create_directories(folder);
    SetEnvironmentVariableA("XDG_DATA_HOME", (folder / "data").c_str());
    SetEnvironmentVariableA("XDG_CACHE_HOME", (folder / "cache").c_str());
    SetEnvironmentVariableA("VISTRA_PLUGIN_ENGINE", "webkit");
    SetModuleDirectoryForTesting(VISTRA_OUT_DIR);
    auto vistra = std::make_unique<CVistra>();
    vistra->Init(1, nullptr, 0);
    vistra->Start(nullptr, nullptr);
    return vistra;
  }

  Session() : m_vistra(StartModule()), m_host(m_vistra->GetPageMessenger()) {
    const auto page = Folder() / "bench.html";
    if (FILE* file = std::fopen(page.c_str(), "w")) {
      std::fputs(kPage, file);
      std::fclose(file);
    }
    const std::u16string url = u"file://" + std::u16string(page.u16string());
    const std::string id =
        CWebWindow::Show(m_vistra->GetRemoteControlProxy(), u"bench", 0, 0, 640, 480, url.c_str());
    auto* window = dynamic_cast<CWebWindow*>(CWebCollection::GetInstance()->GetWindow(id.c_str()));
    if (!window) return;
    window->Show(true);
    CWebCollection::GetInstance()->SetKrnHandler(id.c_str(), &m_host);
    Pump([&] {
      WCHAR title[64] = {};
      GetWindowTextW(window->GetHWND(), title, 64);
      return std::u16string(title) == u"bench";
    });
    m_id = id;
    // The page's first calls warm up its code paths.
    if (PageCalls(20, 16) < 0) m_id.clear();
  }

  std::unique_ptr<CVistra> m_vistra;
  EchoHost m_host;
  std::string m_id;
};

void BM_ModuleRequestToPlugin(benchmark::State& state) {
  Session& session = Session::Get();
  if (!session.Ready()) return state.SkipWithError("no page");
  for (auto _ : state) {
    GetControlHWNDReq request(kNewRequest);
    request.SetControlId(session.Id());
    GetControlHWNDRsp response;
    if (!session.Communicator()->SendMessageW(&request) ||
        !session.Communicator()->WaitResponse(&request, &response, 5000)) {
      return state.SkipWithError("request not answered");
    }
  }
}
BENCHMARK(BM_ModuleRequestToPlugin)->UseRealTime()->MinTime(1.0);

// Each iteration is a batch of calls; its time is their mean, as the page timed it.
void PageCallBench(benchmark::State& state, int batch, int bytes) {
  Session& session = Session::Get();
  if (!session.Ready()) return state.SkipWithError("no page");
  for (auto _ : state) {
    const double seconds = session.PageCalls(batch, bytes);
    if (seconds < 0) return state.SkipWithError("the page's calls failed");
    state.SetIterationTime(seconds);
  }
}

void BM_PageCallRoundTrip(benchmark::State& state) { PageCallBench(state, 100, 16); }
// The page's clock counts whole milliseconds: batches of 100 calls, a fixed number.
BENCHMARK(BM_PageCallRoundTrip)->UseManualTime()->Iterations(40);

void BM_PageCallRoundTrip1MiB(benchmark::State& state) {
  PageCallBench(state, 4, static_cast<int>(kMaxPageTextBytes));
}
BENCHMARK(BM_PageCallRoundTrip1MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HostPostEchoedByPage(benchmark::State& state) {
  Session& session = Session::Get();
  if (!session.Ready()) return state.SkipWithError("no page");
  EchoHost& host = session.Host();
  const std::string text = "0123456789abcdef";
  for (auto _ : state) {
    const int before = host.posts;
    if (!session.Messenger()->PostToPage(session.Id().c_str(), text.data(),
                                         static_cast<UINT>(text.size()))) {
      return state.SkipWithError("post refused");
    }
    Pump([&] { return host.posts > before; }, 5000);
    if (host.posts == before) return state.SkipWithError("no echo");
  }
}
BENCHMARK(BM_HostPostEchoedByPage)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double request = reporter.Time("BM_ModuleRequestToPlugin/min_time:1.000/real_time");
  const double call = reporter.Time("BM_PageCallRoundTrip/iterations:40/manual_time");
  const double echo = reporter.Time("BM_HostPostEchoedByPage/min_time:1.000/real_time");
  const double large = reporter.Time("BM_PageCallRoundTrip1MiB/iterations:5/manual_time");
  if (request > 0 && call > 0) {
    std::printf("\nmodule request to the plugin and its answer (baseline) %9.1f us\n",
                request / 1000);
    std::printf("page call to the host and its answer, timed in the page %9.1f us   ratio %.2fx\n",
                call / 1000, call / request);
  }
  if (request > 0 && echo > 0) {
    std::printf("host post echoed by the page, timed in the host        %9.1f us   ratio %.2fx\n",
                echo / 1000, echo / request);
  }
  if (large > 0) {
    std::printf("1 MiB page call and 1 MiB answer                        %9.2f ms\n", large);
  }
  Session::End();
  return 0;
}
