// Answers the module's requests and sends the page events.
//
// Results of the plain answers: 0 done, kResultUnknownControl for a control
// id the plugin does not have, kResultFailed when the control exists but the
// work failed (no snapshot, no window). Page statuses of IeStatusChangedEvent:
// kStatusNavigateComplete and kStatusDocumentComplete after a page loaded,
// kStatusNavigateError when it did not.
//
// Main thread only. Uses (does not own) the outlet and the hook.
#pragma once

#include <string>

#include "ControlRegistry.h"
#include "INMessage.h"
#include "MessageOutlet.h"
#include "TestHook.h"

class PluginRequestHandler {
 public:
  static constexpr INT kResultUnknownControl = 1;
  static constexpr INT kResultFailed = 2;

  // The module's web views read these numbers (2, 3 and 7).
  static constexpr INT kStatusDocumentComplete = 2;
  static constexpr INT kStatusNavigateComplete = 3;
  static constexpr INT kStatusNavigateError = 7;

  // Control id of the events the hook's emit-all sends before any control exists.
  static constexpr const char* kHookControlId = "ctl-hook";

  PluginRequestHandler(IMessageOutlet& outlet, const TestHook& hook);

  void Handle(const INMessage& message);
  // A ShutdownReq was handled: the process is to end.
  bool ShutdownRequested() const { return m_shutdownRequested; }
  ControlRegistry& Controls() { return m_controls; }

  // Sends every event kind once for 'controlId'; ShutdownEvent last when asked.
  void EmitEvents(const std::string& controlId, bool withShutdown);

 private:
  void OnAttach(const INMessage& message);
  void OnShutdown(const INMessage& message);
  void OnCreateControl(const INMessage& message);
  void OnCloseControl(const INMessage& message);
  void OnSetControlInfo(const INMessage& message);
  void OnGetSnapshot(const INMessage& message);
  void OnGetWindow(const INMessage& message);
  void OnNavigate(const INMessage& message);
  void OnGetTitle(const INMessage& message);
  void OnIeClose(const INMessage& message);
  void OnShowDevtools(const INMessage& message);
  void OnResponse(const INMessage& message);

  void Reply(const INMessage& request, INMessage& response);
  void ReplyPlain(const INMessage& request, INT result);
  void SendStatus(const std::string& controlId, INT status, bool replyFlag);

  IMessageOutlet& m_outlet;
  const TestHook& m_hook;
  ControlRegistry m_controls;
  bool m_shutdownRequested = false;
};
