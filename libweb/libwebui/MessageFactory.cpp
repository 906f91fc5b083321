/*
 * Builds a message object for a received payload. The frame's response flag chooses the request or
 * the response lookup in the command table, and the object then parses the whole payload. An
 * unknown command or a rejected parse logs and returns null.
 */
#include "MessageFactory.h"

#include "CommandTable.h"
#include "Tracer.h"

using namespace PluginExternal;

namespace {

const WCHAR* YesNo(bool value) { return value ? u"true" : u"false"; }

}  // namespace

std::unique_ptr<INMessage> MessageFactory::CreateMessage(const void* data, UINT size) {
  // A null or empty payload is turned away before any frame is read.
  if (!data || size == 0) return nullptr;
  const MessageFrame frame = ReadFrame(data, size);
  const bool isResponse = frame.isResponse != 0;
  std::unique_ptr<INMessage> message =
      isResponse ? CreateResponseMessage(data, size) : CreateRequestMessage(data, size);
  if (!message) {
    TLOGW(kTraceDebug, u"MF -- c.m -- unknown message command: %d size: %d is response: %s\n",
          static_cast<int>(frame.command), static_cast<int>(size), YesNo(isResponse));
    return nullptr;
  }
  // A class was found but refused the bytes; the unique_ptr frees the object on return.
  if (!message->Parse(data, size)) {
    TLOGW(kTraceWarning, u"MF -- c.m -- invalid message command: %d size: %d is response: %s\n",
          static_cast<int>(frame.command), static_cast<int>(size), YesNo(isResponse));
    return nullptr;
  }
  return message;
}

std::unique_ptr<INMessage> MessageFactory::CreateRequestMessage(const void* data, UINT size) {
  if (!data) return nullptr;
  const UINT command = ReadFrame(data, size).command;
  TLOGW(kTraceInfo, u"MF -- c.r.m -- nCmd[%d]\n", static_cast<int>(command));
  // Both lookups ask the command table for the module's side; the boolean tells a response from a
  // request.
  return CommandTable::NewMessage(command, false, Taker::kModule);
}

std::unique_ptr<INMessage> MessageFactory::CreateResponseMessage(const void* data, UINT size) {
  if (!data) return nullptr;
  return CommandTable::NewMessage(ReadFrame(data, size).command, true, Taker::kModule);
}
