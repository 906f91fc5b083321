// Deciphering a 1 MiB .cfg image beside a memcpy of the same bytes, run in
// the same process; prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "EncryptedFile.h"
#include "RatioReporter.h"

namespace {

// 1 << 20 is 1,048,576 bytes, the 1 MiB of random content that gets encoded into the image.
constexpr std::size_t kContentSize = 1 << 20;

const ByteBuffer& Image() {
  // The static local builds the image once, on first use, so both benchmarks read the same bytes
  // and encoding never falls inside a timed loop.
  static const ByteBuffer image = [] {
    ByteBuffer content(kContentSize);
    // The fixed seed 1 makes the content, and so the image, the same on every run.
    std::mt19937 random(1);
    for (auto& byte : content) byte = static_cast<unsigned char>(random());
    const unsigned char filler[EncryptedFile::kMaxPrefix] = {};
    ByteBuffer out;
    EncryptedFile::EncodeBuffer(content.data(), content.size(), filler, 11, out);
    return out;
  }();
  return image;
}

void BM_Memcpy(benchmark::State& state) {
  const ByteBuffer& image = Image();
  // The copy buffer is sized before the loop, so each iteration times only the memcpy.
  ByteBuffer copy(image.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), image.data(), image.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  // Both benchmarks count the encoded image size, so their byte throughputs compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_Memcpy);

void BM_DecodeBuffer(benchmark::State& state) {
  const ByteBuffer& image = Image();
  ByteBuffer content;
  for (auto _ : state) {
    // The content buffer is reused across iterations. A failed decode marks the run as errored, so
    // RatioReporter drops it.
    if (!EncryptedFile::DecodeBuffer(image.data(), image.size(), content))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(content.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_DecodeBuffer);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Time returns 0 for a run that was filtered out or errored, and that skips the ratio line.
  // Times are in nanoseconds, the default unit, so 2,500,000 ns prints as 2.500 ms.
  const double baseline = reporter.Time("BM_Memcpy");
  const double decode = reporter.Time("BM_DecodeBuffer");
  if (baseline > 0 && decode > 0)
    std::printf("decode 1 MiB .cfg: %.3f ms, memcpy baseline: %.3f ms, ratio %.1fx\n", decode / 1e6,
                baseline / 1e6, decode / baseline);
  benchmark::Shutdown();
  return 0;
}
