// The module's side of the messages between page scripts and the host
// (IWebPageMessenger, IWebUI.h): routes each page message the plugin sends
// to the handler registered for its view, and sends the host's answers,
// posts and scripts to the plugin, waiting for its answer.
//
// Page messages are outside input: their text is bounded, checked as UTF-8
// and never logged (lengths and ids are, as arguments); a message is taken
// only from the plugin's node and only the handler of the control id the
// plugin names sees it.
//
// UI thread only. Embedded in the module object; keeps no state between calls.
#pragma once

#include <string>

#include "IWebUI.h"
#include "ThreadChecker.h"
#include "Win32.h"

namespace PluginExternal {
class PageMessageEvent;
}

class CWebPageMessenger : public IWebPageMessenger {
 public:
  // How long the module waits for the plugin's answer.
  static constexpr UINT kAnswerWaitMs = 5000;
  static constexpr UINT kScriptWaitMs = 10000;

  // Command 7701: reads the text, offers the event to its view's handler and
  // returns the result for the plugin's answer (kPageMessageTaken,
  // kPageMessageNoHandler or kPageMessageRefused).
  int OnPageMessage(PluginExternal::PageMessageEvent& event);

  // IWebPageMessenger
  bool ReadPageMessage(INMessage* message, PageMessage* out) override;
  bool AnswerCall(const char* viewId, UINT callId, bool ok, const char* text, UINT length) override;
  bool PostToPage(const char* viewId, const char* text, UINT length) override;
  bool RunScript(const char* viewId, const char* script, UINT length, std::string* json,
                 std::string* error) override;

 private:
  // Sends 'request' (its text put in already) and waits for the plain answer;
  // its result, or -1 when the plugin could not be reached or did not answer.
  static int Deliver(INMessage& request, const char* what);
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
