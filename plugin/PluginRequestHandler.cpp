/*
 * Serves the module's requests and turns engine callbacks into events for the module. Requests the
 * engine answers later (snapshot, navigate, script) are copied and parked by Defer under a serial
 * with a timeout. Whichever comes first, the engine callback or the timeout, takes the request
 * through TakeDeferred and answers it; the other then finds nothing. A close check asks the pages
 * one at a time under a run number. Page-script messages are tracked by event sequence in
 * m_sentPageMessages and by call id in m_calls. Every main-loop callback captures the shared
 * m_alive flag, which the destructor clears, so callbacks that outlive the handler do nothing.
 */
#include "PluginRequestHandler.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "MainLoop.h"
#include "PluginExternal.h"
#include "TextConvert.h"
#include "TextFit.h"
#include "Tracer.h"
#include "UrlPolicy.h"

using namespace PluginExternal;

namespace {

// Yields null when the message is not of class T. Most handlers then return without any answer.
template <class T>
const T* As(const INMessage& message) {
  return dynamic_cast<const T*>(&message);
}

// The copy outlives the incoming message, which is only valid during Handle, so a parked request
// can still be answered later.
template <class T>
std::unique_ptr<INMessage> Copy(const T& message) {
  return std::make_unique<T>(message);
}

// Answers the module did not take within this many new-window events are forgotten.
constexpr size_t kMaxPendingNewWindows = 64;

}  // namespace

PluginRequestHandler::PluginRequestHandler(IMessageOutlet& outlet, const TestHook& hook,
                                           IBrowserEngine& engine)
    : m_outlet(outlet), m_hook(hook), m_controls(engine, *this) {}

// The flag is cleared first, so callbacks already queued or arriving from the engine return at
// once. The timeouts are then cancelled and the controls closed.
PluginRequestHandler::~PluginRequestHandler() {
  *m_alive = false;
  for (auto& [serial, deferred] : m_deferred) MainLoop::CancelTimeout(deferred.timeout);
  for (auto& [sequence, sent] : m_sentPageMessages) MainLoop::CancelTimeout(sent.timeout);
  for (auto& [callId, call] : m_calls) MainLoop::CancelTimeout(call.timeout);
  for (auto& [serial, held] : m_heldMappings) MainLoop::CancelTimeout(held.second);
  MainLoop::CancelTimeout(m_closeCheck.timeout);
  m_controls.CloseAll();
}

void PluginRequestHandler::Handle(const INMessage& message) {
  const UINT command = message.GetCommand();
  LOG_DEBUG("PRH -- h -- command: %u, sequence: %u, is response: %s, source: %u", command,
            message.GetSequence(), message.IsResponse() ? "true" : "false",
            message.GetSourceNodeId());
  // Responses never reach the exit hook or the request switch.
  if (message.IsResponse()) return OnResponse(message);
  if (m_hook.exitOnCommand != 0 && m_hook.exitOnCommand == command) {
    LOG_WARN("PRH -- h -- test hook: exit on command %u", command);
    // std::_Exit ends the process without running destructors or flushing, and without answering
    // the command.
    std::_Exit(TestHook::kExitOnCommandCode);
  }
  switch (command) {
    case kAttach:
      return OnAttach(message);
    case kShutdown:
      return OnShutdown(message);
    case kCreateControl:
      return OnCreateControl(message);
    case kCloseControl:
      return OnCloseControl(message);
    case kSetControlInfo:
      return OnSetControlInfo(message);
    case kGetControlSnapshoot:
      return OnGetSnapshot(message);
    case kGetControlHWND:
      return OnGetWindow(message);
    case kIeNavigate:
      return OnNavigate(message);
    case kIeGetTitle:
      return OnGetTitle(message);
    case kIeClose:
      return OnIeClose(message);
    case kWebbrowserShowDevtools:
      return OnShowDevtools(message);
    case kPageAnswer:
      return OnPageAnswer(message);
    case kHostMessage:
      return OnHostMessage(message);
    case kRunScript:
      return OnRunScript(message);
    default:
      LOG_WARN("[!PL-PRH-H!] no handler for command %u", command);
  }
}

// The test hook can drop the answer, delay it (blocking the main loop for lateMs) or send it one
// byte short through the outlet's truncate.
void PluginRequestHandler::Reply(const INMessage& request, INMessage& response) {
  if (m_hook.silent) {
    LOG_WARN("PRH -- r -- test hook: silent, command %u not answered", request.GetCommand());
    return;
  }
  if (m_hook.lateMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_hook.lateMs));
  if (!m_outlet.SendReply(request, response, m_hook.badSize ? 1 : 0)) {
    LOG_WARN("[!PL-PRH-R!] answer failed,command = %u,sequence = %u", request.GetCommand(),
             request.GetSequence());
  }
}

void PluginRequestHandler::ReplyPlain(const INMessage& request, INT result) {
  MessageRsp response(request, result);
  Reply(request, response);
}

