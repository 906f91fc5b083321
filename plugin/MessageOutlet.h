// Where the request handler's messages go. PluginNode sends them over the
// node network; tests may collect them instead.
//
// Called on the plugin's main thread only.
#pragma once

#include <string>

#include "INMessage.h"

class IMessageOutlet {
 public:
  virtual ~IMessageOutlet() = default;
  // The module's node attached: its id and group, the target of later events.
  virtual void OnAttached(DWORD moduleNodeId, const std::string& moduleGroup) = 0;
  // An answer to the node that sent 'request'. 'truncate' bytes are left off
  // the end (the test hook's bad-size answers).
  virtual bool SendReply(const INMessage& request, INMessage& response, UINT truncate) = 0;
  // An event or request for the module's node.
  virtual bool SendEvent(INMessage& event) = 0;
};
