// Load on one node: ten processes each send 10,000 data events (64 bytes of
// data) to one node, which checks that each arrives once and in order.
// Baseline in the same run: ten processes each send as many packets of the
// same size over SOCK_SEQPACKET to one process that answers each with 8
// bytes on one thread, as the node's receiver does. Both are timed from the
// moment every sender is ready. The raw baseline uses POSIX directly.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "DefaultNodeImpl.h"
#include "RatioReporter.h"
#include "ipc/IPCChannel.h"

namespace {

// 10 × 10,000 gives 100,000 events expected at the receiver in each iteration.
constexpr int kSenders = 10;
constexpr std::uint32_t kEventsPerSender = 10000;
constexpr std::uint32_t kAllEvents = kSenders * kEventsPerSender;
constexpr char kGroup[] = "GRPLOADBENCH";
const ProcNodeOptions kOptions{2, 5, 500, 100, 1000};

// 4 + 4 + 56 bytes make the 64-byte payload; sender and sequence let the receiver check the order
// for each sender.
struct LoadEvent {
  std::uint32_t sender;
  std::uint32_t sequence;
  std::uint8_t filler[56];
};

class SenderNode : public CProcNode {
 public:
  ~SenderNode() override { Stop(); }
  void OnReceiveMessage(const void*, DWORD) override {}
};

// A sender process: joins, says it is ready, waits for "go", sends.
int RunSender(DWORD index, DWORD receiver) {
  // Joins under ID 2000 plus the index. Exit codes 1, 2 and 3 mean a failed start, a missing
  // event, and no "go" within 60 seconds.
  SenderNode node;
  if (!node.Start(kGroup, 2000 + index, &kOptions)) return 1;
  // The benchmark creates both events before launching this process, and the sender only opens
  // them.
  HANDLE ready =
      OpenEventA(EVENT_MODIFY_STATE, FALSE, ("load-ready-" + std::to_string(index)).c_str());
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, "load-go");
  if (!ready || !go) return 2;
  SetEvent(ready);
  if (WaitForSingleObject(go, 60000) != WAIT_OBJECT_0) return 3;
  LoadEvent event{};
  std::memset(event.filler, 0x5A, sizeof event.filler);
  event.sender = index;
  for (std::uint32_t sequence = 0; sequence < kEventsPerSender; ++sequence) {
    event.sequence = sequence;
    node.SendBytesTo(&event, sizeof event, receiver, 0, nullptr);
  }
  node.Stop();
  return 0;
}

// One char16_t per byte, which is enough for the decimal digits passed on the command line.
std::u16string Ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class CountingNode : public CProcNode {
 public:
  ~CountingNode() override { Stop(); }
  // next holds the sequence each sender should send next. With next[3] at 5, sequence 5 from
  // sender 3 moves it to 6, while 7 or a repeated 4 counts as wrong. A message of any other size
  // goes unchecked but still counts toward total.
  void OnReceiveMessage(const void* data, DWORD size) override {
    LoadEvent event{};
    // The benchmark thread reads total and wrong under this same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    if (size == sizeof event) {
      std::memcpy(&event, data, sizeof event);
      if (event.sender < kSenders && event.sequence == next[event.sender]) {
        ++next[event.sender];
      } else {
        ++wrong;
      }
    }
    if (++total == kAllEvents) done.notify_all();
  }
  std::mutex mutex;
  std::condition_variable done;
  std::uint32_t next[kSenders] = {};
  std::uint32_t total = 0, wrong = 0;
};

void BM_TenNodesSendToOneNode(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CountingNode receiver;
    // Manual-reset, so one SetEvent releases all ten waiting senders.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "load-go");
    std::vector<HANDLE> ready;
    std::vector<PROCESS_INFORMATION> senders(kSenders);
    WCHAR self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    bool started = receiver.Start(kGroup, 1603, &kOptions) && go;
    for (int i = 0; started && i < kSenders; ++i) {
      ready.push_back(
          CreateEventA(nullptr, TRUE, FALSE, ("load-ready-" + std::to_string(i)).c_str()));
      // Runs this executable again with "--load-sender", the index and the receiver's ID, which
      // main hands to RunSender.
      started = CreateProcessFromArgvW(
          self,
          {u"--load-sender", Ascii16(std::to_string(i)), Ascii16(std::to_string(receiver.GetID()))},
          nullptr, &senders[i]);
    }
    // Zero is WAIT_OBJECT_0; a single sender that is not ready within 30 seconds fails the start.
    for (HANDLE event : ready) started = started && WaitForSingleObject(event, 30000) == 0;
    if (!started) {
      state.SkipWithError("senders did not start");
      break;
    }
    // Timing resumes just before "go", so the measured span starts with every sender ready and
    // ends when the last event is counted.
    state.ResumeTiming();
    SetEvent(go);
    std::unique_lock<std::mutex> lock(receiver.mutex);
    // The predicate also covers a notify that fires before the wait starts.
    const bool all = receiver.done.wait_for(lock, std::chrono::seconds(120),
                                            [&] { return receiver.total >= kAllEvents; });
    lock.unlock();
    state.PauseTiming();
    if (!all || receiver.wrong != 0) state.SkipWithError("events lost, repeated or out of order");
    for (auto& sender : senders) {
      WaitForSingleObject(sender.hProcess, 30000);
      CloseHandle(sender.hProcess);
    }
    for (HANDLE event : ready) CloseHandle(event);
    CloseHandle(go);
    receiver.Stop();
    state.ResumeTiming();
  }
  // Items are events, so the reported rate is events per second.
  state.SetItemsProcessed(state.iterations() * kAllEvents);
}