void PluginRequestHandler::SendStatus(const std::string& controlId, INT status, bool replyFlag) {
  IeStatusChangedEvent event(kNewRequest);
  event.SetControlId(controlId);
  event.SetStatus(status);
  event.SetReplyFlag(replyFlag);
  m_outlet.SendEvent(event);
}

// Serials come from m_lastSerial, a counter shared with close-check runs and held mappings. They
// only grow, so a late callback never matches a newer entry. The deferred entry is in place before
// the timeout is added, and the timeout callback works only while that entry still exists.
unsigned PluginRequestHandler::Defer(std::unique_ptr<INMessage> request, unsigned milliseconds,
                                     void (PluginRequestHandler::*onTimeout)(unsigned)) {
  const unsigned serial = ++m_lastSerial;
  Deferred& deferred = m_deferred[serial];
  deferred.request = std::move(request);
  deferred.timeout = MainLoop::AddTimeout(milliseconds, [this, alive = m_alive, serial, onTimeout] {
    if (!*alive) return;
    const auto found = m_deferred.find(serial);
    if (found == m_deferred.end()) return;
    found->second.timeout = 0;  // it is running: nothing to cancel any more
    (this->*onTimeout)(serial);
  });
  return serial;
}

// Returns null when the serial was already taken by the timeout or the callback. The loser of that
// race sees null and does nothing.
std::unique_ptr<INMessage> PluginRequestHandler::TakeDeferred(unsigned serial) {
  const auto found = m_deferred.find(serial);
  if (found == m_deferred.end()) return nullptr;
  // Cancels the timeout unless the timeout itself is the caller. The running timeout set its id to
  // 0 first, so nothing is cancelled in that case.
  MainLoop::CancelTimeout(found->second.timeout);
  std::unique_ptr<INMessage> request = std::move(found->second.request);
  m_deferred.erase(found);
  return request;
}

void PluginRequestHandler::OnAttach(const INMessage& message) {
  const auto* request = As<AttachReq>(message);
  if (!request) return;
  const std::string group = request->GetGroupName();
  LOG_INFO("PRH -- a -- module node %u group [%s]", request->GetSourceNodeId(), group.c_str());
  m_outlet.OnAttached(request->GetSourceNodeId(), group);
  // The route is recorded before the answer, so the answer and all later events use the module's
  // group.
  ReplyPlain(*request, 0);
  if (m_hook.emitAll) EmitEvents(kHookControlId, true);
}

void PluginRequestHandler::OnShutdown(const INMessage& message) {
  // The answer goes first, then the shutdown event, then every control is closed. After that, only
  // the flag is set here.
  ReplyPlain(message, 0);
  ShutdownEvent event(kNewRequest);
  m_outlet.SendEvent(event);
  m_controls.CloseAll();
  m_shutdownRequested = true;
}

void PluginRequestHandler::OnCreateControl(const INMessage& message) {
  const auto* request = As<CreateControlReq>(message);
  if (!request) return;
  CreateControlRsp response(*request);
  BrowserControl* control = m_controls.Create(request->GetParentWindow(), request->GetFlags());
  if (!control) {
    LOG_ERROR("[!PL-PRH-CC!] no view over host window 0x%x",
              HandleToValue(request->GetParentWindow()));
    response.SetResult(kResultFailed);
    Reply(*request, response);
    return;
  }
  // The module sends no position yet; the first SetControlInfoReq places it.
  ControlPlacement placement;
  // A position is used only when both x and width differ from kNoPosition. Otherwise the control
  // keeps the default-constructed placement.
  if (request->GetX() != kNoPosition && request->GetWidth() != kNoPosition) {
    placement = {request->GetX(), request->GetY(), request->GetWidth(), request->GetHeight(),
                 kShowCommandHide};
  }
  control->SetPlacement(placement);
  LOG_INFO("PRH -- cc -- control [%s] parent 0x%x flags %u window 0x%x", control->Id().c_str(),
           HandleToValue(control->Parent()), control->Flags(), HandleToValue(control->Window()));
  response.SetControlId(control->Id());
  Reply(*request, response);
  if (m_hook.emitOnCreate) EmitEvents(control->Id(), false);
}

void PluginRequestHandler::OnCloseControl(const INMessage& message) {
  const auto* request = As<CloseControlReq>(message);
  if (!request) return;
  const std::string id = request->GetControlId();
  const bool known = m_controls.Find(id) != nullptr;
  if (known) {
    DropControl(id);
  } else {
    LOG_WARN("[!PL-PRH-CC!] unknown control [%s]", id.c_str());
  }
  // An unknown control is still answered, with kResultUnknownControl.
  ReplyPlain(*request, known ? 0 : kResultUnknownControl);
}

