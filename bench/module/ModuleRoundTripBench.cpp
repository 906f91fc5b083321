// A request from the module's UI thread to the plugin and its answer through
// WaitResponse, beside a raw SOCK_SEQPACKET ping-pong of the same bytes
// between two processes in the same run; and the time from the first send to
// an attached plugin (launch plus handshake).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "ExternalPluginBridge.h"
#include "ModuleDirectory.h"
#include "PluginExternal.h"
#include "RatioReporter.h"
#include "Vistra.h"

using namespace PluginExternal;

namespace {

// The module as a host runs it, with the product folder as module directory.
struct RunningModule {
  RunningModule() {
    SetModuleDirectoryForTesting(VISTRA_OUT_DIR);
    vistra = std::make_unique<CVistra>();
    vistra->Init(1, nullptr, 0);
    vistra->Start(nullptr, nullptr);
  }
  ~RunningModule() {
    vistra->Stop();
    vistra->Uninit();
  }
  bool Ask() {
    IeCloseReq request(kNewRequest);
    IeCloseRsp response;
    IWebExpandCommunicator* communicator = vistra->GetCommunicator();
    return communicator->SendMessageW(&request) &&
           communicator->WaitResponse(&request, &response, 10000);
  }
  std::unique_ptr<CVistra> vistra;
};

void BM_ModuleRequestToPlugin(benchmark::State& state) {
  RunningModule module;
  if (!module.Ask()) {
    state.SkipWithError("plugin did not attach");
    return;
  }
  for (auto _ : state) {
    if (!module.Ask()) {
      state.SkipWithError("request not answered");
      break;
    }
  }
}
BENCHMARK(BM_ModuleRequestToPlugin)->UseRealTime()->MinTime(1.0);

// Request and answer of the same sizes as IeCloseReq / IeCloseRsp.
void BM_RawSeqpacketRoundTrip(benchmark::State& state) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair);
  const size_t requestSize = IeCloseReq().GetSize();
  const size_t responseSize = IeCloseRsp().GetSize();
  const pid_t child = fork();
  if (child == 0) {
    close(pair[0]);
    std::vector<char> buffer(64);
    while (read(pair[1], buffer.data(), buffer.size()) > 0) {
      if (write(pair[1], buffer.data(), responseSize) < 0) break;
    }
    _exit(0);
  }
  close(pair[1]);
  std::vector<char> buffer(64, 1);
  for (auto _ : state) {
    if (write(pair[0], buffer.data(), requestSize) < 0 ||
        read(pair[0], buffer.data(), buffer.size()) <= 0) {
      state.SkipWithError("peer gone");
      break;
    }
  }
  close(pair[0]);
  waitpid(child, nullptr, 0);
}
BENCHMARK(BM_RawSeqpacketRoundTrip)->UseRealTime()->MinTime(1.0);

// First send to an attached plugin: launch, startup event, attach answered.
void BM_PluginLaunchAndAttach(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      RunningModule module;
      state.ResumeTiming();
      IeCloseReq request(kNewRequest);
      const bool sent = module.vistra->GetCommunicator()->SendMessageW(&request);
      state.PauseTiming();
      if (!sent) state.SkipWithError("plugin did not attach");
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PluginLaunchAndAttach)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Keeps the real time of each run by name, for the ratio lines.
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double raw = reporter.Time("BM_RawSeqpacketRoundTrip/min_time:1.000/real_time");
  const double module = reporter.Time("BM_ModuleRequestToPlugin/min_time:1.000/real_time");
  if (raw > 0 && module > 0) {
    std::printf("\nraw SOCK_SEQPACKET round trip (baseline)      %10.2f us\n", raw / 1000);
    std::printf("module request to plugin and answer           %10.2f us   ratio %.2fx\n",
                module / 1000, module / raw);
  }
  for (const auto& [name, time] : reporter.Times()) {
    if (name.find("BM_PluginLaunchAndAttach") != std::string::npos &&
        name.find("median") != std::string::npos) {
      std::printf("first send to an attached plugin, median      %10.2f %s\n", time,
                  reporter.Unit(name).c_str());
    }
  }
  return 0;
}
