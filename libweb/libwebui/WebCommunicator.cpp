/*
 * Forwards the three communicator calls to the current node or to the plugin bridge. Each call
 * checks that its target exists, and asserts and returns false when it does not.
 */
#include "WebCommunicator.h"

#include "ExternalPluginBridge.h"
#include "Tracer.h"
#include "WebModule.h"

bool CWebCommunicator::SendMessageTo(INMessage* message, UINT nodeId, UINT module) {
  CWebModule* node = CWebModule::PeekInstance();
  if (!node) {
    VISTRA_ASSERT_LINE("CWebModule::GetInstance()");
    return false;
  }
  return node->SendMessageTo(message, nodeId, module, nullptr);
}

bool CWebCommunicator::SendMessageW(INMessage* message) {
  ExternalPluginBridge* bridge = ExternalPluginBridge::GetInstance();
  if (!bridge) {
    VISTRA_ASSERT_LINE("ExternalPluginBridge::GetInstance()");
    return false;
  }
  return bridge->SendMessageW(message);
}

bool CWebCommunicator::WaitResponse(INMessage* request, INMessage* response, UINT timeout) {
  CWebModule* node = CWebModule::PeekInstance();
  if (!node) {
    VISTRA_ASSERT_LINE("CWebModule::GetInstance()");
    return false;
  }
  // Uses the node's waiter, the same one PluginRequest::Await uses, with the timeout passed
  // through unchanged.
  return node->Waiter().WaitResponse(request, response, timeout);
}