void PluginRequestHandler::DropControl(const std::string& id) {
  // Navigations waiting for this page are answered: the module asked, the page is gone.
  AnswerNavigations(id);
  m_controls.Close(id);
  // The close check cannot get an answer from a closed page, so it moves to the next page.
  if (m_closeCheck.run != 0 && m_closeCheck.asking == id) AskNextPage();
}

void PluginRequestHandler::OnSetControlInfo(const INMessage& message) {
  const auto* request = As<SetControlInfoReq>(message);
  if (!request) return;
  BrowserControl* control = m_controls.Find(request->GetControlId());
  if (control) {
    control->SetPlacement({request->GetX(), request->GetY(), request->GetWidth(),
                           request->GetHeight(), request->GetShowCommand()});
  } else {
    LOG_WARN("[!PL-PRH-SCI!] unknown control [%s]", request->GetControlId().c_str());
  }
  ReplyPlain(*request, control ? 0 : kResultUnknownControl);
}

void PluginRequestHandler::OnGetSnapshot(const INMessage& message) {
  const auto* request = As<GetControlSnapshootReq>(message);
  if (!request) return;
  const std::string id = request->GetControlId();
  BrowserControl* control = m_controls.Find(id);
  if (!control) {
    LOG_WARN("[!PL-PRH-GS!] unknown control [%s]", id.c_str());
    GetControlSnapshootRsp response(*request);
    response.SetResult(kResultUnknownControl);
    Reply(*request, response);
    return;
  }
  // The request is parked before TakeSnapshot is called. A callback run even during that call then
  // finds its serial.
  const unsigned serial =
      Defer(Copy(*request), kSnapshotAnswerMs, &PluginRequestHandler::OnSnapshotTimeout);
  control->View().TakeSnapshot([this, alive = m_alive, serial, id](const FramePixels* pixels) {
    if (*alive) FinishSnapshot(serial, id, pixels);
  });
}

void PluginRequestHandler::FinishSnapshot(unsigned serial, const std::string& id,
                                          const FramePixels* pixels) {
  std::unique_ptr<INMessage> request = TakeDeferred(serial);
  if (!request) {
    LOG_WARN("[!PL-PRH-FS!] snapshot of [%s] came after its answer", id.c_str());
    return;
  }
  GetControlSnapshootRsp response(*request);
  BrowserControl* control = m_controls.Find(id);
  // The name stays empty when the control is gone, pixels are null or publishing fails, and the
  // answer is then kResultFailed. The name travels in the response's control-id field.
  const std::string name = control && pixels ? control->PublishSnapshot(*pixels) : std::string();
  if (name.empty()) {
    LOG_WARN("[!PL-PRH-FS!] no snapshot of [%s]", id.c_str());
    response.SetResult(kResultFailed);
  }
  response.SetControlId(name);
  Reply(*request, response);
}

void PluginRequestHandler::OnSnapshotTimeout(unsigned serial) {
  std::unique_ptr<INMessage> request = TakeDeferred(serial);
  if (!request) return;
  LOG_WARN("[!PL-PRH-ST!] snapshot not ready in %u ms", kSnapshotAnswerMs);
  GetControlSnapshootRsp response(*request);
  response.SetResult(kResultFailed);
  Reply(*request, response);
}

void PluginRequestHandler::OnGetWindow(const INMessage& message) {
  const auto* request = As<GetControlHWNDReq>(message);
  if (!request) return;
  GetControlHWNDRsp response(*request);
  BrowserControl* control = m_controls.Find(request->GetControlId());
  if (!control) {
    LOG_WARN("[!PL-PRH-GW!] unknown control [%s]", request->GetControlId().c_str());
    response.SetResult(kResultUnknownControl);
  } else {
    response.SetWindow(control->Window());
    // A control without a window is answered kResultFailed, carrying the null window.
    if (!control->Window()) response.SetResult(kResultFailed);
  }
  Reply(*request, response);
}

void PluginRequestHandler::OnNavigate(const INMessage& message) {
  const auto* request = As<IeNavigateReq>(message);
  if (!request) return;
  const std::string id = request->GetControlId();
  BrowserControl* control = m_controls.Find(id);
  if (!control) {
    LOG_WARN("[!PL-PRH-N!] unknown control [%s]", id.c_str());
    ReplyPlain(*request, kResultUnknownControl);
    return;
  }
  const std::u16string url = request->GetUrl();
  // A refused address gets both the answer kResultRefused and a navigate-error status event. The
  // view is not asked to load it.
  if (!UrlPolicy::IsAllowed(url)) {
    TLOGW(kTraceWarning, u"[!PL-PRH-N!] address refused: [%s]", url.c_str());
    ReplyPlain(*request, kResultRefused);
    SendStatus(id, kStatusNavigateError, false);
    return;
  }
  TLOGW(kTraceInfo, u"PRH -- n -- [%s]", url.c_str());
  // The answer says the navigation started; the events say how it went.
  m_navigations[id].push_back(
      Defer(Copy(*request), kNavigateAnswerMs, &PluginRequestHandler::OnNavigateTimeout));
  control->View().Navigate(url);
}

