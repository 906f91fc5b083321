// Node network figures, each beside a baseline measured in the same run:
// - a request answered by a node in another process, against a raw
//   SOCK_SEQPACKET ping-pong of the same packet bytes between two processes;
// - node-table and user-data inserts and finds, against a memcpy of the table.
// The raw baseline uses POSIX directly.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DefaultNodeImpl.h"
#include "RatioReporter.h"
#include "common/NodeDataManager.h"
#include "common/UserDataManager.h"
#include "ipc/IPCChannel.h"

namespace {

// Measures the node layer against plain baselines and prints each pair's ratio. Run with
// --echo-peer, the program is only the peer: an EchoNode that publishes its id as user data and
// sends every payload back. Otherwise main sets a runtime directory and forks a raw echo child on
// a SOCK_SEQPACKET pair before any thread starts, then runs the benchmarks. BM_NodeRequestAnswered
// starts a second copy of this program as the echo peer and finds it through the group's user
// data. The raw child exits when its socket closes.
constexpr DWORD kRequestBytes = 64;
const ProcNodeOptions kOptions{2, 5, 500, 100, 1000};
// The requester and the echo peer both start in this group, which is how the peer's "echo-id" user
// data reaches the requester.
const char kGroup[] = "GRPBENCH";

// Answers every payload by sending it back to the node id in its first word.
class EchoNode : public CProcNode {
 public:
  // The receiver must stop before this part of the object goes.
  ~EchoNode() override { Stop(); }
  // The first word is the sender's node id, put there by BM_NodeRequestAnswered; a payload shorter
  // than a word is sent to id 0.
  void OnReceiveMessage(const void* data, DWORD size) override {
    DWORD from = 0;
    if (size >= sizeof from) std::memcpy(&from, data, sizeof from);
    SendBytesTo(data, size, from, 0, nullptr);
  }
};

class RequestNode : public CProcNode {
 public:
  // The receiver must stop before this part of the object goes.
  ~RequestNode() override { Stop(); }
  // Every answer raises the count under the lock, whatever the payload holds.
  void OnReceiveMessage(const void*, DWORD) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_answers;
    m_answered.notify_one();
  }
  // Counts are cumulative, so the n-th iteration waits until n answers have arrived in all, up to
  // 5 s; false on timeout.
  bool WaitAnswers(long count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_answered.wait_for(lock, std::chrono::seconds(5), [&] { return m_answers >= count; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_answered;
  long m_answers = 0;
};

int RunEchoPeer() {
  EchoNode node;
  if (!node.Start(kGroup, 107, &kOptions)) return 1;
  const DWORD id = node.GetID();
  // Published in the group so the requester learns where to send.
  node.SetUserData("echo-id", &id, sizeof id);
  // Never returns; the requesting benchmark ends this process with TerminateProcess.
  for (;;) Sleep(1000);
}

// The raw baseline's peer: echoes every packet on the socket.
int g_rawSocket = -1;
pid_t g_rawPeer = -1;

// If socketpair fails, both globals stay -1 and the raw benchmark's first write fails, ending it
// with an error.
void StartRawPeer() {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets) != 0) return;
  // fork copies only the calling thread, so locks held by other threads could stay held in the
  // child; hence the call at the start of main.
  g_rawPeer = fork();
  if (g_rawPeer == 0) {
    close(sockets[0]);
    char buffer[16384];
    for (;;) {
      const ssize_t got = read(sockets[1], buffer, sizeof buffer);
      // A read of 0 means the parent closed its end at the end of main, so the child exits.
      if (got <= 0) _exit(0);
      if (write(sockets[1], buffer, static_cast<size_t>(got)) != got) _exit(1);
    }
  }
  close(sockets[1]);
  g_rawSocket = sockets[0];
}

// Size of the packet the node layer builds for one kRequestBytes data event, so the raw ping-pong
// moves the same number of bytes.
size_t PacketBytes() {
  std::vector<std::uint8_t> payload(kRequestBytes, 0x5A);
  DataTransmitionEvent event(payload.data(), kRequestBytes);
  return PacketCodec::BuildPacket(&event, sizeof event, nullptr).size();
}

void BM_RawSeqpacketPingPong(benchmark::State& state) {
  std::vector<char> packet(PacketBytes(), 0x5A);
  std::vector<char> reply(16384);
  // SOCK_SEQPACKET keeps message boundaries, so one read returns the whole echoed packet and must
  // match its size exactly.
  for (auto _ : state) {
    if (write(g_rawSocket, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size()) ||
        read(g_rawSocket, reply.data(), reply.size()) != static_cast<ssize_t>(packet.size())) {
      state.SkipWithError("raw ping-pong failed");
      break;
    }
  }
  state.counters["packet_bytes"] = static_cast<double>(packet.size());
}

void BM_NodeRequestAnswered(benchmark::State& state) {
  RequestNode node;
  node.Start(kGroup, 1603, &kOptions);
  std::vector<std::u16string> args = {u"--echo-peer"};
  WCHAR self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  PROCESS_INFORMATION peer = {};
  if (!CreateProcessFromArgvW(self, args, nullptr, &peer)) {
    state.SkipWithError("cannot start the echo peer");
    return;
  }
  DWORD peerId = 0;
  // Polls the peer's published id for up to 500 × 10 ms = 5 s; if it never appears, peerId stays 0
  // and the first iteration fails.
  for (int i = 0; i < 500 && peerId == 0; ++i) {
    DWORD size = sizeof peerId;
    if (!node.GetUserData("echo-id", &peerId, &size)) peerId = 0;
    Sleep(10);
  }
  std::vector<std::uint8_t> request(kRequestBytes, 0x5A);
  const DWORD own = node.GetID();
  // The requester's own id goes in the first word so EchoNode knows where to answer.
  std::memcpy(request.data(), &own, sizeof own);
  long sent = 0;
  for (auto _ : state) {
    node.SendBytesTo(request.data(), kRequestBytes, peerId, 0, nullptr);
    // sent rises before the wait: after the third send the wait needs three answers in all.
    if (peerId == 0 || !node.WaitAnswers(++sent)) {
      state.SkipWithError("no answer");
      break;
    }
  }
  // The peer never exits by itself, so it is terminated and reaped before the node stops.
  TerminateProcess(peer.hProcess, 0);
  WaitForSingleObject(peer.hProcess, 5000);
  CloseHandle(peer.hProcess);
  node.Stop();
}

void BM_MemcpyNodeTable(benchmark::State& state) {
  std::vector<std::uint8_t> from(kNodeTableSize, 1), to(kNodeTableSize);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    // DoNotOptimize and ClobberMemory keep the copy from being removed as unused.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_NodeTableInsertFind(benchmark::State& state) {
  CNodeDataManager table;
  table.Init("GRPTBL", 1000);
  DWORD module = 1;
  for (auto _ : state) {
    DWORD id = 0x7F000000 + module;
    table.Insert(module, GetCurrentProcessId(), id, &id);
    NodeVisitors::FindById find;
    benchmark::DoNotOptimize(NodeVisitors::FindNode(table, id, &find));
    // Cycles module through 1 to 150 (150 % 150 + 1 = 1), so ids run from 0x7F000001 to 0x7F000096
    // and every insert after the first 150 reuses one.
    module = module % 150 + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_UserTableInsertFind(benchmark::State& state) {
  CUserDataManager table;
  table.Init("GRPTBL", 1000);
  const std::string value(32, 'v');
  int key = 0;
  for (auto _ : state) {
    const std::string name = "key" + std::to_string(key);
    table.Insert(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    char buffer[64];
    DWORD size = sizeof buffer;
    benchmark::DoNotOptimize(table.Find(name.c_str(), buffer, &size));
    // Keys repeat as key0 to key99, so after the first 100 iterations every insert meets a name
    // already in the table.
    key = (key + 1) % 100;
  }
  state.SetItemsProcessed(state.iterations());
}

void PrintRatio(const RatioReporter& reporter, const char* what, const std::string& measured,
                const std::string& baseline) {
  const double time = reporter.Time(measured);
  const double base = reporter.Time(baseline);
  // A benchmark that did not run or report gives no line.
  if (time <= 0 || base <= 0) return;
  std::printf("%s: %.0f ns vs %.0f ns baseline, ratio %.2f\n", what, time, base, time / base);
}

}  // namespace

// UseRealTime appends "/real_time" to the name, which is why main looks these two up with that
// suffix.
BENCHMARK(BM_RawSeqpacketPingPong)->UseRealTime();
BENCHMARK(BM_NodeRequestAnswered)->UseRealTime();
BENCHMARK(BM_MemcpyNodeTable);
BENCHMARK(BM_NodeTableInsertFind);
BENCHMARK(BM_UserTableInsertFind);

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--echo-peer") == 0) return RunEchoPeer();
  // A fresh runtime directory unless the caller chose one.
  char chosen[512] = {};
  if (GetEnvironmentVariableA("VISTRA_RUNTIME_DIR", chosen, sizeof chosen) == 0) {
    // Named by process id so that runs at the same time do not share named objects.
    const std::string directory = "/tmp/vistra-bench-" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", directory.c_str());
  }
  StartRawPeer();  // before any thread exists
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintRatio(reporter,
             "request answered by a node in another process vs raw SOCK_SEQPACKET ping-pong",
             "BM_NodeRequestAnswered/real_time", "BM_RawSeqpacketPingPong/real_time");
  PrintRatio(reporter, "node table insert+find vs memcpy of the table", "BM_NodeTableInsertFind",
             "BM_MemcpyNodeTable");
  PrintRatio(reporter, "user-data insert+find vs memcpy of the node table",
             "BM_UserTableInsertFind", "BM_MemcpyNodeTable");
  // Closing the socket makes the child's read return 0 so it exits, and waitpid then reaps it, so
  // the close has to come first.
  if (g_rawSocket >= 0) close(g_rawSocket);
  if (g_rawPeer > 0) waitpid(g_rawPeer, nullptr, 0);
  return 0;
}
