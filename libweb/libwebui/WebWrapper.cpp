/*
 * Connects web views to the plugin's browser instances. A wrapper registers under its control's id
 * in a process-wide map when it is initialised, and leaves the map when it is destroyed; the map
 * only points at wrappers. Instance requests carry the control id, are sent, and then block until
 * the answer arrives or the wait times out. The static entry points receive plugin events by
 * control id, look the wrapper up in the map and forward each event to its handler. When no
 * wrapper is found, they log a warning and drop the event.
 */
#include "WebWrapper.h"

#include <vector>

#include "PluginExternal.h"
#include "PluginRequest.h"
#include "RemoteUI.h"
#include "Tracer.h"

using namespace PluginExternal;

namespace {

// Time-outs in milliseconds for PluginRequest::Await.
constexpr UINT kNavigateWait = 5000;
constexpr UINT kTitleWait = 2000;
constexpr UINT kWindowWait = 2000;

// A function-local static, so the map exists on first use whatever the order of static
// initialisation; it holds raw pointers and deletes nothing.
std::map<std::string, WebWrapper*>& Registry() {
  static std::map<std::string, WebWrapper*> registry;
  return registry;
}

}  // namespace

WebWrapper::~WebWrapper() {
  // Removes the entry under this wrapper's id; a wrapper that never registered has an empty id and
  // leaves the map alone.
  if (!m_id.empty()) Registry().erase(m_id);
  m_id.clear();
}

bool WebWrapper::Initial(IRemoteControlUI* remoteUI) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!remoteUI) {
    VISTRA_ASSERT_LINE2("pRemoteUI", 0);
    return false;
  }
  m_pRemoteUI = remoteUI;
  // The key is at most the first 32 characters of the remote id. An empty id leaves the wrapper
  // unregistered, though it still keeps the control.
  m_id = remoteUI->GetRemoteId().substr(0, 32);
  if (m_id.empty()) return false;
  Registry()[m_id] = this;
  return true;
}

void WebWrapper::Navigate(const WCHAR* url) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE("NULL != m_pRemoteUI");
    return;
  }
  IeNavigateReq request(kNewRequest);
  request.SetControlId(m_pRemoteUI->GetRemoteId());
  // An address longer than the field is cut there (259 units).
  request.SetUrl(url ? url : u"");
  if (!PluginRequest::Send(request)) {
    TLOGW(kTraceWarning, u"Send IeNavigateReq failed.");
    return;
  }
  // The answer's content is never read, and a time-out is only logged, so the caller cannot tell
  // whether the navigation started.
  MessageRsp response;
  if (!PluginRequest::Await(request, response, kNavigateWait)) {
    TLOGW(kTraceWarning, u"Wait IeNavigateReq timeout.");
  }
}

std::u16string WebWrapper::GetTitle() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE2("NULL != m_pRemoteUI", 0);
    return {};
  }
  IeGetTitleReq request(kNewRequest);
  request.SetControlId(m_id);
  if (!PluginRequest::Send(request)) {
    TLOGW(kTraceWarning, u"Send message IeGetTitleReq failed.");
    return {};
  }
  IeGetTitleRsp response;
  if (!PluginRequest::Await(request, response, kTitleWait)) {
    TLOGW(kTraceWarning, u"Send message IeGetTitleReq timeout.");
    return {};
  }
  return response.GetTitle();
}

HWND WebWrapper::GetIeWnd() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!m_pRemoteUI) {
    VISTRA_ASSERT_LINE2("NULL != m_pRemoteUI", 0);
    return nullptr;
  }
  GetControlHWNDReq request(kNewRequest);
  request.SetControlId(m_pRemoteUI->GetRemoteId());
  if (!PluginRequest::Send(request)) {
    TLOGW(kTraceWarning, u"Send message GetIeHWNDReq failed.");
    return nullptr;
  }
  GetControlHWNDRsp response;
  if (!PluginRequest::Await(request, response, kWindowWait)) {
    TLOGW(kTraceWarning, u"Send message GetIeHWNDReq timeout.");
    return nullptr;
  }
  return response.GetWindow();
}

void WebWrapper::OnNewWindow(std::string& newControlId) {
  if (!m_pHandler) return;
  // The buffer starts as 4096 zero bytes, so if the handler writes nothing, the id read below is
  // empty. The last byte is forced to NUL so the copy stops inside the buffer even if the handler
  // filled it. A size the handler reports back is not used.
  std::vector<char> buffer(4096, '\0');
  UINT size = static_cast<UINT>(buffer.size());
  m_pHandler->OnNewWindow(buffer.data(), &size);
  buffer.back() = '\0';
  newControlId = buffer.data();
}

void WebWrapper::OnStateChange() {
  if (m_pHandler) m_pHandler->OnStateChange();
}

