// Typed dispatch of a receiver's events, and default handlers.
//
// Threads: every handler runs on the receiver's service thread.
#pragma once

#include <vector>

#include "Tracer.h"
#include "ipc/IPCChannel.h"
#include "ipc/MsgWnd/MessageBase.h"
#include "ipc/MsgWnd/MessageWndReceiver.h"

template <typename Receiver>
class CIPCChannelReceiverT : public Receiver {
 public:
  // Routes an event to a typed handler by its type tag. Only a request's handler result reaches
  // the caller; timers, received data, a null event and an unknown type all yield 0.
  LRESULT OnReceiveMessage(MessageBase* event) override {
    if (event == nullptr) return 0;
    switch (event->Type()) {
      case kMessageTimer:
        // The cast relies on the tag: an event reporting kMessageTimer must really be a
        // MessageTimer, and likewise for the other two cases.
        OnTimer(static_cast<MessageTimer*>(event)->TimerId());
        return 0;
      case kMessageReceiveData:
        _OnMessageReceiveData(static_cast<MessageReceiveData*>(event));
        return 0;
      case kMessageRequestData: {
        auto* request = static_cast<MessageRequestData*>(event);
        return OnRequest(request->Data(), request->Length());
      }
      default:
        LOG_ERROR("[!IPC-CRT-ORM!] Unknown ID = %u\n", event->Type());
        return 0;
    }
  }

  virtual LRESULT OnTimer(UINT timerId) = 0;
  // 'data' holds 'length' bytes: a packet's payload with its zeros restored.
  virtual LRESULT OnReciveData(const std::uint8_t* data, DWORD length, DWORD port) = 0;
  virtual LRESULT OnRequest(const std::uint8_t* data, DWORD length) = 0;

 private:
  void _OnMessageReceiveData(const MessageReceiveData* event) {
    std::vector<std::uint8_t> data;
    // A packet that PacketCodec rejects is dropped here without a log line, so OnReciveData only
    // ever sees decoded payloads.
    if (!PacketCodec::ParsePacket(event->Data(), event->Length(), event->Port(), &data)) return;
    // When decoding yields no bytes, the length is 0 and data() may be null.
    OnReciveData(data.data(), static_cast<DWORD>(data.size()), event->Port());
  }
};

// The concrete receiver: the message-window service thread plus the logging defaults.
class CIPCReceiverDefaultImp : public CIPCChannelReceiverT<CMessageWndReceiver> {
 public:
  LRESULT OnTimer(UINT timerId) override;
  LRESULT OnReciveData(const std::uint8_t* data, DWORD length, DWORD port) override;
  LRESULT OnRequest(const std::uint8_t* data, DWORD length) override;
};
