// Wire image of the internal message frame that starts every message
// exchanged with the plugin process and with kernel modules.
//
// The structs below are the bytes on the wire: little-endian integers at fixed
// offsets, no hidden padding. Message classes keep exactly one such struct as
// their storage, so a struct's address and size are the payload handed to the
// node network.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "message images are stored in host order and the wire is little-endian");

// Requests and events; a request without a body is exactly this.
struct MessageFrame {
  std::uint32_t typeSlot;  // meaningless on the wire; never copied from a payload
  std::uint8_t isResponse;
  std::uint8_t padding[3];
  std::uint32_t command;
  std::uint32_t sequence;
  std::uint32_t sourceNodeId;  // written by the sending node
  std::uint32_t sourceModule;  // written by the sending node
};

// Responses; a response without a body is exactly this.
struct ResponseFrame {
  MessageFrame frame;
  std::int32_t result;
};

// Bytes [0, 4) of every payload: Parse leaves them alone.
constexpr std::size_t kTypeSlotSize = 4;

static_assert(std::is_standard_layout_v<MessageFrame> &&
              std::is_trivially_copyable_v<MessageFrame>);
static_assert(sizeof(MessageFrame) == 24);
static_assert(offsetof(MessageFrame, typeSlot) == 0);
static_assert(offsetof(MessageFrame, isResponse) == 4);
static_assert(offsetof(MessageFrame, padding) == 5);
static_assert(offsetof(MessageFrame, command) == 8);
static_assert(offsetof(MessageFrame, sequence) == 12);
static_assert(offsetof(MessageFrame, sourceNodeId) == 16);
static_assert(offsetof(MessageFrame, sourceModule) == 20);

static_assert(std::is_standard_layout_v<ResponseFrame> &&
              std::is_trivially_copyable_v<ResponseFrame>);
static_assert(sizeof(ResponseFrame) == 28);
static_assert(offsetof(ResponseFrame, frame) == 0);
static_assert(offsetof(ResponseFrame, result) == 24);

// The frame of a payload of any length, read byte-wise (payloads need not be
// aligned); bytes past the payload's end read as zero.
inline MessageFrame ReadFrame(const void* data, std::size_t size) {
  MessageFrame frame{};
  if (data) std::memcpy(&frame, data, std::min(size, sizeof frame));
  return frame;
}
