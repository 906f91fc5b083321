#include "PluginRequestHandler.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "PluginExternal.h"
#include "Tracer.h"

using namespace PluginExternal;

namespace {

// Cuts 'text' to what a field of 'size' units holds, never between the two
// halves of a surrogate pair.
std::u16string FitField(std::u16string text, size_t size) {
  if (text.size() < size) return text;
  size_t keep = size - 1;
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  text.resize(keep);
  return text;
}

template <class T>
const T* As(const INMessage& message) {
  return dynamic_cast<const T*>(&message);
}

}  // namespace

PluginRequestHandler::PluginRequestHandler(IMessageOutlet& outlet, const TestHook& hook)
    : m_outlet(outlet), m_hook(hook) {}

void PluginRequestHandler::Handle(const INMessage& message) {
  const UINT command = message.GetCommand();
  LOG_DEBUG("PRH -- h -- command: %u, sequence: %u, is response: %s, source: %u", command,
            message.GetSequence(), message.IsResponse() ? "true" : "false",
            message.GetSourceNodeId());
  if (message.IsResponse()) return OnResponse(message);
  if (m_hook.exitOnCommand != 0 && m_hook.exitOnCommand == command) {
    LOG_WARN("PRH -- h -- test hook: exit on command %u", command);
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
    default:
      LOG_WARN("[!PL-PRH-H!] no handler for command %u", command);
  }
}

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

void PluginRequestHandler::OnAttach(const INMessage& message) {
  const auto* request = As<AttachReq>(message);
  if (!request) return;
  const std::string group = request->GetGroupName();
  LOG_INFO("PRH -- a -- module node %u group [%s]", request->GetSourceNodeId(), group.c_str());
  m_outlet.OnAttached(request->GetSourceNodeId(), group);
  ReplyPlain(*request, 0);
  if (m_hook.emitAll) EmitEvents(kHookControlId, true);
}

void PluginRequestHandler::OnShutdown(const INMessage& message) {
  ReplyPlain(message, 0);
  ShutdownEvent event(kNewRequest);
  m_outlet.SendEvent(event);
  m_controls.CloseAll();
  m_shutdownRequested = true;
}

void PluginRequestHandler::OnCreateControl(const INMessage& message) {
  const auto* request = As<CreateControlReq>(message);
  if (!request) return;
  BrowserControl& control = m_controls.Create(request->GetParentWindow(), request->GetFlags());
  control.SetPlacement({request->GetX(), request->GetY(), request->GetWidth(), request->GetHeight(),
                        kShowCommandHide});
  LOG_INFO("PRH -- cc -- control [%s] parent 0x%x window 0x%x", control.Id().c_str(),
           HandleToValue(control.Parent()), HandleToValue(control.Window()));
  CreateControlRsp response(*request);
  response.SetControlId(control.Id());
  Reply(*request, response);
  if (m_hook.emitOnCreate) EmitEvents(control.Id(), false);
}

void PluginRequestHandler::OnCloseControl(const INMessage& message) {
  const auto* request = As<CloseControlReq>(message);
  if (!request) return;
  const std::string id = request->GetControlId();
  const bool closed = m_controls.Close(id);
  if (!closed) LOG_WARN("[!PL-PRH-CC!] unknown control [%s]", id.c_str());
  ReplyPlain(*request, closed ? 0 : kResultUnknownControl);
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
  GetControlSnapshootRsp response(*request);
  BrowserControl* control = m_controls.Find(request->GetControlId());
  if (!control) {
    LOG_WARN("[!PL-PRH-GS!] unknown control [%s]", request->GetControlId().c_str());
    response.SetResult(kResultUnknownControl);
  } else {
    const std::string name = control->PublishSnapshot();
    response.SetControlId(name);
    if (name.empty()) response.SetResult(kResultFailed);
  }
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
  const Page& page = control->Navigate(request->GetUrl());
  TLOGW(kTraceInfo, u"PRH -- n -- [%s] loaded: %d", page.url.c_str(), page.loaded ? 1 : 0);
  // The answer says the navigation started; the events say how it went.
  ReplyPlain(*request, 0);
  if (page.loaded) {
    SendStatus(id, kStatusNavigateComplete, false);
    SendStatus(id, kStatusDocumentComplete, false);
  } else {
    SendStatus(id, kStatusNavigateError, false);
  }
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
    response.SetTitle(FitField(control->CurrentPage().title, kTitleSize));
  }
  Reply(*request, response);
}

void PluginRequestHandler::OnIeClose(const INMessage& message) {
  IeCloseRsp response(message);
  response.SetCloseFlag(true);
  Reply(message, response);
}

void PluginRequestHandler::OnShowDevtools(const INMessage& message) {
  const auto* request = As<WebbrowserShowDevtoolsReq>(message);
  if (!request) return;
  // The built-in engine has no developer tools; the module expects no answer.
  LOG_INFO("PRH -- sd -- control [%s] show %d", request->GetControlId().c_str(),
           request->GetShow() ? 1 : 0);
}

void PluginRequestHandler::OnResponse(const INMessage& message) {
  if (const auto* status = As<IeStatusChangedRsp>(message)) {
    LOG_INFO("PRH -- r -- IeStatusChangedRsp value %d", status->GetValue());
  } else if (const auto* newWindow = As<IeNewWindowRsp>(message)) {
    LOG_INFO("PRH -- r -- IeNewWindowRsp control [%s]", newWindow->GetControlId().c_str());
  } else {
    LOG_INFO("PRH -- r -- answer to command %u", message.GetCommand());
  }
}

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
