// IWebExpandCommunicator for the host: sends through the module's node and
// the plugin bridge, and waits for responses. UI thread only.
#pragma once

#include "IWebUI.h"

class CWebCommunicator : public IWebExpandCommunicator {
 public:
  bool SendMessageTo(INMessage* message, UINT nodeId, UINT module) override;
  bool SendMessageW(INMessage* message) override;
  bool WaitResponse(INMessage* request, INMessage* response, UINT timeout) override;
};
