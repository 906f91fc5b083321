// Turns a payload received by the plugin into a message object: the requests
// the module sends (7001 to 7009, 7612, 7614, 7702 to 7704) and the answers
// it gives to the plugin's events (7503, 7504, 7021, 7701). The module's
// MessageFactory builds the opposite selection.
//
// Stateless; any thread may call it.
#pragma once

#include <memory>

#include "INMessage.h"

class PluginMessageFactory {
 public:
  // Null (with a log line) for an unknown command or a size other than the
  // class's; nothing past 'size' is read.
  static std::unique_ptr<INMessage> CreateMessage(const void* data, UINT size);
};
