#include "ControlRegistry.h"

BrowserControl& ControlRegistry::Create(HWND parent, UINT flags) {
  std::string id;
  do {
    id = "ctl-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++m_lastNumber);
  } while (m_controls.count(id) != 0);  // only after the counter wrapped
  auto control = std::make_unique<BrowserControl>(id, parent, flags);
  BrowserControl& result = *control;
  m_controls.emplace(id, std::move(control));
  return result;
}

BrowserControl* ControlRegistry::Find(const std::string& id) {
  const auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : found->second.get();
}

bool ControlRegistry::Close(const std::string& id) { return m_controls.erase(id) != 0; }
