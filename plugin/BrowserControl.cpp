#include "BrowserControl.h"

#include "Tracer.h"

namespace {

constexpr const WCHAR* kWindowClass = u"VistraPluginBrowser";

bool RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  return registered;
}

}  // namespace

BrowserControl::BrowserControl(std::string id, HWND parent, UINT flags)
    : m_id(std::move(id)), m_parent(parent), m_flags(flags) {
  m_page = MiniEngine::Load(u"about:blank");
  CreateBrowserWindow();
}

BrowserControl::~BrowserControl() {
  m_snapshot.Release();
  if (m_window) DestroyWindow(m_window);
}

void BrowserControl::CreateBrowserWindow() {
  if (!RegisterWindowClass()) {
    LOG_ERROR("[!PL-BC-CW!] RegisterClassEx failed,code = %u", GetLastError());
    return;
  }
  m_window =
      CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, m_parent, nullptr, nullptr, nullptr);
  if (!m_window && m_parent) {
    // The host window lives in another process; the platform may not take it as parent.
    LOG_INFO("[!PL-BC-CW!] parent 0x%x refused,code = %u", HandleToValue(m_parent), GetLastError());
    m_window =
        CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  if (!m_window) LOG_ERROR("[!PL-BC-CW!] CreateWindowEx failed,code = %u", GetLastError());
}

const Page& BrowserControl::Navigate(std::u16string_view url) {
  m_page = MiniEngine::Load(url);
  return m_page;
}

std::string BrowserControl::PublishSnapshot() {
  const PageImage image = PageRenderer::Render(m_page, m_placement.width, m_placement.height);
  return m_snapshot.Publish(image);
}
