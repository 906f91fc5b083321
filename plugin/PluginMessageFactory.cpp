/*
 * Maps a received payload to a message object. The frame's command and response flag select the
 * class from the command table for the plugin side. That object then parses the whole payload.
 * Unknown commands and payloads the class rejects give null.
 */
#include "PluginMessageFactory.h"

#include "CommandTable.h"
#include "Tracer.h"

using namespace PluginExternal;

std::unique_ptr<INMessage> PluginMessageFactory::CreateMessage(const void* data, UINT size) {
  // An empty or null payload is dropped before any frame is read.
  if (!data || size == 0) return nullptr;
  const MessageFrame frame = ReadFrame(data, size);
  const bool isResponse = frame.isResponse != 0;
  std::unique_ptr<INMessage> message =
      CommandTable::NewMessage(frame.command, isResponse, Taker::kPlugin);
  if (!message) {
    LOG_DEBUG("PMF -- c.m -- unknown message command: %u size: %u is response: %s", frame.command,
              size, isResponse ? "true" : "false");
    return nullptr;
  }
  // Parse validates the payload against the chosen class. A rejection is logged as a warning,
  // while an unknown command is only a debug line.
  if (!message->Parse(data, size)) {
    LOG_WARN("PMF -- c.m -- invalid message command: %u size: %u is response: %s", frame.command,
             size, isResponse ? "true" : "false");
    return nullptr;
  }
  return message;
}
