/*
 * Runs the window command. Every page becomes a URL before the module loads; then one web window
 * per URL is opened and each is waited on until its caption differs from kLoadingTitle. Each
 * window is optionally captured to PNG and kept open for the requested time. m_windows keeps page
 * order, which PngPathFor uses for numbering, and one HostPageMessages instance serves every
 * window. Once the module is started, teardown always follows.
 */
#include "WebWindowRun.h"

#include <cstdio>
#include <filesystem>

#include "HostLoop.h"
#include "TextConvert.h"

namespace {

// Applies per window, so several pages can take up to that many times this value.
constexpr DWORD kTitleWaitMs = 30000;
constexpr DWORD kSettleMs = 400;  // the page paints after its document completes
constexpr const char16_t* kLoadingTitle = u"正在加载中...";

// Longer captions are cut to the buffer; a failed call leaves the zeroed buffer, giving an empty
// string.
std::u16string WindowText(HWND window) {
  WCHAR text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

}  // namespace

WebWindowRun::WebWindowRun(HostSteps& host, WebWindowOptions options)
    : m_host(host), m_options(std::move(options)) {}

std::string WebWindowRun::PageUrl(const std::string& page) {
  if (page.find("://") != std::string::npos || page.rfind("about:", 0) == 0) return page;
  std::error_code error;
  const auto path = std::filesystem::absolute(page, error);
  if (error || !std::filesystem::is_regular_file(path, error)) return {};
  return "file://" + path.string();
}

// Example: "out/shot.png" with index 1 of 3 gives "out/shot-2.png"; with no parent directory the
// numbered name stands alone.
std::string WebWindowRun::PngPathFor(const std::string& path, size_t index, size_t count) {
  if (count <= 1) return path;
  const std::filesystem::path file(path);
  const std::string numbered =
      file.stem().string() + "-" + std::to_string(index + 1) + file.extension().string();
  return (file.parent_path() / numbered).string();
}

// A bad page returns before anything is loaded.
int WebWindowRun::Run() {
  for (const std::string& page : m_options.pages) {
    const std::string url = PageUrl(page);
    if (url.empty()) {
      std::fprintf(stderr, "vistra-host: no such page: %s\n", page.c_str());
      return 1;
    }
    m_urls.push_back(Utf8ToUtf16(url));
  }
  if (m_options.seconds > 0 && GetDisplayBackend() != DISPLAY_BACKEND_X11) {
    std::fprintf(stderr, "vistra-host: no display to show the windows on (DISPLAY)\n");
    return 1;
  }
  if (!m_host.Load() || !m_host.Create()) return 1;
  bool ok = m_host.InitAndStart();
  // Short-circuits: titles are awaited only when every window opened. CloseAll runs on failure
  // too.
  ok = ok && OpenAll() && AwaitTitles();
  if (ok) {
    SavePictures();
    if (m_options.seconds > 0) PumpMessagesFor(static_cast<DWORD>(m_options.seconds) * 1000);
  }
  CloseAll();
  m_host.StopAndUninit();
  m_host.Release();
  m_host.Unload();
  return ok ? 0 : 1;
}

bool WebWindowRun::OpenAll() {
  IWebUI* module = m_host.Module();
  m_pageMessages = std::make_unique<HostPageMessages>(module->GetPageMessenger());
  for (const std::u16string& url : m_urls) {
    UINT low = 0;
    UINT high = 0;
    // WebWindowAddress fills the two UINTs that CreateWebWindow takes for this page.
    WebWindowAddress(url.c_str(), &low, &high);
    const UINT width = static_cast<UINT>(m_options.width);
    const UINT height = static_cast<UINT>(m_options.height);
    IWebWindow* window = module->CreateWebWindow(0, 0, width, height, low, high, 0, nullptr);
    // Windows opened before a failure stay in m_windows and are closed by CloseAll.
    if (!window || !window->GetHWND()) {
      std::fprintf(stderr, "vistra-host: the plugin did not start; no web window\n");
      return false;
    }
    char id[64] = {};
    UINT capacity = sizeof id;
    window->GetWindowId(id, &capacity);
    // Registers the shared handler under this window's id, so its pages' messages reach that
    // handler.
    module->GetCollection()->SetKrnHandler(id, m_pageMessages.get());
    window->Show(true);
    m_windows.push_back(window);
  }
  return true;
}

bool WebWindowRun::AwaitTitles() {
  for (IWebWindow* window : m_windows) {
    const HWND handle = window->GetHWND();
    // The wait also stops when the window is destroyed, which is then counted as a failure.
    const bool loaded = PumpMessagesUntil(
        [handle] { return !IsWindow(handle) || WindowText(handle) != kLoadingTitle; },
        kTitleWaitMs);
    if (!loaded || !IsWindow(handle)) {
      std::fprintf(stderr, "vistra-host: the page did not complete\n");
      return false;
    }
    std::printf("title: %s\n", Utf16ToUtf8(WindowText(handle)).c_str());
  }
  std::fflush(stdout);
  return true;
}

void WebWindowRun::SavePictures() {
  if (m_options.pngPath.empty()) return;
  // One settle wait comes before the first capture; when there are several windows, each also gets
  // its own wait after being raised.
  PumpMessagesFor(kSettleMs);
  for (size_t i = 0; i < m_windows.size(); ++i) {
    const std::string path = PngPathFor(m_options.pngPath, i, m_windows.size());
    // The picture is taken from the screen, where the windows lie on one another.
    if (m_windows.size() > 1) {
      BringWindowToTop(m_windows[i]->GetHWND());
      PumpMessagesFor(kSettleMs);
    }
    if (SaveWindowImage(m_windows[i]->GetHWND(), path.c_str())) {
      std::printf("png: %s\n", path.c_str());
    } else {
      std::fprintf(stderr, "vistra-host: cannot save %s (error %u)\n", path.c_str(),
                   static_cast<unsigned>(GetLastError()));
    }
  }
  std::fflush(stdout);
}

void WebWindowRun::CloseAll() {
  IWebUI* module = m_host.Module();
  // Module() may be null when start-up failed early; then nothing is closed.
  if (!module) return;
  // A single call closes the windows; the 50 ms pump lets their close messages run before the
  // pointers are dropped.
  module->CloseWebWindow(1);
  PumpMessagesFor(50);
  m_windows.clear();
}
