// The plugin protocol's commands in one table: for each command, the class of
// its request or event and the class of its answer, and which side takes each
// off the node network. The module's MessageFactory and the plugin's
// PluginMessageFactory both build received messages from it, so a new command
// is its number and class in PluginExternal.h and one row in CommandTable.cpp.
//
// Stateless; any thread may call it.
#pragma once

#include <memory>

#include "INMessage.h"

namespace PluginExternal {

// The side that receives a message.
enum class Taker { kModule, kPlugin };

class CommandTable {
 public:
  // An empty, not yet parsed object of the class 'taker' receives for a
  // request or event (isResponse false) or an answer of 'command'; null when
  // that side receives no such message.
  static std::unique_ptr<INMessage> NewMessage(UINT command, bool isResponse, Taker taker);
};

}  // namespace PluginExternal