void PluginRequestHandler::AnswerNavigations(const std::string& id) {
  const auto found = m_navigations.find(id);
  if (found == m_navigations.end()) return;
  // The list is moved out and the entry erased before answering. TakeDeferred also cancels each
  // timeout, so no navigation is answered twice.
  const std::vector<unsigned> serials = std::move(found->second);
  m_navigations.erase(found);
  for (unsigned serial : serials) {
    if (std::unique_ptr<INMessage> request = TakeDeferred(serial)) ReplyPlain(*request, 0);
  }
}

void PluginRequestHandler::OnNavigateTimeout(unsigned serial) {
  std::unique_ptr<INMessage> request = TakeDeferred(serial);
  if (!request) return;
  // Only OnNavigate defers with this callback, so the parked request is an IeNavigateReq.
  const std::string id = static_cast<const IeNavigateReq&>(*request).GetControlId();
  LOG_WARN("[!PL-PRH-NT!] [%s] load not started in %u ms; answered", id.c_str(), kNavigateAnswerMs);
  auto& serials = m_navigations[id];
  std::erase(serials, serial);
  if (serials.empty()) m_navigations.erase(id);
  // A load that has not started in time is still answered 0, the same as a started one.
  ReplyPlain(*request, 0);
}

void PluginRequestHandler::OnGetTitle(const INMessage& message) {
  const auto* request = As<IeGetTitleReq>(message);
  if (!request) return;
  IeGetTitleRsp response(*request);
  BrowserControl* control = m_controls.Find(request->GetControlId());
  if (!control) {
    LOG_WARN("[!PL-PRH-GT!] unknown control [%s]", request->GetControlId().c_str());
    response.SetResult(kResultUnknownControl);
  } else {
    // The title is fitted to the kTitleSize field of the response.
    response.SetTitle(TextFit::Utf16(control->View().Title(), kTitleSize));
  }
  Reply(*request, response);
}

void PluginRequestHandler::OnIeClose(const INMessage& message) {
  // Each IeClose joins the waiters, and one run answers all of them. A request arriving during a
  // run shares that run's result.
  m_closeCheck.waiters.push_back(Copy(static_cast<const IeCloseReq&>(message)));
  if (m_closeCheck.run == 0) StartCloseCheck();
}

void PluginRequestHandler::StartCloseCheck() {
  // Each run gets a fresh number from the shared counter. Its timeout and the page callbacks
  // compare it, so those of an ended run do nothing.
  const unsigned run = ++m_lastSerial;
  m_closeCheck.run = run;
  m_closeCheck.pages = m_controls.Ids();
  // One timeout covers the whole run, not each page. When it fires, the page being asked is told
  // to stop and the answer is "may not close".
  m_closeCheck.timeout = MainLoop::AddTimeout(kCloseAnswerMs, [this, alive = m_alive, run] {
    if (!*alive || m_closeCheck.run != run) return;
    m_closeCheck.timeout = 0;
    LOG_WARN("[!PL-PRH-CT!] page [%s] did not answer in %u ms; it stays",
             m_closeCheck.asking.c_str(), kCloseAnswerMs);
    if (BrowserControl* control = m_controls.Find(m_closeCheck.asking)) {
      control->View().AbortCloseCheck();
    }
    FinishCloseCheck(false);
  });
  LOG_INFO("PRH -- scc -- asking %zu pages", m_closeCheck.pages.size());
  AskNextPage();
}

void PluginRequestHandler::AskNextPage() {
  // Pages are taken in the order of Ids() at the start of the run, and those closed since are
  // skipped. With no pages left, or none at all, the answer is "may close".
  while (!m_closeCheck.pages.empty()) {
    const std::string id = m_closeCheck.pages.front();
    m_closeCheck.pages.erase(m_closeCheck.pages.begin());
    BrowserControl* control = m_controls.Find(id);
    if (!control) continue;
    m_closeCheck.asking = id;
    // A page may answer at once; nothing below this call may touch the run.
    control->View().CheckClose([this, alive = m_alive, run = m_closeCheck.run](bool mayClose) {
      if (*alive) OnPageAnswer(run, mayClose);
    });
    return;
  }
  FinishCloseCheck(true);
}

void PluginRequestHandler::OnPageAnswer(unsigned run, bool mayClose) {
  // Answers from an ended run are ignored. The first page that refuses ends the run with false,
  // and each yes moves on to the next page.
  if (run != m_closeCheck.run) return;
  LOG_INFO("PRH -- opa -- page [%s] may close: %d", m_closeCheck.asking.c_str(), mayClose ? 1 : 0);
  if (!mayClose) return FinishCloseCheck(false);
  AskNextPage();
}

