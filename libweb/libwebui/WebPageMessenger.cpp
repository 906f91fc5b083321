/*
 * Carries messages between page scripts and the host through the plugin process. Incoming page
 * messages arrive as PageMessageEvent objects. OnPageMessage checks that the sender is the
 * plugin's node, takes the event's text and stores it back on the event. It then offers the event
 * to the receive handler CKrnProxy holds for the view, and ReadPageMessage lets that handler read
 * the stored text. Outgoing calls (AnswerCall, PostToPage, RunScript) check that the view is
 * registered, put their text into a request through a PageTextMapping, send it and block for a
 * fixed time waiting for the plugin's answer.
 */
#include "WebPageMessenger.h"

#include <string_view>

#include "ExternalPluginBridge.h"
#include "KrnProxy.h"
#include "PluginExternal.h"
#include "PluginRequest.h"
#include "Tracer.h"
#include "WebWrapper.h"

using namespace PluginExternal;

namespace {

// A null pointer gives an empty view whatever the length, so callers may pass (nullptr, n); a
// non-null pointer must hold at least 'length' bytes.
std::string_view TextOf(const char* text, UINT length) {
  return text ? std::string_view(text, length) : std::string_view();
}

// A view the module shows (its wrapper is registered); logs when not.
bool KnownView(const char* viewId, const char* what) {
  // An empty id is refused before the registry lookup, and a null id is logged as an empty string.
  if (viewId && *viewId && WebWrapper::Exists(viewId)) return true;
  LOG_WARN("[!WU-PM!] %s: no such view [%s]", what, viewId ? viewId : "");
  return false;
}

// Puts 'text' into 'request'; logs a refusal.
template <class Request>
bool PutText(Request& request, std::string_view text, PageTextMapping& mapping, const char* what) {
  // Any refusal other than kNone ends the caller's work; only the text's size and the refusal's
  // description are logged, never the text itself.
  const PageText::Refusal refusal = request.PutText(text, mapping);
  if (refusal == PageText::Refusal::kNone) return true;
  LOG_WARN("[!WU-PM!] %s refused: %u bytes, %s", what, static_cast<unsigned>(text.size()),
           PageText::Describe(refusal));
  return false;
}

}  // namespace

int CWebPageMessenger::OnPageMessage(PageMessageEvent& event) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  const std::string viewId = event.GetControlId();
  // Only the plugin speaks for its pages.
  ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance();
  // While the bridge's plugin node id is still 0, every message is refused, even one whose source
  // node is also 0.
  if (!bridge || bridge->GetPluginNodeId() == 0 ||
      event.GetSourceNodeId() != bridge->GetPluginNodeId()) {
    LOG_WARN("[!WU-PM-OPM!] page message for [%s] from node %u, not the plugin's; refused",
             viewId.c_str(), event.GetSourceNodeId());
    return kPageMessageRefused;
  }
  PageText::Refusal why = PageText::Refusal::kNone;
  // TakeText reports through 'why' the reason it gave no text; that reason is logged only when the
  // view id is present.
  std::optional<std::string> text = event.TakeText(&why);
  if (!text || viewId.empty()) {
    LOG_WARN("[!WU-PM-OPM!] page message of [%s] refused: %u bytes, %s", viewId.c_str(),
             event.GetTextLength(), viewId.empty() ? "no view" : PageText::Describe(why));
    return kPageMessageRefused;
  }
  LOG_DEBUG("WU -- opm -- [%s] call %u, %u bytes", viewId.c_str(), event.GetCallId(),
            static_cast<unsigned>(text->size()));
  // The text is stored back on the event before the handler runs, so ReadPageMessage called from
  // the handler finds it through KeptText.
  event.KeepText(std::move(*text));
  CKrnProxy* proxy = CKrnProxy::PeekInstance();
  IReceiveHandler* handler = proxy ? proxy->GetHandler(viewId.c_str()) : nullptr;
  // A missing proxy, a view with no handler and a handler returning false all end as
  // kPageMessageNoHandler.
  if (handler && handler->OnReceive(&event)) return kPageMessageTaken;
  LOG_WARN("[!WU-PM-OPM!] no handler took the page message of [%s] (call %u)", viewId.c_str(),
           event.GetCallId());
  return kPageMessageNoHandler;
}

bool CWebPageMessenger::ReadPageMessage(INMessage* message, PageMessage* out) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  auto* event = dynamic_cast<PageMessageEvent*>(message);
  if (!event || !out) return false;
  // Prefers the text OnPageMessage stored on the event, and falls back to TakeText for an event
  // that did not pass through it.
  std::optional<std::string> text = event->KeptText();
  if (!text) text = event->TakeText();
  if (!text) return false;
  out->viewId = event->GetControlId();
  out->callId = event->GetCallId();
  // 'out' is written only on success; on every false return it is left untouched.
  out->text = std::move(*text);
  return true;
}

