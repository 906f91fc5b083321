// IWebExpandCommunicator for the host: sends through the module's node and
// the plugin bridge, and waits for responses. Sends from any thread (the
// bridge carries them to the UI thread); WaitResponse on the UI thread only.
#pragma once

#include "IWebUI.h"

class CWebCommunicator : public IWebExpandCommunicator {
 public:
  bool SendMessageTo(INMessage* message, UINT nodeId, UINT module) override;
  bool SendMessageW(INMessage* message) override;
  bool WaitResponse(INMessage* request, INMessage* response, UINT timeout) override;
};
