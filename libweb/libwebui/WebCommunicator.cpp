#include "WebCommunicator.h"

#include "Tracer.h"

// The module's node and the plugin bridge are reached from here once they run.
bool CWebCommunicator::SendMessageTo(INMessage*, UINT, UINT) {
  VISTRA_ASSERT_LINE("CWebModule::GetInstance()");
  return false;
}

bool CWebCommunicator::SendMessageW(INMessage*) {
  VISTRA_ASSERT_LINE("ExternalPluginBridge::GetInstance()");
  return false;
}

bool CWebCommunicator::WaitResponse(INMessage*, INMessage*, UINT) {
  VISTRA_ASSERT_LINE("CWebModule::GetInstance()");
  return false;
}
