#include "PluginRequest.h"

#include "ExternalPluginBridge.h"
#include "INMessage.h"
#include "WebModule.h"

namespace PluginRequest {

namespace {

// When the last request was handed to the bridge: a call's time limit covers
// its send too (a send waits for a plugin that is starting or busy).
struct LastSend {
  UINT command = 0;
  UINT sequence = 0;
  DWORD tick = 0;
};

LastSend& Last() {
  thread_local LastSend last;
  return last;
}

}  // namespace

bool Send(INMessage& message) {
  Last() = LastSend{message.GetCommand(), message.GetSequence(), GetTickCount()};
  ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance();
  return bridge && bridge->SendMessageW(&message);
}

bool Await(const INMessage& request, INMessage& response, UINT timeout) {
  CWebModule* node = CWebModule::PeekInstance();
  if (!node) return false;
  const LastSend& last = Last();
  if (last.command == request.GetCommand() && last.sequence == request.GetSequence()) {
    const DWORD spent = GetTickCount() - last.tick;
    timeout = spent >= timeout ? 1 : timeout - spent;
  }
  return node->Waiter().WaitResponse(&request, &response, timeout);
}

}  // namespace PluginRequest