void PluginRequestHandler::FinishCloseCheck(bool mayClose) {
  MainLoop::CancelTimeout(m_closeCheck.timeout);
  // The waiters are moved out and the state reset before any reply. Run 0 then lets stale
  // callbacks fall through, and a new IeClose starts a fresh run.
  std::vector<std::unique_ptr<INMessage>> waiters = std::move(m_closeCheck.waiters);
  m_closeCheck = CloseCheck{};
  for (const auto& request : waiters) {
    IeCloseRsp response(*request);
    response.SetCloseFlag(mayClose);
    Reply(*request, response);
  }
}

void PluginRequestHandler::OnShowDevtools(const INMessage& message) {
  const auto* request = As<WebbrowserShowDevtoolsReq>(message);
  if (!request) return;
  // The module expects no answer.
  BrowserControl* control = m_controls.Find(request->GetControlId());
  if (!control) {
    LOG_WARN("[!PL-PRH-SD!] unknown control [%s]", request->GetControlId().c_str());
    return;
  }
  const bool shown = control->View().ShowDevTools();
  LOG_INFO("PRH -- sd -- control [%s] developer tools shown: %d", request->GetControlId().c_str(),
           shown ? 1 : 0);
}

void PluginRequestHandler::OnResponse(const INMessage& message) {
  if (const auto* status = As<IeStatusChangedRsp>(message)) {
    LOG_INFO("PRH -- r -- IeStatusChangedRsp value %d", status->GetValue());
  } else if (message.GetCommand() == kPageMessage && As<MessageRsp>(message)) {
    OnPageMessageAnswer(message.GetSequence(), As<MessageRsp>(message)->GetResult());
  } else if (const auto* newWindow = As<IeNewWindowRsp>(message)) {
    LOG_INFO("PRH -- r -- IeNewWindowRsp control [%s]", newWindow->GetControlId().c_str());
    OnNewWindowAnswer(newWindow->GetSequence(), newWindow->GetControlId());
  } else {
    LOG_INFO("PRH -- r -- answer to command %u", message.GetCommand());
  }
}

// The module's answer names the control, by sequence of the event, where the new window opens.
// Answers with no matching entry, such as those already evicted or those to the test hook's
// events, are ignored.
void PluginRequestHandler::OnNewWindowAnswer(UINT sequence, const std::string& targetId) {
  const auto found = m_newWindows.find(sequence);
  if (found == m_newWindows.end()) return;
  const NewWindow request = std::move(found->second);
  m_newWindows.erase(found);
  BrowserControl* target = m_controls.Find(targetId);
  if (!target) {
    LOG_WARN("[!PL-PRH-NWA!] no control [%s] for the new window of [%s]", targetId.c_str(),
             request.openerId.c_str());
    return;
  }
  const std::u16string url = Utf8ToUtf16(request.url);
  // The opener's address is checked again before the target loads it. A refusal goes to the target
  // control as a navigate-error status.
  if (!UrlPolicy::IsAllowed(url)) {
    LOG_WARN("[!PL-PRH-NWA!] new window address refused: [%s]", request.url.c_str());
    SendStatus(targetId, kStatusNavigateError, false);
    return;
  }
  target->View().Navigate(url);
}

// The start and failure events also answer the navigations parked for the control.
void PluginRequestHandler::OnPageEvent(const std::string& id, PageEvent event) {
  switch (event) {
    case PageEvent::kStarted:
      AnswerNavigations(id);
      return SendStatus(id, kStatusStateChange, false);
    case PageEvent::kCommitted:
      return SendStatus(id, kStatusNavigateComplete, false);
    case PageEvent::kFinished:
      return SendStatus(id, kStatusDocumentComplete, false);
    case PageEvent::kFailed:
      AnswerNavigations(id);
      return SendStatus(id, kStatusNavigateError, false);
  }
}

void PluginRequestHandler::OnNewWindowRequested(const std::string& id, const std::string& url) {
  LOG_INFO("PRH -- onw -- [%s] asks for a new window on [%s]", id.c_str(), url.c_str());
  IeNewWindowEvent event(kNewRequest);
  event.SetControlId(id);
  // The entry is stored under the event's own sequence, which the module's IeNewWindowRsp carries
  // back.
  if (m_newWindows.size() >= kMaxPendingNewWindows) m_newWindows.erase(m_newWindows.begin());
  m_newWindows[event.GetSequence()] = {id, url};
  m_outlet.SendEvent(event);
}

void PluginRequestHandler::OnCloseRequested(const std::string& id) {
  LOG_INFO("PRH -- ocr -- page [%s] asks to close", id.c_str());
  // This status is the only one sent with the reply flag set outside the test hook.
  SendStatus(id, kStatusClosing, true);
}

void PluginRequestHandler::OnCursorChanged(const std::string& id, UINT cursor) {
  WebbrowserCursorEvent event(kNewRequest);
  event.SetControlId(id);
  event.SetValue(cursor);
  m_outlet.SendEvent(event);
}

