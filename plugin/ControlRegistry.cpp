/*
 * Creates browser controls through the engine and keeps them by id in a map, with a vector holding
 * the same ids in creation order for Ids and CloseAll.
 */
#include "ControlRegistry.h"

#include <algorithm>

#include "Tracer.h"

BrowserControl* ControlRegistry::Create(HWND parent, UINT flags) {
  std::string id;
  do {
    // In process 4242 the seventh id is "ctl-4242-7"; a number is used up even when the engine
    // then refuses the view.
    id = "ctl-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++m_lastNumber);
  } while (m_controls.count(id) != 0);  // only after the counter wrapped
  std::unique_ptr<IBrowserView> view = m_engine.CreateView(id, parent, flags, m_observer);
  if (!view) return nullptr;
  auto control = std::make_unique<BrowserControl>(id, parent, flags, std::move(view));
  BrowserControl* result = control.get();
  m_controls.emplace(id, std::move(control));
  m_order.push_back(id);
  return result;
}

BrowserControl* ControlRegistry::Find(const std::string& id) {
  const auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : found->second.get();
}

bool ControlRegistry::Close(const std::string& id) {
  const auto found = m_controls.find(id);
  if (found == m_controls.end()) return false;
  // Out of the registry before the view goes, so nothing the view reports
  // while it closes finds a half-destroyed control.
  std::unique_ptr<BrowserControl> control = std::move(found->second);
  m_controls.erase(found);
  // Keeps m_order in step with m_controls.
  m_order.erase(std::remove(m_order.begin(), m_order.end(), id), m_order.end());
  control.reset();
  return true;
}

// Closes newest first; each Close removes the id it was given, so the loop ends.
void ControlRegistry::CloseAll() {
  while (!m_order.empty()) Close(m_order.back());
}

// Returns a copy, so the caller may close controls while walking it.
std::vector<std::string> ControlRegistry::Ids() const { return m_order; }
