/*
 * Copies event data into the fixed buffer of a data-carrying message.
 */
#include "MessageBase.h"

#include <cstring>

MessageDataBase::MessageDataBase(std::uint32_t type, const void* data, DWORD length)
    : MessageBase(type) {
  if (data == nullptr || length > kMessageDataCapacity) return;
  std::memcpy(m_data, data, length);
  m_length = length;
}