void PluginRequestHandler::OnTooltipChanged(const std::string& id, const std::string& text) {
  WebbrowserTooltipEvent event(kNewRequest);
  event.SetControlId(id);
  event.SetText(TextFit::Ansi(text, kTooltipSize));
  m_outlet.SendEvent(event);
}

void PluginRequestHandler::OnContextMenu(const std::string& id, UINT value) {
  WebbrowserContextMenuEvent event(kNewRequest);
  event.SetControlId(id);
  event.SetValue(value);
  m_outlet.SendEvent(event);
}

void PluginRequestHandler::OnRefreshKey(const std::string& id) {
  RefreshPageReq request(kNewRequest);
  request.SetControlId(id);
  m_outlet.SendEvent(request);
}

void PluginRequestHandler::OnViewLost(const std::string& id) {
  LOG_ERROR("[!PL-PRH-OVL!] the window of [%s] is gone with its host; control dropped", id.c_str());
  // The drop runs later from the main loop, after this callback returns. It happens only if the
  // handler is still alive and the control still exists.
  MainLoop::Post([this, alive = m_alive, id] {
    if (*alive && m_controls.Find(id)) DropControl(id);
  });
}

// These are test-hook events only: a fixed set of events for 'controlId', plus a shutdown event
// when asked.
void PluginRequestHandler::EmitEvents(const std::string& controlId, bool withShutdown) {
  LOG_WARN("PRH -- ee -- test hook: events for [%s]", controlId.c_str());
  IeNewWindowEvent newWindow(kNewRequest);
  newWindow.SetControlId(controlId);
  m_outlet.SendEvent(newWindow);

  RefreshPageReq refresh(kNewRequest);
  refresh.SetControlId(controlId);
  m_outlet.SendEvent(refresh);

  WebbrowserCursorEvent cursor(kNewRequest);
  cursor.SetControlId(controlId);
  cursor.SetValue(1);
  m_outlet.SendEvent(cursor);

  // A tooltip that fills its whole field, without a terminating NUL.
  WebbrowserTooltipEvent tooltip(kNewRequest);
  tooltip.SetControlId(controlId);
  std::vector<std::uint8_t> image(
      static_cast<const std::uint8_t*>(tooltip.GetData()),
      static_cast<const std::uint8_t*>(tooltip.GetData()) + tooltip.GetSize());
  // The tooltip's text field is filled with 'T' up to kTooltipSize, with no NUL. Parse then
  // reloads those bytes into the event object.
  std::memset(image.data() + offsetof(wire::WebbrowserTooltipEvent, text), 'T', kTooltipSize);
  tooltip.Parse(image.data(), static_cast<UINT>(image.size()));
  m_outlet.SendEvent(tooltip);

  WebbrowserContextMenuEvent menu(kNewRequest);
  menu.SetControlId(controlId);
  menu.SetValue(2);
  m_outlet.SendEvent(menu);

  SendStatus(controlId, kStatusDocumentComplete, true);

  if (withShutdown) {
    ShutdownEvent shutdown(kNewRequest);
    m_outlet.SendEvent(shutdown);
  }
}

// ---- messages between page script and host ----

void PluginRequestHandler::OnPageMessage(const std::string& id, UINT callId, std::string text) {
  PageMessageEvent event(kNewRequest);
  event.SetControlId(id);
  event.SetCallId(callId);
  SentPageMessage sent;
  // Large text may be held in a mapping that must stay alive until the module answers. A refused
  // text settles the page's call at once, if there is one.
  const PageText::Refusal refusal = event.PutText(text, sent.mapping);
  if (refusal != PageText::Refusal::kNone) {
    LOG_WARN("[!PL-PRH-OPM!] [%s] page message of %zu bytes not sent: %s", id.c_str(), text.size(),
             PageText::Describe(refusal));
    if (BrowserControl* control = callId ? m_controls.Find(id) : nullptr) {
      control->View().SettleCall(callId, false, "vistra: the message cannot be sent to the host");
    }
    return;
  }
  LOG_DEBUG("PRH -- opm -- [%s] call %u, %zu bytes%s", id.c_str(), callId, text.size(),
            sent.mapping.Held() ? " (mapping)" : "");
  const UINT sequence = event.GetSequence();
  // Call id 0 means the page waits for no reply. Otherwise m_calls keeps the call with its own
  // timeout, and callLimitMs of the test hook replaces kCallLimitMs.
  if (callId != 0) {
    const unsigned limit = m_hook.callLimitMs ? m_hook.callLimitMs : kCallLimitMs;
    m_calls[callId] = {id, MainLoop::AddTimeout(limit, [this, alive = m_alive, callId, limit] {
                         if (!*alive) return;
                         const auto found = m_calls.find(callId);
                         if (found == m_calls.end()) return;
                         found->second.timeout = 0;
                         LOG_WARN("[!PL-PRH-CL!] call %u not answered in %u ms", callId, limit);
                         FailCall(callId, "vistra: the host did not answer in time");
                       })};
  }
  sent.controlId = id;
  sent.callId = callId;
  // The mapping waits for the module's answer, at most this long.
  sent.timeout = MainLoop::AddTimeout(kTextMappingHoldMs, [this, alive = m_alive, sequence] {
    if (!*alive) return;
    const auto found = m_sentPageMessages.find(sequence);
    if (found == m_sentPageMessages.end()) return;
    LOG_WARN("[!PL-PRH-OPM!] page message %u of [%s] never answered", sequence,
             found->second.controlId.c_str());
    m_sentPageMessages.erase(found);
  });
  // The entry exists before SendEvent, so the failure path below can find it through
  // OnPageMessageAnswer.
  m_sentPageMessages.emplace(sequence, std::move(sent));
  if (!m_outlet.SendEvent(event)) {
    LOG_WARN("[!PL-PRH-OPM!] [%s] page message not sent", id.c_str());
    // A send that fails counts as a refused answer, which frees the mapping and fails the call.
    OnPageMessageAnswer(sequence, kPageMessageRefused);
  }
}

