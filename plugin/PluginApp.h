// The plugin process: command line, group, node, main loop and the watch on
// the parent (module) process.
//
// Everything runs on the thread that calls Run, except the node's receiver
// thread, which only posts received messages to the main window.
#pragma once

#include <string>
#include <vector>

#include "Win32.h"

struct PluginCommandLine {
  std::string reportUrl;   // -Rpt=
  std::string appId;       // -AppId=
  std::string appVersion;  // -AppVer=

  // Unknown arguments are ignored.
  static PluginCommandLine Parse(const std::vector<std::string>& arguments);
};

class PluginApp {
 public:
  static constexpr UINT_PTR kParentCheckTimer = 1;
  static constexpr UINT kParentCheckPeriodMs = 1000;

  // Returns the process exit code.
  static int Run(const std::vector<std::string>& arguments);

  // "GROUP%010u" of 'processId'.
  static std::string GroupName(DWORD processId);
  // The parent of 'processId' from a process snapshot; 0 when unknown.
  static DWORD ParentProcessId(DWORD processId);
};
