// Sending to the plugin and waiting for its answer, as web views and their
// controls do it: through the process's plugin bridge, and with the module
// node's response waiter. UI thread only.
#pragma once

#include "Win32.h"

class INMessage;

namespace PluginRequest {

// False when there is no bridge or the send failed.
bool Send(INMessage& message);
// True when the answer arrived within 'timeout' ms of the request's Send
// (and parsed): the limit covers the send as well as the wait.
bool Await(const INMessage& request, INMessage& response, UINT timeout);

}  // namespace PluginRequest
