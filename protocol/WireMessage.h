// WireMessage<Base, Wire>: a message class whose whole image (frame and body)
// is the struct Wire. Base is MessageReq or MessageRsp; Wire starts with a
// member 'head' of type Base::Head. Kernel modules may build their own
// messages the same way.
#pragma once

#include <cstddef>
#include <type_traits>

#include "INMessage.h"

template <class Base, class Wire>
class WireMessage : public Base {
  static_assert(std::is_standard_layout_v<Wire> && std::is_trivially_copyable_v<Wire>);
  static_assert(std::is_same_v<decltype(Wire::head), typename Base::Head>);
  static_assert(offsetof(Wire, head) == 0);

 public:
  static constexpr UINT kSize = sizeof(Wire);

  bool Parse(const void* data, UINT length) override {
    return INMessage::ParseImage(&m_wire, kSize, data, length);
  }
  const void* GetData() const override { return &m_wire; }
  UINT GetSize() const override { return kSize; }

 protected:
  WireMessage() { m_wire.head = Base::EmptyHead(); }
  explicit WireMessage(const typename Base::Head& head) { m_wire.head = head; }

  typename Base::Head& MutableHead() final { return m_wire.head; }

  Wire m_wire{};
};

// A request or event with a body, of command 'Command'.
template <UINT Command, class Wire>
class BodyRequest : public WireMessage<MessageReq, Wire> {
 public:
  static constexpr UINT kCommand = Command;

  BodyRequest() = default;
  explicit BodyRequest(NewRequestTag)
      : WireMessage<MessageReq, Wire>(MessageReq::OutgoingHead(Command)) {}
};

// A response with a body. 'Answers' names the request it answers; the frame
// takes the actual command and sequence from that request.
template <UINT Answers, class Wire>
class BodyResponse : public WireMessage<MessageRsp, Wire> {
 public:
  static constexpr UINT kAnswers = Answers;

  BodyResponse() = default;
  explicit BodyResponse(const INMessage& request, INT result = 0)
      : WireMessage<MessageRsp, Wire>(MessageRsp::AnswerHead(request, result)) {}
};

// A request or event without a body.
template <UINT Command>
class EmptyRequest : public MessageReq {
 public:
  static constexpr UINT kCommand = Command;
  static constexpr UINT kSize = sizeof(MessageFrame);

  EmptyRequest() = default;
  explicit EmptyRequest(NewRequestTag) : MessageReq(Command) {}
};