void WebWrapper::OnNavigateComplete() {
  if (m_pHandler) m_pHandler->OnNavigateComplete();
}

void WebWrapper::OnNavigateError() {
  if (m_pHandler) m_pHandler->OnNavigateError();
}

void WebWrapper::OnDocumentComplete() {
  if (m_pHandler) m_pHandler->OnDocumentComplete();
}

// Without a handler the page may close.
bool WebWrapper::OnClosing() { return m_pHandler ? m_pHandler->OnClosing() : true; }

void WebWrapper::OnRefresh() {
  if (m_pHandler) m_pHandler->OnRefresh();
}

void WebWrapper::OnCursorChanged(HCURSOR cursor) {
  if (m_pHandler) m_pHandler->OnCursorChanged(cursor);
}

void WebWrapper::OnTooltip(const std::string& text) {
  if (m_pHandler) m_pHandler->OnTooltip(text.c_str());
}

void WebWrapper::OnContextMenu(UINT value) {
  if (m_pHandler) m_pHandler->OnContextMenu(value);
}

void WebWrapper::NotifyPluginShutdown() {
  if (m_pHandler) m_pHandler->OnPluginShutdown();
}

WebWrapper* WebWrapper::Find(const std::string& id) {
  const auto found = Registry().find(id);
  return found == Registry().end() ? nullptr : found->second;
}

void WebWrapper::OnNewWindow(const std::string& id, std::string& newControlId) {
  TRACE_SCOPE();
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"IEW ONW instance not found. id[%S]", id.c_str());
    return;
  }
  wrapper->OnNewWindow(newControlId);
}

int WebWrapper::OnStatusChanged(const std::string& id, int status) {
  TRACE_SCOPE();
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"IEW OSC instance not found. id[%S]", id.c_str());
    // An unknown id answers 1, the same value as a handled event, so status 6 for a missing
    // wrapper never returns 0.
    return 1;
  }
  // Codes 1, 2, 3 and 7 go to OnStateChange, OnDocumentComplete, OnNavigateComplete and
  // OnNavigateError; code 8 and unknown codes call nothing. Every path returns 1 except code 6,
  // which returns 0 when the handler refuses to let the page close.
  switch (status) {
    case 1:
      wrapper->OnStateChange();
      return 1;
    case 2:
      wrapper->OnDocumentComplete();
      return 1;
    case 3:
      wrapper->OnNavigateComplete();
      return 1;
    case 6:
      return wrapper->OnClosing() ? 1 : 0;
    case 7:
      wrapper->OnNavigateError();
      return 1;
    case 8:
      return 1;
    default:
      TLOGW(kTraceWarning, u"Unknown ie status.");
      return 1;
  }
}

void WebWrapper::OnRefresh(const std::string& id) {
  TRACE_SCOPE();
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"IEW OF instance not found. id[%S]", id.c_str());
    return;
  }
  wrapper->OnRefresh();
}

void WebWrapper::OnCursorChanged(const std::string& id, HCURSOR cursor) {
  TRACE_SCOPE();
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"[!WU-WW-OCC!] instance not found. id[%S]", id.c_str());
    return;
  }
  wrapper->OnCursorChanged(cursor);
}

void WebWrapper::OnTooltip(const std::string& id, const std::string& text) {
  TRACE_SCOPE();
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"[!WU-WW-OT!] instance not found. id[%S]", id.c_str());
    return;
  }
  wrapper->OnTooltip(text);
}

void WebWrapper::OnContextMenu(const std::string& id, UINT value) {
  TRACE_SCOPE();
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"[!WU-WW-OCM!] instance not found. id[%S]", id.c_str());
    return;
  }
  wrapper->OnContextMenu(value);
}

HWND WebWrapper::GetIeWnd(const std::string& id) {
  TRACE_SCOPE();
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"IEW ONW instance not found. id[%S]", id.c_str());
    return nullptr;
  }
  return wrapper->GetIeWnd();
}

void WebWrapper::OnPluginShutdown() {
  TRACE_SCOPE();
  // Handlers may destroy their views (and registry entries) while told.
  std::vector<WebWrapper*> wrappers;
  // The pointers are copied first because a handler that erases entries would invalidate the map
  // iterators mid-loop.
  for (const auto& [id, wrapper] : Registry()) wrappers.push_back(wrapper);
  for (WebWrapper* wrapper : wrappers) {
    // One told earlier may have destroyed this wrapper: only live ones are told.
    bool live = false;
    // A linear scan by pointer over the current map, so n wrappers cost up to n squared
    // comparisons.
    for (const auto& entry : Registry()) live = live || entry.second == wrapper;
    if (live) wrapper->NotifyPluginShutdown();
  }
}
