// A full repaint of the web window skin at 1280 x 800 (layout already done:
// WM_PAINT over the whole window), beside a plain cairo fill of the same
// back buffer in the same run. Prints the ratio at the end. Headless even on
// a display: putting the image on screen is the X server's work, not ours.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>

#include "RatioReporter.h"
#include "UIlib.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

class SkinWindow : public DuiLib::CWindowWnd {
 public:
  DuiLib::CPaintManagerUI manager;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"BenchSkinWindow"; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CREATE) {
      manager.Init(m_hWnd);
      DuiLib::CDialogBuilder builder;
      manager.AttachDialog(builder.Create(u"web/UIDialog.xml", nullptr, nullptr, &manager));
      return 0;
    }
    LRESULT result = 0;
    if (manager.MessageHandler(message, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(message, wParam, lParam);
  }
};

SkinWindow* OpenWindow() {
  static SkinWindow* window = [] {
    auto* created = new SkinWindow;
    created->Create(nullptr, u"Vistra 欢迎页 — Welcome to the page", WS_POPUP | WS_VISIBLE, 0, 0, 0,
                    kWidth, kHeight);
    UpdateWindow(created->GetHWND());
    return created;
  }();
  return window;
}

void BM_WebSkinFullRepaint(benchmark::State& state) {
  SkinWindow* window = OpenWindow();
  if (!window->manager.GetRoot()) {
    state.SkipWithError("the web skin did not build");
    return;
  }
  for (auto _ : state) {
    InvalidateRect(window->GetHWND(), nullptr, FALSE);
    UpdateWindow(window->GetHWND());
  }
}
BENCHMARK(BM_WebSkinFullRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainCairoFill(benchmark::State& state) {
  SkinWindow* window = OpenWindow();
  HDC dc = GetDC(window->GetHWND());
  DCBUFFER buffer{};
  if (!GetDCBuffer(dc, &buffer)) {
    state.SkipWithError("no back buffer");
    return;
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      buffer.bits, CAIRO_FORMAT_ARGB32, buffer.width, buffer.height, buffer.stride);
  cairo_t* context = cairo_create(surface);
  for (auto _ : state) {
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_paint(context);
    cairo_surface_flush(surface);
  }
  cairo_destroy(context);
  cairo_surface_destroy(surface);
  ReleaseDC(window->GetHWND(), dc);
}
BENCHMARK(BM_PlainCairoFill)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  SetEnvironmentVariableA("DISPLAY", nullptr);  // before the first window picks the backend
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double repaint = reporter.Time("BM_WebSkinFullRepaint/real_time");
  const double fill = reporter.Time("BM_PlainCairoFill/real_time");
  if (repaint > 0 && fill > 0) {
    std::printf(
        "web skin full repaint %dx%d: %.1f us, plain cairo fill: %.1f us, ratio %.2fx (target <= "
        "5x)\n",
        kWidth, kHeight, repaint, fill, repaint / fill);
  }
  benchmark::Shutdown();
  return 0;
}
