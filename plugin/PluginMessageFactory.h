// Turns a payload the plugin received into a message object of the class the
// protocol's command table gives the plugin for its command (CommandTable.h):
// the module's requests and its answers to the plugin's events.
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
