// The host's side of the module's lifecycle, step by step, each step
// printed as "step: result". UI thread (the thread that constructs it).
#pragma once

#include <string>

#include "IWebUI.h"

class HostSteps {
 public:
  // An empty path means "Vistra.dll" beside this executable.
  explicit HostSteps(std::string modulePath);
  ~HostSteps();

  // Load, CreateObject, Init, Start, Stop, Uninit, ReleaseObject, unload.
  // True when every step that reports a result succeeded.
  bool RunLifecycle();
  // Starts the module, times 'count' requests to the plugin, stops.
  bool RunRoundTrips(int count);
  // Starts the module, shows 'target' (a file path or URL) in a plugin
  // browser control, prints its title, stops.
  bool RunPage(const std::string& target);

  bool Load();
  bool Create();
  bool InitAndStart();
  bool StopAndUninit();
  bool Release();
  void Unload();

  IWebUI* Module() const { return m_webUI; }

 private:
  bool Report(const char* step, bool ok);

  std::string m_modulePath;
  HMODULE m_library = nullptr;
  CreateObjectFunction m_create = nullptr;
  ReleaseObjectFunction m_release = nullptr;
  IWebUI* m_webUI = nullptr;
};
