#include "MessageFactory.h"

#include "PluginExternal.h"
#include "Tracer.h"

using namespace PluginExternal;

namespace {

const WCHAR* YesNo(bool value) { return value ? u"true" : u"false"; }

}  // namespace

std::unique_ptr<INMessage> MessageFactory::CreateMessage(const void* data, UINT size) {
  if (!data || size == 0) return nullptr;
  const MessageFrame frame = ReadFrame(data, size);
  const bool isResponse = frame.isResponse != 0;
  std::unique_ptr<INMessage> message =
      isResponse ? CreateResponseMessage(data, size) : CreateRequestMessage(data, size);
  if (!message) {
    TLOGW(kTraceDebug, u"MF -- c.m -- unknown message command: %d size: %d is response: %s\n",
          static_cast<int>(frame.command), static_cast<int>(size), YesNo(isResponse));
    return nullptr;
  }
  if (!message->Parse(data, size)) {
    TLOGW(kTraceWarning, u"MF -- c.m -- invalid message command: %d size: %d is response: %s\n",
          static_cast<int>(frame.command), static_cast<int>(size), YesNo(isResponse));
    return nullptr;
  }
  return message;
}

std::unique_ptr<INMessage> MessageFactory::CreateRequestMessage(const void* data, UINT size) {
  if (!data) return nullptr;
  const UINT command = ReadFrame(data, size).command;
  TLOGW(kTraceInfo, u"MF -- c.r.m -- nCmd[%d]\n", static_cast<int>(command));
  switch (command) {
    case kRefreshPage:
      return std::make_unique<RefreshPageReq>();
    case kStartupEvent:
      return std::make_unique<StartupEvent>();
    case kShutdownEvent:
      return std::make_unique<ShutdownEvent>();
    case kIeStatusChanged:
      return std::make_unique<IeStatusChangedEvent>();
    case kIeNewWindow:
      return std::make_unique<IeNewWindowEvent>();
    case kIeClose:
      return std::make_unique<IeCloseReq>();
    case kWebbrowserCursor:
      return std::make_unique<WebbrowserCursorEvent>();
    case kWebbrowserTooltip:
      return std::make_unique<WebbrowserTooltipEvent>();
    case kWebbrowserContextMenu:
      return std::make_unique<WebbrowserContextMenuEvent>();
    case kPageMessage:
      return std::make_unique<PageMessageEvent>();
    default:
      return nullptr;
  }
}

std::unique_ptr<INMessage> MessageFactory::CreateResponseMessage(const void* data, UINT size) {
  if (!data) return nullptr;
  const UINT command = ReadFrame(data, size).command;
  switch (command) {
    case kAttach:
    case kShutdown:
    case kCloseControl:
    case kSetControlInfo:
    case kIeNavigate:
    case 7010:  // no request class of ours; answered plainly
    case kRefreshPage:
    case kPageAnswer:
    case kHostMessage:
      return std::make_unique<MessageRsp>();
    case kRunScript:
      return std::make_unique<RunScriptRsp>();
    case kCreateControl:
      return std::make_unique<CreateControlRsp>();
    case kGetControlSnapshoot:
      return std::make_unique<GetControlSnapshootRsp>();
    case kGetControlHWND:
      return std::make_unique<GetControlHWNDRsp>();
    case kIeGetTitle:
      return std::make_unique<IeGetTitleRsp>();
    case kIeClose:
      return std::make_unique<IeCloseRsp>();
    default:
      if (command >= kWebbrowserEventFirst && command <= kWebbrowserEventLast) {
        return std::make_unique<WebbrowserEventRsp>();
      }
      return nullptr;
  }
}
