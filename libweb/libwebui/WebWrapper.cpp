#include "WebWrapper.h"

#include <vector>

#include "Tracer.h"

namespace {
std::map<std::string, WebWrapper*>& Registry() {
  static std::map<std::string, WebWrapper*> registry;
  return registry;
}
}  // namespace

WebWrapper::~WebWrapper() {
  if (!m_id.empty()) Registry().erase(m_id);
}

bool WebWrapper::Initial(const std::string& controlId) {
  m_id = controlId.substr(0, 32);
  if (m_id.empty()) return false;
  Registry()[m_id] = this;
  return true;
}

WebWrapper* WebWrapper::Find(const std::string& id) {
  const auto found = Registry().find(id);
  return found == Registry().end() ? nullptr : found->second;
}

void WebWrapper::OnNewWindow(const std::string& id, std::string& newControlId) {
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"IEW ONW instance not found. id[%S]", id.c_str());
    return;
  }
  if (!wrapper->m_pHandler) return;
  std::vector<char> buffer(4096, '\0');
  UINT size = static_cast<UINT>(buffer.size());
  wrapper->m_pHandler->OnNewWindow(buffer.data(), &size);
  buffer.back() = '\0';
  newControlId = buffer.data();
}

int WebWrapper::OnStatusChanged(const std::string& id, int status) {
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"IEW OSC instance not found. id[%S]", id.c_str());
    return 1;
  }
  IWebviewEventHandler* handler = wrapper->m_pHandler;
  switch (status) {
    case 1:
      if (handler) handler->OnStateChange();
      return 1;
    case 2:
      if (handler) handler->OnDocumentComplete();
      return 1;
    case 3:
      if (handler) handler->OnNavigateComplete();
      return 1;
    case 6:
      return handler ? (handler->OnClosing() ? 1 : 0) : 1;
    case 7:
      if (handler) handler->OnNavigateError();
      return 1;
    case 8:
      return 1;
    default:
      TLOGW(kTraceWarning, u"Unknown ie status.");
      return 1;
  }
}

void WebWrapper::OnRefresh(const std::string& id) {
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"IEW OF instance not found. id[%S]", id.c_str());
    return;
  }
  if (wrapper->m_pHandler) wrapper->m_pHandler->OnRefresh();
}

void WebWrapper::OnCursorChanged(const std::string& id, UINT cursor) {
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"[!WU-WW-OCC!] instance not found. id[%S]", id.c_str());
    return;
  }
  if (wrapper->m_pHandler) wrapper->m_pHandler->OnCursorChanged(cursor);
}

void WebWrapper::OnTooltip(const std::string& id, const std::string& text) {
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"[!WU-WW-OT!] instance not found. id[%S]", id.c_str());
    return;
  }
  if (wrapper->m_pHandler) wrapper->m_pHandler->OnTooltip(text.c_str());
}

void WebWrapper::OnContextMenu(const std::string& id, UINT value) {
  WebWrapper* wrapper = Find(id);
  if (!wrapper) {
    TLOGW(kTraceWarning, u"[!WU-WW-OCM!] instance not found. id[%S]", id.c_str());
    return;
  }
  if (wrapper->m_pHandler) wrapper->m_pHandler->OnContextMenu(value);
}

void WebWrapper::OnPluginShutdown() {
  // Handlers may destroy their views (and registry entries) while told.
  std::vector<WebWrapper*> wrappers;
  for (const auto& [id, wrapper] : Registry()) wrappers.push_back(wrapper);
  for (WebWrapper* wrapper : wrappers) {
    // A handler told earlier may have destroyed this wrapper: touch only live ones.
    bool live = false;
    for (const auto& entry : Registry()) live = live || entry.second == wrapper;
    if (live && wrapper->m_pHandler) wrapper->m_pHandler->OnPluginShutdown();
  }
}
