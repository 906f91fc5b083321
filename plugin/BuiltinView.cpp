/*
 * Shows a local page in a platform popup window that is parented into a host window when it can
 * be. Create builds the view and its window; Place moves, sizes and shows it; Navigate loads a
 * page synchronously through MiniEngine and reports its events later from the main loop. Painting
 * and snapshots both render the current page with PageRenderer. The window finds its view through
 * GWLP_USERDATA, and a shared flag, cleared by the destructor, lets posted tasks tell whether the
 * view still exists.
 */
#include "BuiltinView.h"

#include <algorithm>
#include <cstring>

#include "MainLoop.h"
#include "Tracer.h"

namespace {

constexpr const WCHAR* kWindowClass = u"VistraPluginBrowser";

// Registers the class once per process: the static keeps the first call's result, so later calls
// return it without registering again and ignore their own procedure.
bool RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = kWindowClass;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    return RegisterClassExW(&windowClass) != 0;
  }();
  return registered;
}

}  // namespace

// Every view starts on about:blank, so Title and Render have a page before any Navigate.
BuiltinView::BuiltinView(std::string id, IBrowserViewObserver& observer)
    : m_id(std::move(id)), m_observer(observer), m_page(MiniEngine::Load(u"about:blank")) {}

std::unique_ptr<BuiltinView> BuiltinView::Create(const std::string& id, HWND host,
                                                 IBrowserViewObserver& observer) {
  // Plain new, because make_unique cannot reach the private constructor; a view whose window
  // cannot be made is destroyed here.
  std::unique_ptr<BuiltinView> view(new BuiltinView(id, observer));
  if (!view->CreateWindowOver(host)) return nullptr;
  return view;
}

// Marks the view dead before anything else, so tasks already posted by Navigate or RunScript
// return without touching it.
BuiltinView::~BuiltinView() {
  *m_alive = false;
  // Clearing the user data first means messages sent while DestroyWindow runs reach WindowProc
  // with no view and get default handling.
  if (m_window) {
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
  }
}

bool BuiltinView::CreateWindowOver(HWND host) {
  if (!RegisterWindowClass(WindowProc)) {
    LOG_ERROR("[!PL-BV-CW!] RegisterClassEx failed,code = %u", GetLastError());
    return false;
  }
  m_window = CreateWindowExW(WS_EX_NOACTIVATE, kWindowClass, u"", WS_POPUP, 0, 0,
                             PageRenderer::kDefaultWidth, PageRenderer::kDefaultHeight, nullptr,
                             nullptr, nullptr, nullptr);
  if (!m_window) {
    LOG_ERROR("[!PL-BV-CW!] CreateWindowEx failed,code = %u", GetLastError());
    return false;
  }
  // Stored before parenting, so a WM_PAINT that arrives as soon as the window is shown already
  // finds its view.
  SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (!host) return true;
  // The window has no parent yet, so SetParent returns null even when it succeeds; a zero last
  // error tells that case from a failure.
  if (SetParent(m_window, host) || GetLastError() == 0) {
    m_embedded = true;
    return true;
  }
  const DWORD error = GetLastError();
  // Only a host that does not exist fails creation, making Create return null; any other refusal
  // keeps the view with m_embedded false, so Place keeps its window hidden.
  if (error == ERROR_INVALID_WINDOW_HANDLE) {
    LOG_ERROR("[!PL-BV-CW!] host window 0x%x does not exist", HandleToValue(host));
    return false;
  }
  // A host without a native window (headless, or another display): the page
  // lives on, unseen.
  LOG_WARN("[!PL-BV-CW!] host window 0x%x cannot take our window,code = %u", HandleToValue(host),
           error);
  return true;
}

