// The internal message: INMessage and the two bases of every concrete
// message, MessageReq (requests and events) and MessageRsp (responses).
//
// A message object owns its wire image (MessageFrame.h). GetData()/GetSize()
// are what a sender hands to the node network; Parse() fills a received
// object from a payload of exactly GetSize() bytes. Objects are short-lived
// and not shared between threads: a sender builds one, sends it and destroys
// it; a received one is built on the network's receiving thread and handed
// over (with its ownership) to the UI thread.
//
// Message classes with a body derive through WireMessage (protocol/WireMessage.h),
// which keeps frame and body in one struct; the small frame of the base class
// is then unused.
#pragma once

#include <cstdint>

#include "MessageFrame.h"
#include "Win32.h"

// Selects the constructor that builds a request or event to send: it takes
// the next sequence number. Default construction builds an empty object for
// receiving.
struct NewRequestTag {
  explicit NewRequestTag() = default;
};
inline constexpr NewRequestTag kNewRequest{};

class INMessage {
 public:
  virtual ~INMessage() = default;

  // Takes every field after the type slot from 'data' when 'length' equals
  // GetSize(); otherwise returns false and changes nothing.
  virtual bool Parse(const void* data, UINT length) = 0;
  virtual const void* GetData() const = 0;
  virtual UINT GetSize() const = 0;

  bool IsResponse() const { return Frame().isResponse != 0; }
  UINT GetCommand() const { return Frame().command; }
  UINT GetSequence() const { return Frame().sequence; }
  UINT GetSourceNodeId() const { return Frame().sourceNodeId; }
  UINT GetSourceModule() const { return Frame().sourceModule; }
  // The sending node stamps its own id and module number here.
  void SetSource(UINT nodeId, UINT module);

 protected:
  INMessage() = default;
  INMessage(const INMessage&) = default;
  INMessage& operator=(const INMessage&) = default;

  virtual MessageFrame& MutableFrame() = 0;
  const MessageFrame& Frame() const { return const_cast<INMessage*>(this)->MutableFrame(); }

  // The Parse of every message: copies [4, size) of 'data' into 'image'.
  static bool ParseImage(void* image, UINT size, const void* data, UINT length);
};

class MessageReq : public INMessage {
 public:
  using Head = MessageFrame;

  // Received: all fields zero until Parse.
  MessageReq() = default;
  // To send: the given command and the next sequence number.
  explicit MessageReq(UINT command) : m_head(OutgoingHead(command)) {}

  bool Parse(const void* data, UINT length) override;
  const void* GetData() const override { return &m_head; }
  UINT GetSize() const override { return sizeof(Head); }

  // The frame of a request to send. Every call takes a new sequence number
  // from the process-wide counter (first 1; wraps after 2^32 - 1).
  static Head OutgoingHead(UINT command);
  static Head EmptyHead() { return Head{}; }

 protected:
  virtual Head& MutableHead() { return m_head; }
  MessageFrame& MutableFrame() final { return MutableHead(); }

 private:
  Head m_head{};
};

class MessageRsp : public INMessage {
 public:
  using Head = ResponseFrame;

  // Received: response flag set, everything else zero until Parse.
  MessageRsp() : m_head(EmptyHead()) {}
  // To send: answers 'request' (its command and sequence) with 'result'.
  explicit MessageRsp(const INMessage& request, INT result = 0)
      : m_head(AnswerHead(request, result)) {}

  bool Parse(const void* data, UINT length) override;
  const void* GetData() const override { return &m_head; }
  UINT GetSize() const override { return sizeof(Head); }

  INT GetResult() const { return const_cast<MessageRsp*>(this)->MutableHead().result; }
  void SetResult(INT result) { MutableHead().result = result; }

  static Head AnswerHead(const INMessage& request, INT result);
  static Head EmptyHead();

 protected:
  virtual Head& MutableHead() { return m_head; }
  MessageFrame& MutableFrame() final { return MutableHead().frame; }

 private:
  Head m_head{};
};
