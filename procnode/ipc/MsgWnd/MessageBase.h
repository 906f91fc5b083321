// In-process events a receiver's window thread dispatches. Created by the
// thread that sends or posts them; owned by the receiver from then on, which
// deletes each one after dispatch.
#pragma once

#include <cstdint>

#include "Win32.h"

enum MessageType : std::uint32_t {
  kMessageTimer = 100,
  kMessageReceiveData = 200,
  kMessageRequestData = 1300,
};

// Events carry at most this many bytes; longer data is not copied.
constexpr DWORD kMessageDataCapacity = 15000;

class MessageBase {
 public:
  explicit MessageBase(std::uint32_t type) : m_type(type) {}
  virtual ~MessageBase() = default;
  std::uint32_t Type() const { return m_type; }

 private:
  std::uint32_t m_type;
};

class MessageTimer : public MessageBase {
 public:
  explicit MessageTimer(UINT timerId) : MessageBase(kMessageTimer), m_timerId(timerId) {}
  UINT TimerId() const { return m_timerId; }

 private:
  UINT m_timerId;  // the caller's id, without the window's offset
};

class MessageDataBase : public MessageBase {
 public:
  // Copies nothing (length 0) when data is null or longer than the buffer.
  MessageDataBase(std::uint32_t type, const void* data, DWORD length);
  DWORD Length() const { return m_length; }
  const std::uint8_t* Data() const { return m_data; }

 private:
  DWORD m_length = 0;
  // Only the first m_length bytes are ever read: not zero-filled, as that
  // would cost 15 KB of writes for every packet received.
  std::uint8_t m_data[kMessageDataCapacity];
};

class MessageReceiveData : public MessageDataBase {
 public:
  MessageReceiveData(const void* data, DWORD length, DWORD port)
      : MessageDataBase(kMessageReceiveData, data, length), m_port(port) {}
  DWORD Port() const { return m_port; }

 private:
  DWORD m_port;  // the receiving window's handle value
};

class MessageRequestData : public MessageDataBase {
 public:
  MessageRequestData(const void* data, DWORD length)
      : MessageDataBase(kMessageRequestData, data, length) {}
};