void BuiltinView::Place(const ControlPlacement& placement) {
  // Compared before m_placement is overwritten; a move alone does not repaint.
  const bool resized =
      placement.width != m_placement.width || placement.height != m_placement.height;
  // Stored even without a window, since Render and Paint take their size from it.
  m_placement = placement;
  if (!m_window) return;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // A window that is not inside its host would float on the screen on its own.
  flags |= placement.Visible() && m_embedded ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
  // A zero or negative size leaves the window at its current size while x and y still move it.
  if (placement.width <= 0 || placement.height <= 0) flags |= SWP_NOSIZE;
  SetWindowPos(m_window, nullptr, placement.x, placement.y, placement.width, placement.height,
               flags);
  if (resized) InvalidateRect(m_window, nullptr, FALSE);
}

void BuiltinView::Navigate(const std::u16string& url) {
  m_page = MiniEngine::Load(url);
  if (m_window) InvalidateRect(m_window, nullptr, FALSE);
  // Reported from the loop, as a real engine would, after the caller has answered.
  const bool loaded = m_page.loaded;
  // The observer may destroy the view from inside any of these callbacks, so the flag is read
  // again before each further event; a loaded page gives started, committed, finished, a failed
  // one started, failed.
  MainLoop::Post([alive = m_alive, this, loaded] {
    if (!*alive) return;
    m_observer.OnPageEvent(m_id, PageEvent::kStarted);
    if (!*alive) return;
    if (!loaded) return m_observer.OnPageEvent(m_id, PageEvent::kFailed);
    m_observer.OnPageEvent(m_id, PageEvent::kCommitted);
    if (*alive) m_observer.OnPageEvent(m_id, PageEvent::kFinished);
  });
}

PageImage BuiltinView::Render() const {
  return PageRenderer::Render(m_page, m_placement.width, m_placement.height);
}

void BuiltinView::TakeSnapshot(SnapshotDone done) {
  // The pixels live in this local image, so 'done' must copy what it needs before returning; the
  // stride of width * 4 treats the image rows as packed, and premultiplied keeps its default of
  // false.
  const PageImage image = Render();
  FramePixels pixels;
  pixels.data = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
  pixels.width = static_cast<int>(image.width);
  pixels.height = static_cast<int>(image.height);
  pixels.stride = static_cast<int>(image.width * 4);
  done(&pixels);
}

void BuiltinView::CheckClose(CloseDone done) { done(true); }  // local pages have no script

void BuiltinView::RunScript(const std::string&, ScriptDone done) {
  // Posted so that 'done' never runs inside RunScript, and skipped when the view was destroyed
  // first.
  MainLoop::Post([alive = m_alive, done = std::move(done)] {
    if (!*alive) return;
    done({ScriptOutcome::Status::kNotSupported, "not supported by the built-in engine"});
  });
}

void BuiltinView::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_window, &paint);
  DCBUFFER buffer{};
  // EndPaint runs whether or not a buffer was obtained, keeping it paired with BeginPaint.
  if (dc && GetDCBuffer(dc, &buffer)) {
    // A buffer that reports no size falls back to the placement's size.
    const PageImage image =
        PageRenderer::Render(m_page, buffer.width > 0 ? buffer.width : m_placement.width,
                             buffer.height > 0 ? buffer.height : m_placement.height);
    // Copies only the overlap of buffer and image, 4 bytes per pixel; a 300-row buffer and a
    // 250-row image copy 250 rows. The image row offset is counted in its own elements, the
    // buffer's in bytes of its stride.
    const int rows = std::min<int>(buffer.height, static_cast<int>(image.height));
    const int columns = std::min<int>(buffer.width, static_cast<int>(image.width));
    for (int row = 0; row < rows; ++row) {
      std::memcpy(buffer.bits + static_cast<size_t>(row) * buffer.stride,
                  image.pixels.data() + static_cast<size_t>(row) * image.width,
                  static_cast<size_t>(columns) * 4);
    }
  }
  EndPaint(m_window, &paint);
}

LRESULT CALLBACK BuiltinView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null before CreateWindowOver stores the pointer and after the destructor clears it; such
  // messages, and every message other than WM_PAINT, go to DefWindowProcW.
  auto* view = reinterpret_cast<BuiltinView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view && message == WM_PAINT) {
    view->Paint();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
