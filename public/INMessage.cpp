/*
 * Holds the shared Parse of every message and the frame builders. Requests take their sequence
 * from one process-wide counter. Responses set the response flag and copy command and sequence
 * from the request they answer.
 */
#include "INMessage.h"

#include <atomic>
#include <cstring>

namespace {

// Requests are built on the UI thread; the atomic only keeps a stray
// builder on another thread from racing it.
std::atomic<std::uint32_t> lastSequence{0};

}  // namespace

void INMessage::SetSource(UINT nodeId, UINT module) {
  MessageFrame& frame = MutableFrame();
  frame.sourceNodeId = nodeId;
  frame.sourceModule = module;
}

bool INMessage::ParseImage(void* image, UINT size, const void* data, UINT length) {
  // The length must equal the image size exactly, and the type slot is never copied. For a 24-byte
  // MessageFrame, bytes [4, 24) are copied, which is 20 bytes.
  if (!data || length != size || size < kTypeSlotSize) return false;
  std::memcpy(static_cast<unsigned char*>(image) + kTypeSlotSize,
              static_cast<const unsigned char*>(data) + kTypeSlotSize, size - kTypeSlotSize);
  return true;
}

MessageFrame MessageReq::OutgoingHead(UINT command) {
  MessageFrame head{};
  head.command = command;
  // fetch_add returns the old value, so the first request gets 1; once the counter holds 2^32 - 1,
  // the next request gets 0.
  head.sequence = lastSequence.fetch_add(1, std::memory_order_relaxed) + 1;
  return head;
}

bool MessageReq::Parse(const void* data, UINT length) {
  return ParseImage(&m_head, sizeof m_head, data, length);
}

ResponseFrame MessageRsp::EmptyHead() {
  ResponseFrame head{};
  head.frame.isResponse = 1;
  return head;
}

ResponseFrame MessageRsp::AnswerHead(const INMessage& request, INT result) {
  ResponseFrame head = EmptyHead();
  head.frame.command = request.GetCommand();
  head.frame.sequence = request.GetSequence();
  head.result = result;
  return head;
}

bool MessageRsp::Parse(const void* data, UINT length) {
  return ParseImage(&m_head, sizeof m_head, data, length);
}
