// Round trip of a 14013-byte WM_COPYDATA through SendMessageTimeoutW between
// two processes, beside a raw SOCK_SEQPACKET exchange of the same bytes (a
// 14013-byte request, an 8-byte answer) between two processes, measured in
// the same run. Bench code may use POSIX directly for the baseline.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Win32.h"

namespace {

constexpr size_t kPayload = 14013;

// These totals are kept by hand across both registrations of each benchmark; main divides seconds
// by iterations to get the mean round trip.
struct Figures {
  double seconds = 0;
  long iterations = 0;
  // Zero iterations give 0 rather than a division by zero.
  double PerIteration() const { return iterations ? seconds / iterations : 0; }
};
Figures copyData;
Figures raw;

// This is the handle of the child's message window, passed back through a pipe; it stays null
// until StartCopyDataReceiver has read it.
HWND receiver = nullptr;
// This is the parent's end of the socket pair, and it stays -1 until StartRawReceiver runs.
int rawSocket = -1;

LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    // The receiver answers with the byte count it got, and the sender fails the run unless that
    // count equals kPayload.
    return static_cast<LRESULT>(reinterpret_cast<const COPYDATASTRUCT*>(lParam)->cbData);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Child: a message window serving WM_COPYDATA until killed.
pid_t StartCopyDataReceiver() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    HWND window = CreateWindowExW(0, u"Message", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    // Replacing the window procedure after creation routes every message for this window to
    // ReceiverProc.
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReceiverProc));
    // The handle crosses the process boundary as a DWORD, and the parent turns it back with
    // ValueToHandle.
    const DWORD value = HandleToValue(window);
    if (write(pipeFds[1], &value, sizeof value) != sizeof value) _exit(1);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    _exit(0);
  }
  close(pipeFds[1]);
  DWORD value = 0;
  // A short read sets value to 0 rather than keeping partial bytes.
  if (read(pipeFds[0], &value, sizeof value) != sizeof value) value = 0;
  close(pipeFds[0]);
  receiver = ValueToHandle(value);
  return child;
}

// Child: answers every packet with 8 bytes, like the WM_COPYDATA receiver.
pid_t StartRawReceiver() {
  int pair[2];
  // SOCK_SEQPACKET keeps message boundaries, so one recv returns one whole 14013-byte request.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pair[0]);
    // The extra 64 bytes leave room for the whole packet in a single recv.
    std::vector<char> buffer(kPayload + 64);
    for (;;) {
      const ssize_t got = recv(pair[1], buffer.data(), buffer.size(), 0);
      // recv returns 0 once main closes rawSocket, which ends this child.
      if (got <= 0) _exit(0);
      // The answer is the received length as 8 bytes, matching ReceiverProc's return value.
      const std::int64_t answer = got;
      // With MSG_NOSIGNAL, a send to a closed peer returns an error instead of raising SIGPIPE.
      if (send(pair[1], &answer, sizeof answer, MSG_NOSIGNAL) != sizeof answer) _exit(0);
    }
  }
  close(pair[1]);
  rawSocket = pair[0];
  return child;
}

void BM_RawSeqpacketRoundTrip(benchmark::State& state) {
  std::vector<char> payload(kPayload, 'x');
  // The own clock spans the whole loop, so the totals can be summed across both registrations.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (send(rawSocket, payload.data(), payload.size(), MSG_NOSIGNAL) < 0) {
      state.SkipWithError("send failed");
      break;
    }
    std::int64_t answer = 0;
    if (recv(rawSocket, &answer, sizeof answer, 0) != sizeof answer) {
      state.SkipWithError("recv failed");
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
  // The totals add up over both registrations. For example, 1.0 s over 100,000 iterations plus 1.2
  // s over 110,000 gives 2.2 / 210,000 ≈ 10.48 us per round trip.
  raw.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  raw.iterations += state.iterations();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayload));
}

void BM_CopyDataRoundTrip(benchmark::State& state) {
  std::vector<char> payload(kPayload, 'x');
  // dwData is 0, cbData is the payload size and lpData points at the payload.
  COPYDATASTRUCT data{0, static_cast<DWORD>(payload.size()), payload.data()};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DWORD_PTR result = 0;
    // With a 500 ms timeout, a stalled receiver fails the run instead of blocking it.
    if (!SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                             500, &result) ||
        result != kPayload) {
      state.SkipWithError("SendMessageTimeoutW failed");
      break;
    }
  }
  copyData.seconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  copyData.iterations += state.iterations();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayload));
}

// Alternated so both see the same machine load.
BENCHMARK(BM_RawSeqpacketRoundTrip)->MinTime(1.0);
// Each benchmark is registered twice, interleaved with the other.
BENCHMARK(BM_CopyDataRoundTrip)->MinTime(1.0);
BENCHMARK(BM_RawSeqpacketRoundTrip)->MinTime(1.0);
BENCHMARK(BM_CopyDataRoundTrip)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp rewrites XXXXXX in place, so the name must be a writable array rather than a string
  // literal.
  char runtime[] = "/tmp/vistra-bench-XXXXXX";
  if (!mkdtemp(runtime)) return 1;
  // The variable is set before the receivers fork, so both children inherit it.
  setenv("VISTRA_RUNTIME_DIR", runtime, 1);
  const pid_t rawChild = StartRawReceiver();
  const pid_t copyChild = StartCopyDataReceiver();
  if (rawChild <= 0 || copyChild <= 0 || !receiver) return 1;

  benchmark::Initialize(&argc, argv);
  // The default reporter is used here; the ratio comes from the Figures totals, not from a
  // reporter.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%-44s %10.2f us\n", "raw SOCK_SEQPACKET round trip (baseline)",
              raw.PerIteration() * 1e6);
  std::printf("%-44s %10.2f us   ratio %.2fx\n", "WM_COPYDATA via SendMessageTimeoutW",
              copyData.PerIteration() * 1e6, copyData.PerIteration() / raw.PerIteration());

  // Closing the parent's end makes the raw child's recv return 0, so it exits by itself; the
  // WM_COPYDATA child never leaves its message loop and is killed.
  close(rawSocket);
  kill(copyChild, SIGKILL);
  waitpid(rawChild, nullptr, 0);
  waitpid(copyChild, nullptr, 0);
  std::error_code ignored;
  // This removes the runtime directory and anything created in it, and any error is ignored.
  std::filesystem::remove_all(runtime, ignored);
  return 0;
}
