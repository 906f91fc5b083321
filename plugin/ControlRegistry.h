// The plugin's live browser controls by id. Ids are "ctl-<pid>-<n>" (at most
// 25 characters), unique among the controls of this process and, through
// the process id, distinct from those of an earlier plugin process.
//
// Main thread only. Uses (does not own) the engine and the observer.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BrowserControl.h"

class ControlRegistry {
 public:
  ControlRegistry(IBrowserEngine& engine, IBrowserViewObserver& observer)
      : m_engine(engine), m_observer(observer) {}
  ~ControlRegistry() { CloseAll(); }

  // A control with a new id over 'parent'; null when the engine could not
  // make its view (the host window does not exist).
  BrowserControl* Create(HWND parent, UINT flags);
  // Null for an unknown id.
  BrowserControl* Find(const std::string& id);
  // False for an unknown id.
  bool Close(const std::string& id);
  void CloseAll();
  size_t Count() const { return m_controls.size(); }
  // The ids of the live controls, in creation order.
  std::vector<std::string> Ids() const;

  IBrowserEngine& Engine() { return m_engine; }

 private:
  IBrowserEngine& m_engine;
  IBrowserViewObserver& m_observer;
  std::map<std::string, std::unique_ptr<BrowserControl>> m_controls;
  std::vector<std::string> m_order;
  unsigned m_lastNumber = 0;
};
