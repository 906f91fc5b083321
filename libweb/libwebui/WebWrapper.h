// The module-side proxy of one browser instance in the plugin. Every web
// view owns one. Instance operations ask the plugin about the instance's
// remote control and wait for the answer; the static entry points, called by
// the module's message dispatch when the plugin reports an event for a
// control id, find the instance in a process-wide registry and forward the
// event to its handler. The registry never owns the wrappers.
//
// UI thread only.
#pragma once

#include <map>
#include <string>

#include "IWebUI.h"
#include "ThreadChecker.h"
#include "Win32.h"

class IRemoteControlUI;

class WebWrapper {
 public:
  WebWrapper() = default;
  ~WebWrapper();
  WebWrapper(const WebWrapper&) = delete;
  WebWrapper& operator=(const WebWrapper&) = delete;

  // Keeps the control and registers under its id; false (and unregistered)
  // when the control has no id yet or is missing.
  bool Initial(IRemoteControlUI* remoteUI);
  void SetEventHandler(IWebviewEventHandler* handler) { m_pHandler = handler; }
  const std::string& GetId() const { return m_id; }

  // Requests about the instance's control; each waits for the plugin's
  // answer (navigate 5 s, title and window 2 s) and gives the empty result on
  // a failure or time-out.
  void Navigate(const WCHAR* url);
  std::u16string GetTitle();
  HWND GetIeWnd();

  // Instance events, forwarded to the handler when there is one.
  void OnNewWindow(std::string& newControlId);
  void OnStateChange();
  void OnNavigateComplete();
  void OnNavigateError();
  void OnDocumentComplete();
  bool OnClosing();
  void OnRefresh();
  void OnCursorChanged(HCURSOR cursor);
  void OnTooltip(const std::string& text);
  void OnContextMenu(UINT value);
  void NotifyPluginShutdown();

  // Plugin events by control id.
  static void OnNewWindow(const std::string& id, std::string& newControlId);
  static int OnStatusChanged(const std::string& id, int status);
  static void OnRefresh(const std::string& id);
  static void OnCursorChanged(const std::string& id, HCURSOR cursor);
  static void OnTooltip(const std::string& id, const std::string& text);
  static void OnContextMenu(const std::string& id, UINT value);
  static HWND GetIeWnd(const std::string& id);
  // Whether a wrapper is registered under 'id' (a view the module shows).
  static bool Exists(const std::string& id) { return Find(id) != nullptr; }
  // The plugin process has gone: every registered wrapper is told.
  static void OnPluginShutdown();

 private:
  static WebWrapper* Find(const std::string& id);

  IWebviewEventHandler* m_pHandler = nullptr;
  IRemoteControlUI* m_pRemoteUI = nullptr;
  std::string m_id;
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
