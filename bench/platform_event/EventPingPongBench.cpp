// Hand-over of a named event between two processes (ping-pong: SetEvent in
// one, the other's wait returns and answers), beside the same ping-pong done
// with raw futex wake/wait on shared memory. Prints the ratio at the end.
// The raw baseline uses POSIX directly.
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "RatioReporter.h"
#include "Win32.h"

namespace {

const std::string kPing = "bench-ping-" + std::to_string(::getpid());
const std::string kPong = "bench-pong-" + std::to_string(::getpid());

// The peer side of the event ping-pong; ends when no ping comes for 5 s.
int RunEventPeer(const char* ping, const char* pong) {
  HANDLE pingEvent = OpenEventA(SYNCHRONIZE, FALSE, ping);
  HANDLE pongEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, pong);
  if (!pingEvent || !pongEvent) return 1;
  while (WaitForSingleObject(pingEvent, 5000) == WAIT_OBJECT_0) SetEvent(pongEvent);
  return 0;
}

void BM_NamedEventPingPong(benchmark::State& state) {
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, kPing.c_str());
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, kPong.c_str());
  WCHAR self[4096] = {};
  GetModuleFileNameW(nullptr, self, 4096);
  std::vector<std::u16string> args{u"--event-peer"};
  for (const std::string* name : {&kPing, &kPong}) args.emplace_back(name->begin(), name->end());
  PROCESS_INFORMATION peer{};
  if (!ping || !pong || !CreateProcessFromArgvW(self, args, nullptr, &peer)) {
    state.SkipWithError("cannot start the peer");
    return;
  }
  for (auto _ : state) {
    SetEvent(ping);
    if (WaitForSingleObject(pong, 5000) != WAIT_OBJECT_0) {
      state.SkipWithError("peer did not answer");
      break;
    }
  }
  TerminateProcess(peer.hProcess, 0);
  WaitForSingleObject(peer.hProcess, 5000);
  CloseHandle(peer.hProcess);
  CloseHandle(ping);
  CloseHandle(pong);
}
BENCHMARK(BM_NamedEventPingPong)->UseRealTime();

long Futex(std::uint32_t* word, int op, std::uint32_t value) {
  return ::syscall(SYS_futex, word, op, value, nullptr, nullptr, 0);
}

// Two counters in shared memory: the parent bumps 'ping' and wakes it; the
// child copies it to 'pong' and wakes that.
void BM_RawFutexPingPong(benchmark::State& state) {
  void* memory = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  auto* words = static_cast<std::uint32_t*>(memory);
  std::atomic_ref<std::uint32_t> ping(words[0]), pong(words[16]);
  const pid_t child = ::fork();
  if (child == 0) {
    std::uint32_t seen = 0;
    for (;;) {
      while (ping.load() == seen) Futex(&words[0], FUTEX_WAIT, seen);
      seen = ping.load();
      pong.store(seen);
      Futex(&words[16], FUTEX_WAKE, 1);
    }
  }
  std::uint32_t sent = 0;
  for (auto _ : state) {
    ping.store(++sent);
    Futex(&words[0], FUTEX_WAKE, 1);
    for (std::uint32_t seen; (seen = pong.load()) != sent;) Futex(&words[16], FUTEX_WAIT, seen);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::munmap(memory, 4096);
}
BENCHMARK(BM_RawFutexPingPong)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--event-peer") == 0) return RunEventPeer(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double event = reporter.Time("BM_NamedEventPingPong/real_time");
  const double futex = reporter.Time("BM_RawFutexPingPong/real_time");
  if (event > 0 && futex > 0) {
    std::printf("named event round trip: %.2f us, raw futex round trip: %.2f us, ratio %.2fx\n",
                event / 1e3, futex / 1e3, event / futex);
  }
  benchmark::Shutdown();
  return 0;
}
