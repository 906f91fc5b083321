// Launches the browser plugin process on first use, completes its startup
// handshake, sends it every message, answers its status and new-window
// events, and notices when it dies. One per process, created by Start and
// destroyed by Stop.
//
// SendMessageW may be called from any thread; everything else runs on the UI
// thread that created the bridge (launch, handshake, timers). The alive
// event is the only cross-thread signal.
#pragma once

#include <atomic>
#include <deque>
#include <string>

#include "ModuleResponseWaiter.h"
#include "Win32.h"

class INMessage;

class ExternalPluginBridge {
 public:
  static constexpr UINT_PTR kWaitTimerId = 2002;
  static constexpr UINT_PTR kServiceCheckTimerId = 2003;
  static constexpr UINT kServiceCheckPeriod = 1000;
  static constexpr DWORD kStartupWaitLimit = 5000;
  // A UI-thread wait for the plugin ends at once as failed on this message.
  static constexpr UINT kAbortWaitMessage = 5024;

  static bool Initial(HWND messageWindow, const std::u16string& pluginName);
  static ExternalPluginBridge* GetInstance() { return m_pInstance; }
  // Closes the alive event and destroys the instance (Stop).
  static void Destroy();

  bool SendMessageW(INMessage* message);
  bool OnLoadPlugin();
  bool UnloadPlugin();
  bool OnSendMessage(INMessage* message);

  void OnPluginStartup(INMessage* event);
  void OnPluginShutdown(INMessage* event);
  void OnIeStatusChanged(INMessage* event);
  void OnIeNewWindow(INMessage* event);

  void StartServiceCheckTimer();
  void StopServiceCheckTimer();
  void OnTimer(UINT_PTR id);
  void CheckService();
  void NotifyPluginShutdown();

  DWORD GetPluginProcessId() const { return m_pluginProcessId; }
  UINT GetPluginNodeId() const { return m_pluginNodeId; }
  HANDLE GetAliveEvent() const { return m_PluginModuleAliveEvent; }

 private:
  ExternalPluginBridge(HWND messageWindow, const std::u16string& pluginName);
  bool IsAttached() const;
  // Whether the known plugin process still runs.
  bool PluginRunning() const;
  void ClosePluginProcess();
  bool WaitForPluginOnUiThread();
  static bool SendOnUiThread(HWND window, INMessage* message);
  // Back to "no plugin": ids cleared, alive event reset, service check off.
  void ForgetPlugin();
  // The plugin died (or was ended): every wait for an answer from it ends at
  // once, then it is forgotten.
  void PluginGone();
  void RememberRequest(const INMessage& message);
  void AbandonPlugin();
  static void ServiceTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

  static ExternalPluginBridge* m_pInstance;

  std::u16string m_pluginName;
  DWORD m_pluginProcessId = 0;
  // The launch's handle of that process while the id is the one launched:
  // asking it costs no system call, and it never follows a reused id.
  std::atomic<HANDLE> m_pluginProcess{nullptr};  // written on the UI thread only
  UINT m_pluginNodeId = 0;
  HANDLE m_PluginModuleAliveEvent = nullptr;
  HWND m_messageWindow = nullptr;
  DWORD m_uiThreadId = 0;
  int m_waitDepth = 0;
  // Requests sent to the current plugin, newest last; a wait for any of
  // them is given up when the plugin goes. Bounded: waits are few and short.
  std::deque<ModuleResponseWaiter::RequestKey> m_sentToPlugin;
  static constexpr size_t kRememberedRequests = 1024;
};
