// Answers the module's requests and turns what pages do into the protocol's
// events, and carries the messages between page script and host (page
// messages out; answers, host messages and scripts in), their text inline or
// in mappings it holds until the module has answered or read them.
//
// Results of the plain answers: 0 done, kResultUnknownControl for a control
// id the plugin does not have, kResultFailed when the control exists but the
// work failed (no snapshot, no window, no view over that host window),
// kResultRefused for an address the plugin does not load.
//
// Answers that wait for the engine (navigation started, snapshot taken,
// pages asked) are given from the main loop, and always before the module's
// time limit: when the engine is late the plugin answers at its own limit
// (kNavigateAnswerMs, kSnapshotAnswerMs, kCloseAnswerMs) as the table in
// docs/plugin.md says.
//
// Main thread only. Uses (does not own) the outlet, the hook and the engine.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ControlRegistry.h"
#include "INMessage.h"
#include "MessageOutlet.h"
#include "PageText.h"
#include "TestHook.h"

class PluginRequestHandler : public IBrowserViewObserver {
 public:
  static constexpr INT kResultUnknownControl = 1;
  static constexpr INT kResultFailed = 2;
  static constexpr INT kResultRefused = 3;

  // IeStatusChangedEvent statuses, the numbers the module's web views read.
  static constexpr INT kStatusStateChange = 1;       // a load started
  static constexpr INT kStatusDocumentComplete = 2;  // the page loaded, title known
  static constexpr INT kStatusNavigateComplete = 3;  // the new page was committed
  static constexpr INT kStatusClosing = 6;           // the page asks to close (reply flag set)
  static constexpr INT kStatusNavigateError = 7;     // the load failed or was refused

  // The plugin's own limits, each below the module's wait for that answer.
  static constexpr unsigned kNavigateAnswerMs = 4000;  // module: 5000
  static constexpr unsigned kSnapshotAnswerMs = 800;   // module: 1000
  static constexpr unsigned kCloseAnswerMs = 9000;     // module: 10000
  static constexpr unsigned kScriptAnswerMs = 9000;    // module: 10000
  // A page's call the host has not answered by then ends with an error.
  static constexpr unsigned kCallLimitMs = 30000;
  // How long a page message's text mapping waits for the module's answer,
  // and a script result's mapping for the module to read it.
  static constexpr unsigned kTextMappingHoldMs = 10000;
  static constexpr size_t kMaxHeldResults = 32;

  // Control id of the events the hook's emit-all sends before any control exists.
  static constexpr const char* kHookControlId = "ctl-hook";

  PluginRequestHandler(IMessageOutlet& outlet, const TestHook& hook, IBrowserEngine& engine);
  ~PluginRequestHandler() override;

  void Handle(const INMessage& message);
  // A ShutdownReq was handled: the process is to end.
  bool ShutdownRequested() const { return m_shutdownRequested; }
  ControlRegistry& Controls() { return m_controls; }

  // Sends every event kind once for 'controlId'; ShutdownEvent last when asked.
  void EmitEvents(const std::string& controlId, bool withShutdown);

  // IBrowserViewObserver
  void OnPageEvent(const std::string& id, PageEvent event) override;
  void OnNewWindowRequested(const std::string& id, const std::string& url) override;
  void OnCloseRequested(const std::string& id) override;
  void OnCursorChanged(const std::string& id, UINT cursor) override;
  void OnTooltipChanged(const std::string& id, const std::string& text) override;
  void OnContextMenu(const std::string& id, UINT value) override;
  void OnRefreshKey(const std::string& id) override;
  void OnViewLost(const std::string& id) override;
  void OnPageMessage(const std::string& id, UINT callId, std::string text) override;

 private:
  // A request whose answer waits for the engine, with its own time limit.
  struct Deferred {
    std::unique_ptr<INMessage> request;
    unsigned timeout = 0;
  };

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
  void OnPageAnswer(const INMessage& message);
  void OnHostMessage(const INMessage& message);
  void OnRunScript(const INMessage& message);
  void OnPageMessageAnswer(UINT sequence, INT result);
  void OnResponse(const INMessage& message);
  void OnNewWindowAnswer(UINT sequence, const std::string& targetId);

  void Reply(const INMessage& request, INMessage& response);
  void ReplyPlain(const INMessage& request, INT result);
  void SendStatus(const std::string& controlId, INT status, bool replyFlag);

  unsigned Defer(std::unique_ptr<INMessage> request, unsigned milliseconds,
                 void (PluginRequestHandler::*onTimeout)(unsigned));
  std::unique_ptr<INMessage> TakeDeferred(unsigned serial);

  void AnswerNavigations(const std::string& id);
  void OnNavigateTimeout(unsigned serial);
  void FinishSnapshot(unsigned serial, const std::string& id, const FramePixels* pixels);
  void OnSnapshotTimeout(unsigned serial);
  void FinishScript(unsigned serial, const ScriptOutcome& outcome);
  void OnScriptTimeout(unsigned serial);
  void ReplyScript(const INMessage& request, INT result, UINT status, std::string_view text);

  // The call 'callId' ends with an error (the host refused it or was late).
  void FailCall(UINT callId, const char* why);
  // Keeps a mapping a reader may still open, for kTextMappingHoldMs.
  void HoldMapping(PluginExternal::PageTextMapping mapping);

  // The close check asks every page in turn; IeCloseReqs that arrive while it
  // runs share its answer.
  void StartCloseCheck();
  void AskNextPage();
  void OnPageAnswer(unsigned run, bool mayClose);
  void FinishCloseCheck(bool mayClose);

  void DropControl(const std::string& id);

  IMessageOutlet& m_outlet;
  const TestHook& m_hook;
  ControlRegistry m_controls;
  bool m_shutdownRequested = false;

  unsigned m_lastSerial = 0;
  std::map<unsigned, Deferred> m_deferred;                     // by serial
  std::map<std::string, std::vector<unsigned>> m_navigations;  // control id -> serials

  struct CloseCheck {
    unsigned run = 0;  // 0: none running
    unsigned timeout = 0;
    std::vector<std::unique_ptr<INMessage>> waiters;
    std::vector<std::string> pages;  // still to ask, in order
    std::string asking;              // the control whose page decides now
  } m_closeCheck;

  struct NewWindow {
    std::string openerId;
    std::string url;
  };
  std::map<UINT, NewWindow> m_newWindows;  // by the event's sequence

  // Page messages sent, until the module answers: by the event's sequence.
  struct SentPageMessage {
    std::string controlId;
    UINT callId = 0;
    PluginExternal::PageTextMapping mapping;
    unsigned timeout = 0;
  };
  std::map<UINT, SentPageMessage> m_sentPageMessages;
  // Calls waiting for the host's answer: call id -> control id, time limit.
  struct WaitingCall {
    std::string controlId;
    unsigned timeout = 0;
  };
  std::map<UINT, WaitingCall> m_calls;
  // Mappings of script results the module may still be reading, by serial,
  // with the timeout that lets each go.
  std::map<unsigned, std::pair<PluginExternal::PageTextMapping, unsigned>> m_heldMappings;

  // Tasks posted to the loop check it: the handler may be gone when they run.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
