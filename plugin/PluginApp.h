// The plugin process: command line, group, node, main loop and the watch on
// the parent (module) process.
//
// Everything runs on the thread that calls Run, in GLib's main loop
// (MainLoop), except the node's receiver thread, which only posts received
// messages to the main window.
#pragma once

#include <string>
#include <vector>

#include "BrowserEngine.h"
#include "MainLoop.h"
#include "WebKitEngine.h"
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

  // Chooses the engine: "webkit" or "builtin", else WebKit when $DISPLAY is set.
  static constexpr const char* kEngineVariable = "VISTRA_PLUGIN_ENGINE";
  // Tuning of the WebKit engine (comma-separated): "shared-process" puts every
  // page into one web process, "gl" turns on GL compositing.
  static constexpr const char* kWebKitVariable = "VISTRA_PLUGIN_WEBKIT";

  // Returns the process exit code.
  static int Run(const std::vector<std::string>& arguments);

  // The engine $VISTRA_PLUGIN_ENGINE and the display ask for; the built-in
  // one when WebKit cannot start. 'guard' receives what the loop must wrap.
  static std::unique_ptr<IBrowserEngine> MakeEngine(MainLoop::IterationGuard& guard);
  static WebKitEngine::Options WebKitOptions();

  // "GROUP%010u" of 'processId'.
  static std::string GroupName(DWORD processId);
  // The parent of 'processId' from a process snapshot; 0 when unknown.
  static DWORD ParentProcessId(DWORD processId);
};