int CWebPageMessenger::Deliver(INMessage& request, const char* what) {
  if (!PluginRequest::Send(request)) {
    LOG_WARN("[!WU-PM-D!] %s: send failed", what);
    // Send failure and timeout both give -1, so callers cannot tell them apart; any other value is
    // the plugin's own result code.
    return -1;
  }
  MessageRsp response;
  if (!PluginRequest::Await(request, response, kAnswerWaitMs)) {
    LOG_WARN("[!WU-PM-D!] %s: no answer in %u ms", what, kAnswerWaitMs);
    return -1;
  }
  return response.GetResult();
}

bool CWebPageMessenger::AnswerCall(const char* viewId, UINT callId, bool ok, const char* text,
                                   UINT length) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!KnownView(viewId, "AnswerCall")) return false;
  PageAnswerReq request(kNewRequest);
  request.SetControlId(viewId);
  request.SetCallId(callId);
  request.SetStatus(ok ? PageAnswerReq::kStatusOk : PageAnswerReq::kStatusError);
  PageTextMapping mapping;  // held until the plugin has answered
  if (!PutText(request, TextOf(text, length), mapping, "AnswerCall")) return false;
  const int result = Deliver(request, "AnswerCall");
  // Deliver has already logged the -1 case, so only the plugin's other results are logged here;
  // for example, kPageMessageNoHandler gives a warning and a false return.
  if (result != kPageMessageTaken && result != -1) {
    LOG_WARN("[!WU-PM-AC!] answer to call %u of [%s] not delivered, result %d", callId, viewId,
             result);
  }
  return result == kPageMessageTaken;
}

bool CWebPageMessenger::PostToPage(const char* viewId, const char* text, UINT length) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (!KnownView(viewId, "PostToPage")) return false;
  HostMessageReq request(kNewRequest);
  request.SetControlId(viewId);
  PageTextMapping mapping;
  if (!PutText(request, TextOf(text, length), mapping, "PostToPage")) return false;
  const int result = Deliver(request, "PostToPage");
  if (result != kPageMessageTaken && result != -1) {
    LOG_WARN("[!WU-PM-PTP!] message for [%s] not delivered, result %d", viewId, result);
  }
  return result == kPageMessageTaken;
}

bool CWebPageMessenger::RunScript(const char* viewId, const char* script, UINT length,
                                  std::string* json, std::string* error) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // Every failure path goes through here: the log keeps only the first 200 characters, while
  // 'error', when given, receives the full reason.
  auto fail = [&](std::string why) {
    // The reason may be the page's text: an argument, and only its start.
    LOG_WARN("[!WU-PM-RS!] script for [%s]: %s", viewId ? viewId : "", why.substr(0, 200).c_str());
    if (error) *error = std::move(why);
    return false;
  };
  if (!KnownView(viewId, "RunScript")) return fail("no such view");
  RunScriptReq request(kNewRequest);
  request.SetControlId(viewId);
  PageTextMapping mapping;
  const PageText::Refusal refusal = request.PutText(TextOf(script, length), mapping);
  if (refusal != PageText::Refusal::kNone) {
    return fail(std::string("script refused: ") + PageText::Describe(refusal));
  }
  if (!PluginRequest::Send(request)) return fail("the plugin cannot be reached");
  RunScriptRsp response;
  if (!PluginRequest::Await(request, response, kScriptWaitMs)) {
    return fail("no result in " + std::to_string(kScriptWaitMs) + " ms");
  }
  // Released only once the plugin has answered, after the script's text has been delivered.
  mapping.Release();
  // Checked before the text is read, so an unknown view reports "no such view" even when the
  // response carries no readable text.
  if (response.GetResult() == kPageMessageUnknownControl) return fail("no such view");
  PageText::Refusal why = PageText::Refusal::kNone;
  std::optional<std::string> text = response.TakeText(&why);
  if (!text) return fail(std::string("the result cannot be read: ") + PageText::Describe(why));
  switch (response.GetStatus()) {
    case RunScriptRsp::kStatusJson:
      // A JSON status with any result other than kPageMessageTaken falls through to the failure
      // below, which reports the response's text.
      if (response.GetResult() != kPageMessageTaken) break;
      if (json) *json = std::move(*text);
      // On success 'error' is cleared and 'json' is filled only when given; a null 'json' discards
      // the result.
      if (error) error->clear();
      return true;
    case RunScriptRsp::kStatusNotSupported:
      return fail("not supported by the engine");
    default:
      break;
  }
  // The script's exception, or why the plugin refused it, as the plugin said.
  return fail(text->empty() ? "the script failed" : *text);
}