void PluginRequestHandler::OnPageMessageAnswer(UINT sequence, INT result) {
  const auto found = m_sentPageMessages.find(sequence);
  if (found == m_sentPageMessages.end()) return;
  MainLoop::CancelTimeout(found->second.timeout);
  const UINT callId = found->second.callId;
  m_sentPageMessages.erase(found);  // the module has read the text: the mapping goes
  // Nothing more happens when the module took the text or when no call waits. Otherwise the call
  // fails with a reason that names the result.
  if (result == kPageMessageTaken || callId == 0) return;
  FailCall(callId, result == kPageMessageNoHandler
                       ? "vistra: no handler of the host takes this page's messages"
                       : "vistra: the host refused the message");
}

// Does nothing when the call was already settled or timed out. The page hears only when its
// control still exists.
void PluginRequestHandler::FailCall(UINT callId, const char* why) {
  const auto found = m_calls.find(callId);
  if (found == m_calls.end()) return;
  MainLoop::CancelTimeout(found->second.timeout);
  const std::string controlId = found->second.controlId;
  m_calls.erase(found);
  if (BrowserControl* control = m_controls.Find(controlId)) {
    control->View().SettleCall(callId, false, why);
  }
}

void PluginRequestHandler::OnPageAnswer(const INMessage& message) {
  const auto* request = As<PageAnswerReq>(message);
  if (!request) return;
  const std::string id = request->GetControlId();
  BrowserControl* control = m_controls.Find(id);
  if (!control) {
    LOG_WARN("[!PL-PRH-PA!] unknown control [%s]", id.c_str());
    return ReplyPlain(*request, kPageMessageUnknownControl);
  }
  PageText::Refusal why = PageText::Refusal::kNone;
  const std::optional<std::string> text = request->TakeText(&why);
  if (!text) {
    LOG_WARN("[!PL-PRH-PA!] answer for [%s] refused: %s", id.c_str(), PageText::Describe(why));
    return ReplyPlain(*request, kPageMessageRefused);
  }
  const UINT callId = request->GetCallId();
  const auto call = m_calls.find(callId);
  // The call must exist and belong to the same control. Otherwise, or when the view no longer
  // knows the call, the answer is kPageMessageNoSuchCall.
  const bool waiting = call != m_calls.end() && call->second.controlId == id;
  if (waiting) {
    // The call is taken out before SettleCall, so its timeout cannot fail it afterwards.
    MainLoop::CancelTimeout(call->second.timeout);
    m_calls.erase(call);
  }
  const bool ok = request->GetStatus() == PageAnswerReq::kStatusOk;
  if (!waiting || !control->View().SettleCall(callId, ok, *text)) {
    LOG_WARN("[!PL-PRH-PA!] no call %u of [%s] waits", callId, id.c_str());
    return ReplyPlain(*request, kPageMessageNoSuchCall);
  }
  ReplyPlain(*request, kPageMessageTaken);
}

void PluginRequestHandler::OnHostMessage(const INMessage& message) {
  const auto* request = As<HostMessageReq>(message);
  if (!request) return;
  const std::string id = request->GetControlId();
  BrowserControl* control = m_controls.Find(id);
  if (!control) {
    LOG_WARN("[!PL-PRH-HM!] unknown control [%s]", id.c_str());
    return ReplyPlain(*request, kPageMessageUnknownControl);
  }
  PageText::Refusal why = PageText::Refusal::kNone;
  // TakeText gives the text or, through 'why', the reason it was refused.
  std::optional<std::string> text = request->TakeText(&why);
  if (!text) {
    LOG_WARN("[!PL-PRH-HM!] message for [%s] refused: %s", id.c_str(), PageText::Describe(why));
    return ReplyPlain(*request, kPageMessageRefused);
  }
  // The view's result decides between taken and refused.
  const bool taken = control->View().PostToPage(std::move(*text));
  ReplyPlain(*request, taken ? kPageMessageTaken : kPageMessageRefused);
}

