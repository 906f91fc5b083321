#include "PluginRequest.h"

#include "ExternalPluginBridge.h"
#include "INMessage.h"
#include "WebModule.h"

namespace PluginRequest {

bool Send(INMessage& message) {
  ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance();
  return bridge && bridge->SendMessageW(&message);
}

bool Await(const INMessage& request, INMessage& response, UINT timeout) {
  CWebModule* node = CWebModule::PeekInstance();
  return node && node->Waiter().WaitResponse(&request, &response, timeout);
}

}  // namespace PluginRequest
