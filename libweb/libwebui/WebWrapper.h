// Routes plugin events to the web view that owns a control id. Wrappers
// register under their control id; the static entry points find them and
// forward to their event handler. The registry never owns the wrappers.
// UI thread only.
#pragma once

#include <map>
#include <string>

#include "Win32.h"

// The receiver of a control's events. Slot order is part of the interface.
class IWebviewEventHandler {
 public:
  virtual ~IWebviewEventHandler() = default;
  // Writes the id of the control that is to receive the new window into
  // 'buffer' (NUL-terminated), or the needed size into *size when too small.
  virtual void OnNewWindow(char* buffer, UINT* size) = 0;
  virtual void OnStateChange() = 0;
  virtual void OnNavigateComplete() = 0;
  virtual void OnNavigateError() = 0;
  virtual void OnDocumentComplete() = 0;
  virtual bool OnClosing() = 0;
  virtual void OnRefresh() = 0;
  virtual void OnCursorChanged(UINT cursor) = 0;
  virtual void OnTooltip(const char* text) = 0;
  virtual void OnContextMenu(UINT value) = 0;
  virtual void OnPluginShutdown() = 0;
};

class WebWrapper {
 public:
  WebWrapper() = default;
  ~WebWrapper();
  WebWrapper(const WebWrapper&) = delete;
  WebWrapper& operator=(const WebWrapper&) = delete;

  // Registers under 'controlId' (an empty id is never registered).
  bool Initial(const std::string& controlId);
  void SetEventHandler(IWebviewEventHandler* handler) { m_pHandler = handler; }
  const std::string& GetId() const { return m_id; }

  // Plugin events by control id.
  static void OnNewWindow(const std::string& id, std::string& newControlId);
  static int OnStatusChanged(const std::string& id, int status);
  static void OnRefresh(const std::string& id);
  static void OnCursorChanged(const std::string& id, UINT cursor);
  static void OnTooltip(const std::string& id, const std::string& text);
  static void OnContextMenu(const std::string& id, UINT value);
  // The plugin process has gone: every registered wrapper is told.
  static void OnPluginShutdown();

 private:
  static WebWrapper* Find(const std::string& id);

  IWebviewEventHandler* m_pHandler = nullptr;
  std::string m_id;
};
