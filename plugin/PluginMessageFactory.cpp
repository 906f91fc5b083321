#include "PluginMessageFactory.h"

#include "PluginExternal.h"
#include "Tracer.h"

using namespace PluginExternal;

namespace {

std::unique_ptr<INMessage> NewRequest(UINT command) {
  switch (command) {
    case kAttach:
      return std::make_unique<AttachReq>();
    case kShutdown:
      return std::make_unique<ShutdownReq>();
    case kCreateControl:
      return std::make_unique<CreateControlReq>();
    case kCloseControl:
      return std::make_unique<CloseControlReq>();
    case kSetControlInfo:
      return std::make_unique<SetControlInfoReq>();
    case kGetControlSnapshoot:
      return std::make_unique<GetControlSnapshootReq>();
    case kGetControlHWND:
      return std::make_unique<GetControlHWNDReq>();
    case kIeNavigate:
      return std::make_unique<IeNavigateReq>();
    case kIeGetTitle:
      return std::make_unique<IeGetTitleReq>();
    case kIeClose:
      return std::make_unique<IeCloseReq>();
    case kWebbrowserShowDevtools:
      return std::make_unique<WebbrowserShowDevtoolsReq>();
    case kPageAnswer:
      return std::make_unique<PageAnswerReq>();
    case kHostMessage:
      return std::make_unique<HostMessageReq>();
    case kRunScript:
      return std::make_unique<RunScriptReq>();
    default:
      return nullptr;
  }
}

std::unique_ptr<INMessage> NewResponse(UINT command) {
  switch (command) {
    case kIeStatusChanged:
      return std::make_unique<IeStatusChangedRsp>();
    case kIeNewWindow:
      return std::make_unique<IeNewWindowRsp>();
    case kRefreshPage:
    case kPageMessage:
      return std::make_unique<MessageRsp>();
    default:
      return nullptr;
  }
}

}  // namespace

std::unique_ptr<INMessage> PluginMessageFactory::CreateMessage(const void* data, UINT size) {
  if (!data || size == 0) return nullptr;
  const MessageFrame frame = ReadFrame(data, size);
  const bool isResponse = frame.isResponse != 0;
  std::unique_ptr<INMessage> message =
      isResponse ? NewResponse(frame.command) : NewRequest(frame.command);
  if (!message) {
    LOG_DEBUG("PMF -- c.m -- unknown message command: %u size: %u is response: %s", frame.command,
              size, isResponse ? "true" : "false");
    return nullptr;
  }
  if (!message->Parse(data, size)) {
    LOG_WARN("PMF -- c.m -- invalid message command: %u size: %u is response: %s", frame.command,
             size, isResponse ? "true" : "false");
    return nullptr;
  }
  return message;
}