// The packet a 64-byte data event becomes on the wire.
size_t PacketBytes() {
  // Built the same way as a sender's event, so the baseline packet has the same size as the node's
  // packet.
  LoadEvent payload{};
  std::memset(payload.filler, 0x5A, sizeof payload.filler);
  payload.sequence = 0x01010101;
  DataTransmitionEvent event(&payload, sizeof payload);
  return PacketCodec::BuildPacket(&event, sizeof event, nullptr).size();
}

void BM_RawTenSendersToOneReceiver(benchmark::State& state) {
  const size_t packetBytes = PacketBytes();
  for (auto _ : state) {
    state.PauseTiming();
    int start[2];
    // Each child blocks reading one byte from this pipe, and the parent writes ten bytes at once
    // to start them together.
    if (pipe(start) != 0) break;
    std::vector<int> served;
    std::vector<pid_t> children;
    for (int i = 0; i < kSenders; ++i) {
      int pair[2];
      // SOCK_SEQPACKET keeps message boundaries, so one recv on the served end takes one whole
      // packet.
      socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair);
      const pid_t child = fork();
      if (child == 0) {
        close(start[1]);
        close(pair[0]);
        char go = 0;
        if (read(start[0], &go, 1) != 1) _exit(1);
        std::vector<char> packet(packetBytes, 0x5A);
        std::int64_t answer = 0;
        // Each send waits for the 8-byte answer, so a sender has one packet in flight at a time.
        for (std::uint32_t n = 0; n < kEventsPerSender; ++n) {
          if (send(pair[1], packet.data(), packet.size(), MSG_NOSIGNAL) < 0 ||
              recv(pair[1], &answer, sizeof answer, 0) != sizeof answer) {
            _exit(2);
          }
        }
        _exit(0);
      }
      close(pair[1]);
      served.push_back(pair[0]);
      children.push_back(child);
    }
    // Closed only after every fork, so each child has inherited the read end.
    close(start[0]);
    std::vector<pollfd> ready;
    for (int fd : served) ready.push_back({fd, POLLIN, 0});
    std::vector<char> buffer(16384);
    std::uint32_t received = 0;
    state.ResumeTiming();
    const std::string go(kSenders, 'g');
    if (write(start[1], go.data(), go.size()) != static_cast<ssize_t>(go.size())) break;
    while (received < kAllEvents) {
      // A 10-second lull ends the loop, and the shortfall is reported below.
      if (poll(ready.data(), ready.size(), 10000) <= 0) break;
      for (pollfd& entry : ready) {
        if (!(entry.revents & POLLIN)) continue;
        // A failed or empty recv is neither answered nor counted.
        if (recv(entry.fd, buffer.data(), buffer.size(), 0) <= 0) continue;
        const std::int64_t answer = 0;
        send(entry.fd, &answer, sizeof answer, MSG_NOSIGNAL);
        ++received;
      }
    }
    state.PauseTiming();
    if (received != kAllEvents) state.SkipWithError("raw packets lost");
    close(start[1]);
    for (int fd : served) close(fd);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAllEvents);
}

}  // namespace

// Real time, because the work runs in child processes whose CPU time the benchmark thread does not
// measure. main looks up the results by the names these options produce.
BENCHMARK(BM_RawTenSendersToOneReceiver)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_TenNodesSendToOneNode)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--load-sender") == 0) {
    return RunSender(static_cast<DWORD>(std::stoul(argv[2])),
                     static_cast<DWORD>(std::stoul(argv[3])));
  }
  // A fresh runtime directory unless the caller chose one; removed at the end.
  char chosen[512] = {};
  std::string ownDirectory;
  // Zero means the variable is unset; the directory is then named after this process's ID.
  if (GetEnvironmentVariableA("VISTRA_RUNTIME_DIR", chosen, sizeof chosen) == 0) {
    ownDirectory = "/tmp/vistra-bench-" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", ownDirectory.c_str());
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double raw = reporter.Time("BM_RawTenSendersToOneReceiver/iterations:3/real_time");
  const double nodes = reporter.Time("BM_TenNodesSendToOneNode/iterations:3/real_time");
  // Printed only when both times came back positive. With raw at 500 ms, the rate is 100,000 / 0.5
  // = 200,000 events/s, and nodes at 750 ms give a ratio of 1.50x.
  if (raw > 0 && nodes > 0) {
    std::printf("\n%u events from %d processes to one receiver:\n", kAllEvents, kSenders);
    std::printf("  raw SOCK_SEQPACKET (baseline)   %8.1f ms  %9.0f events/s\n", raw,
                kAllEvents / (raw / 1000));
    std::printf("  node network                    %8.1f ms  %9.0f events/s   ratio %.2fx\n", nodes,
                kAllEvents / (nodes / 1000), nodes / raw);
  }
  std::error_code ignored;
  // A directory the caller chose is left in place.
  if (!ownDirectory.empty()) std::filesystem::remove_all(ownDirectory, ignored);
  return 0;
}
