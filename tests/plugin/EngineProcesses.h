// The processes a plugin runs for its engine (its descendants), and memory
// figures of a process tree, read from the process snapshot and /proc.
//
// Any thread.
#pragma once

#include <string>
#include <vector>

#include "Win32.h"

namespace plugintest {

struct ChildProcess {
  DWORD id = 0;
  std::string name;  // executable file name
};

class EngineProcesses {
 public:
  // Every descendant of 'root' (children, their children ...).
  static std::vector<ChildProcess> Of(DWORD root);
  // Those named "WebKitWebProcess".
  static std::vector<DWORD> WebProcessesOf(DWORD root);
  // Proportional set size in KiB (smaps_rollup); 0 when unreadable.
  static long PssKib(DWORD process);
  // 'root' and all its descendants.
  static long TreePssKib(DWORD root);
};

}  // namespace plugintest
