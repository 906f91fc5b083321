/*
 * Keeps two maps keyed by id, one for web windows and one for web views' host windows, and refuses
 * null or empty ids. Handle lookups check the window map first and then the view map. Show and
 * SetKrnHandler act only on windows that are CWebWindow. CloseAllWindow empties both maps one
 * entry at a time while closing what they named.
 */
#include "WebCollection.h"

#include "DuiExUtility.h"
#include "Tracer.h"
#include "WebWindow.h"

namespace {

// Null and empty ids both count as empty.
bool Empty(const char* id) { return !id || !*id; }

}  // namespace

bool CWebCollection::AddWindow(const char* windowId, IWebWindow* window) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (Empty(windowId)) return false;
  // A null window may be stored, and GetWindow then returns null as for a miss.
  m_windows[windowId] = window;
  return true;
}

bool CWebCollection::AddWindow(const char* controlId, HWND hostWindow) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (Empty(controlId)) return false;
  m_views[controlId] = hostWindow;
  return true;
}

bool CWebCollection::RemoveWindow(const char* id) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (Empty(id)) return false;
  // An id may sit in both maps, so both are erased; an unknown id still returns true.
  m_windows.erase(id);
  m_views.erase(id);
  return true;
}

IWebWindow* CWebCollection::GetWindow(const char* id) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!id) return nullptr;
  const auto found = m_windows.find(id);
  return found == m_windows.end() ? nullptr : found->second;
}

HWND CWebCollection::GetWindowHandle(const char* id) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!id) return nullptr;
  // A window id wins over a view id with the same text: with "a" in both maps, the web window's
  // HWND is returned.
  if (IWebWindow* window = GetWindow(id)) return window->GetHWND();
  const auto view = m_views.find(id);
  return view == m_views.end() ? nullptr : view->second;
}

CWebWindow* CWebCollection::FindWebWindow(const char* id) {
  // Null when the id is unknown or when the window is some other IWebWindow type.
  return dynamic_cast<CWebWindow*>(GetWindow(id));
}

bool CWebCollection::Show(const char* id, bool centre, bool modal, UINT flags) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  CWebWindow* window = FindWebWindow(id);
  if (!window) return false;
  // kShowRefresh is tested as a single bit, and other bits are ignored.
  if (flags & kShowRefresh) window->Refresh();
  if (centre) window->CenterWindow();
  if (modal) {
    window->ShowModal();
    return true;
  }
  window->ShowWindow(true, true);
  const HWND handle = window->GetHWND();
  LOG_WARN("%08x %08x", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window)),
           static_cast<unsigned>(HandleToValue(handle)));
  CDuiExUtility::SetWindowForeground(handle);
  return true;
}

bool CWebCollection::SetKrnHandler(const char* id, IReceiveHandler* handler) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  CWebWindow* window = FindWebWindow(id);
  return window ? window->SetKrnHandler(handler) : false;
}

// These three return true and do nothing else.
bool CWebCollection::GetWindowId(const char*) { return true; }

bool CWebCollection::SetCaption(const char*) { return true; }

bool CWebCollection::SetClientHole(const char*) { return true; }

bool CWebCollection::CloseAllWindow(bool synchronous) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  auto close = [synchronous](HWND window) {
    if (synchronous) {
      SendMessageW(window, WM_CLOSE, 0, 0);
    } else {
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
  };
  // Each entry is erased before WM_CLOSE reaches its window, so a close handler that calls
  // RemoveWindow finds nothing and never disturbs the loop.
  while (!m_windows.empty()) {
    auto first = m_windows.begin();
    IWebWindow* window = first->second;
    m_windows.erase(first);
    // Null windows are dropped without a message.
    if (window) close(window->GetHWND());
  }
  while (!m_views.empty()) {
    auto first = m_views.begin();
    const HWND host = first->second;
    m_views.erase(first);
    close(host);
  }
  return true;
}
