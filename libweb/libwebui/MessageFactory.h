// Turns a payload the module received into a message object of the class the
// protocol's command table gives the module for its command (CommandTable.h).
// Keeps no state; any thread may call it.
#pragma once

#include <memory>

#include "INMessage.h"

class MessageFactory {
 public:
  // A parsed message, or null (with a log line) for a payload no class
  // accepts: unknown command, or a size other than the class's size. Any
  // byte pattern is safe; nothing past 'size' is read.
  static std::unique_ptr<INMessage> CreateMessage(const void* data, UINT size);

  // An empty, not yet parsed object for the command in the payload's frame,
  // or null when no class is known for it. Frame bytes beyond 'size' count
  // as zero.
  static std::unique_ptr<INMessage> CreateRequestMessage(const void* data, UINT size);
  static std::unique_ptr<INMessage> CreateResponseMessage(const void* data, UINT size);
};
