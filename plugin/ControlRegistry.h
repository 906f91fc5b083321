// The plugin's live browser controls by id. Ids are "ctl-<pid>-<n>" (at most
// 25 characters), unique among the controls of this process and, through
// the process id, distinct from those of an earlier plugin process.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "BrowserControl.h"

class ControlRegistry {
 public:
  // Creates a control with a new id; never null.
  BrowserControl& Create(HWND parent, UINT flags);
  // Null for an unknown id.
  BrowserControl* Find(const std::string& id);
  // False for an unknown id.
  bool Close(const std::string& id);
  void CloseAll() { m_controls.clear(); }
  size_t Count() const { return m_controls.size(); }

 private:
  std::map<std::string, std::unique_ptr<BrowserControl>> m_controls;
  unsigned m_lastNumber = 0;
};
