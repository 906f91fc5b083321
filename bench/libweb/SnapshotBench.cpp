// Snapshot mode: the shared frame image read of a 1920x1080 frame beside a
// memcpy of the same bytes (into a buffer allocated each time, as the reader's
// copy is, and into one kept), and a web window entering snapshot mode: from
// the request to the plugin until the still image is painted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ModuleDirectory.h"
#include "RatioReporter.h"
#include "ShareImageReader.h"
#include "Vistra.h"
#include "WebCollection.h"
#include "WebWindow.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Four bytes per pixel: 1920 × 1080 × 4 = 8,294,400 bytes.
constexpr size_t kPixelBytes = static_cast<size_t>(kWidth) * kHeight * 4;
// The mapping is the header followed by the pixels, so the memcpy baselines copy the header and
// the pixels together.
constexpr size_t kMappingBytes = sizeof(ShareImageHeader) + kPixelBytes;

// A frame image as the plugin publishes it.
struct PublishedFrame {
  PublishedFrame() {
    // This is a page-file-backed mapping of the whole frame; its high size word is 0 because about
    // 8.3 MB fits in a DWORD. BM_ShareImageRead1080p opens the mapping by this name.
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                 static_cast<DWORD>(kMappingBytes), u"VSnap-bench");
    view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    // The header carries the frame's width, its height and a stride of kWidth * 4 = 7680 bytes per
    // row.
    const ShareImageHeader header{1, 0, 0, kWidth, kHeight, kWidth * 4, 0, 0};
    std::memcpy(view, &header, sizeof header);
    // One byte is written in every 4096-byte step past the header, so each page of the pixel area
    // has been written before any timed read; the values themselves do not matter.
    for (size_t i = sizeof header; i < kMappingBytes; i += 4096) view[i] = static_cast<BYTE>(i);
  }
  ~PublishedFrame() {
    UnmapViewOfFile(view);
    CloseHandle(mapping);
  }
  HANDLE mapping = nullptr;
  BYTE* view = nullptr;
};

void BM_ShareImageRead1080p(benchmark::State& state) {
  // Each benchmark builds its own frame, which is unmapped and closed when the function returns.
  PublishedFrame frame;
  for (auto _ : state) {
    // The reader is created and opened inside the loop, so each iteration times a full open and
    // read of the frame.
    ShareImageReader reader;
    if (!reader.Open(u"VSnap-bench")) {
      state.SkipWithError("open failed");
      break;
    }
    // Using the byte at offset kPixelBytes - 1 keeps the read of the image from being discarded.
    benchmark::DoNotOptimize(reader.ImageData()->pixels[kPixelBytes - 1]);
  }
}
BENCHMARK(BM_ShareImageRead1080p)->UseRealTime()->MinTime(1.0);

void BM_MemcpyNewBuffer1080p(benchmark::State& state) {
  PublishedFrame frame;
  for (auto _ : state) {
    // The allocation stays inside the timed loop on purpose; BM_MemcpyKeptBuffer1080p shows the
    // cost without it.
    std::unique_ptr<BYTE[]> copy(new BYTE[kMappingBytes]);
    // DoNotOptimize before the copy and ClobberMemory after it keep the compiler from dropping a
    // memcpy whose result is never read.
    benchmark::DoNotOptimize(copy.get());
    std::memcpy(copy.get(), frame.view, kMappingBytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyNewBuffer1080p)->UseRealTime()->MinTime(1.0);

void BM_MemcpyKeptBuffer1080p(benchmark::State& state) {
  PublishedFrame frame;
  // This buffer is allocated once, outside the loop, so iterations time only the copy.
  std::vector<BYTE> copy(kMappingBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(copy.data());
    std::memcpy(copy.data(), frame.view, kMappingBytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyKeptBuffer1080p)->UseRealTime()->MinTime(1.0);

// A web window on a local page with the real plugin.
struct OpenWebWindow {
  OpenWebWindow() {
    // This must run before the module starts, because the page path below is built from
    // ModuleDirectoryW().
    SetModuleDirectoryForTesting(VISTRA_OUT_DIR);
    vistra = std::make_unique<CVistra>();
    vistra->Init(1, nullptr, 0);
    vistra->Start(nullptr, nullptr);
    const std::u16string page = ModuleDirectoryW() + u"html/html/welcome.html";
    id = CWebWindow::Show(vistra->GetRemoteControlProxy(), u"bench", 0, 0, 1280, 800,
                          (u"file://" + page).c_str());
    // window stays null when the collection holds no CWebWindow for the returned id, and
    // BM_SnapshotModeEntry skips in that case.
    window = dynamic_cast<CWebWindow*>(CWebCollection::GetInstance()->GetWindow(id.c_str()));
    if (window) window->Show(true);
  }
  ~OpenWebWindow() {
    // The windows are closed before the module is stopped and uninitialized.
    CWebCollection::GetInstance()->CloseAllWindow(true);
    vistra->Stop();
    vistra->Uninit();
  }
  std::unique_ptr<CVistra> vistra;
  std::string id;
  CWebWindow* window = nullptr;
};

void BM_SnapshotModeEntry(benchmark::State& state) {
  OpenWebWindow open;
  if (!open.window) {
    state.SkipWithError("no web window");
    return;
  }
  CWebView* view = open.window->View();
  for (auto _ : state) {
    // The timed span is the request to enter snapshot mode plus the paint that UpdateWindow forces
    // right away.
    view->StartSnapshootMode();
    UpdateWindow(open.window->GetHWND());
    // Leaving snapshot mode is untimed, so each iteration starts again from live mode.
    state.PauseTiming();
    view->StopSnapshootMode();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SnapshotModeEntry)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These names carry the suffixes that MinTime and UseRealTime add. If they do not match the
  // registrations, Time returns 0 and the summary lines are skipped.
  const double read = reporter.Time("BM_ShareImageRead1080p/min_time:1.000/real_time");
  const double fresh = reporter.Time("BM_MemcpyNewBuffer1080p/min_time:1.000/real_time");
  const double kept = reporter.Time("BM_MemcpyKeptBuffer1080p/min_time:1.000/real_time");
  const double entry = reporter.Time("BM_SnapshotModeEntry/min_time:1.000/real_time");
  if (read > 0 && fresh > 0 && kept > 0) {
    // The memcpy times are in nanoseconds, so dividing by 1000 prints microseconds.
    std::printf("\nmemcpy of the frame into a new buffer (baseline) %9.1f us\n", fresh / 1000);
    std::printf("memcpy of the frame into a kept buffer           %9.1f us\n", kept / 1000);
    std::printf(
        "shared image read of the frame                   %9.1f us   ratio %.2fx (new), "
        "%.2fx (kept)\n",
        read / 1000, read / fresh, read / kept);
  }
  if (entry > 0) {
    // entry is already in milliseconds through Unit(kMillisecond), so it is printed without
    // scaling.
    std::printf("snapshot mode entry, request to painted image    %9.2f ms\n", entry);
  }
  return 0;
}