void PluginRequestHandler::OnRunScript(const INMessage& message) {
  const auto* request = As<RunScriptReq>(message);
  if (!request) return;
  const std::string id = request->GetControlId();
  BrowserControl* control = m_controls.Find(id);
  if (!control) {
    LOG_WARN("[!PL-PRH-RS!] unknown control [%s]", id.c_str());
    // Script failures are answered through ReplyScript, which gives an error status and a reason
    // text.
    return ReplyScript(*request, kPageMessageUnknownControl, RunScriptRsp::kStatusScriptError,
                       "no such view");
  }
  PageText::Refusal why = PageText::Refusal::kNone;
  const std::optional<std::string> script = request->TakeText(&why);
  if (!script) {
    LOG_WARN("[!PL-PRH-RS!] script for [%s] refused: %s", id.c_str(), PageText::Describe(why));
    return ReplyScript(*request, kPageMessageRefused, RunScriptRsp::kStatusScriptError,
                       std::string("the script is ") + PageText::Describe(why));
  }
  // The script is parked before RunScript, so an immediate callback finds its serial.
  const unsigned serial =
      Defer(Copy(*request), kScriptAnswerMs, &PluginRequestHandler::OnScriptTimeout);
  control->View().RunScript(*script, [this, alive = m_alive, serial](const ScriptOutcome& outcome) {
    if (*alive) FinishScript(serial, outcome);
  });
}

void PluginRequestHandler::FinishScript(unsigned serial, const ScriptOutcome& outcome) {
  std::unique_ptr<INMessage> request = TakeDeferred(serial);
  if (!request) {
    LOG_WARN("[!PL-PRH-FS!] script result came after its answer");
    return;
  }
  switch (outcome.status) {
    case ScriptOutcome::Status::kJson:
      // An oversized JSON result becomes an error answer instead of being cut, since cut JSON
      // would not parse.
      if (outcome.text.size() > kMaxPageTextBytes) {
        return ReplyScript(*request, kPageMessageTaken, RunScriptRsp::kStatusScriptError,
                           "the result is larger than 1048576 bytes");
      }
      return ReplyScript(*request, kPageMessageTaken, RunScriptRsp::kStatusJson, outcome.text);
    case ScriptOutcome::Status::kNotSupported:
      return ReplyScript(*request, kPageMessageTaken, RunScriptRsp::kStatusNotSupported,
                         outcome.text);
    case ScriptOutcome::Status::kError:
      break;
  }
  // An exception's message, cut to the limit before a character that would not fit.
  std::string_view text = outcome.text;
  if (text.size() > kMaxPageTextBytes) {
    size_t cut = kMaxPageTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  ReplyScript(*request, kPageMessageTaken, RunScriptRsp::kStatusScriptError, text);
}

void PluginRequestHandler::OnScriptTimeout(unsigned serial) {
  std::unique_ptr<INMessage> request = TakeDeferred(serial);
  if (!request) return;
  LOG_WARN("[!PL-PRH-ST!] script not finished in %u ms", kScriptAnswerMs);
  ReplyScript(*request, kPageMessageTaken, RunScriptRsp::kStatusScriptError,
              "the script did not finish in " + std::to_string(kScriptAnswerMs) + " ms");
}

void PluginRequestHandler::ReplyScript(const INMessage& request, INT result, UINT status,
                                       std::string_view text) {
  // The result code says the request was handled, while the status and text say how the script
  // ended. Text that cannot be placed is replaced by a short error.
  RunScriptRsp response(request, result);
  response.SetStatus(status);
  PageTextMapping mapping;
  if (response.PutText(text, mapping) != PageText::Refusal::kNone) {
    response.SetStatus(RunScriptRsp::kStatusScriptError);
    response.PutText("the result cannot be sent", mapping);
  }
  Reply(request, response);
  // A mapping left after the reply is kept alive for a while, so the module can still read the
  // text.
  if (mapping.Held()) HoldMapping(std::move(mapping));
}

void PluginRequestHandler::HoldMapping(PageTextMapping mapping) {
  // At kMaxHeldResults, the entry with the smallest serial, the oldest, is dropped and its timeout
  // cancelled.
  if (m_heldMappings.size() >= kMaxHeldResults) {
    MainLoop::CancelTimeout(m_heldMappings.begin()->second.second);
    m_heldMappings.erase(m_heldMappings.begin());
  }
  const unsigned serial = ++m_lastSerial;
  const unsigned timeout =
      MainLoop::AddTimeout(kTextMappingHoldMs, [this, alive = m_alive, serial] {
        // When the hold time ends, the mapping is erased by its serial. If it was already evicted,
        // nothing is erased.
        if (*alive) m_heldMappings.erase(serial);
      });
  m_heldMappings.emplace(serial, std::make_pair(std::move(mapping), timeout));
}
