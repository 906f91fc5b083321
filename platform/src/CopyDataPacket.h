// The WM_COPYDATA packet that crosses processes (docs/cross-process-contract.md):
// little-endian u32 message (74), u32 zero, u64 wParam, u64 dwData, u32 cbData,
// then cbData bytes. The answer is one packet holding the i64 LRESULT.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Window.h"

namespace platform_internal {

static_assert(std::endian::native == std::endian::little, "packets are written as in memory");

#pragma pack(push, 4)
struct CopyDataPacketHeader {
  std::uint32_t message;
  std::uint32_t zero;
  std::uint64_t wParam;
  std::uint64_t dwData;
  std::uint32_t cbData;
};
#pragma pack(pop)
static_assert(sizeof(CopyDataPacketHeader) == 28);
static_assert(offsetof(CopyDataPacketHeader, message) == 0);
static_assert(offsetof(CopyDataPacketHeader, zero) == 4);
static_assert(offsetof(CopyDataPacketHeader, wParam) == 8);
static_assert(offsetof(CopyDataPacketHeader, dwData) == 16);
static_assert(offsetof(CopyDataPacketHeader, cbData) == 24);

using CopyDataReply = std::int64_t;
static_assert(sizeof(CopyDataReply) == 8);

// Largest cbData carried; a packet must fit the default socket send buffer.
constexpr std::uint32_t kMaxCopyDataBytes = 128 * 1024;
constexpr std::size_t kMaxPacketBytes = sizeof(CopyDataPacketHeader) + kMaxCopyDataBytes;

// Checks a received packet of 'length' bytes ('truncated': it did not fit
// the buffer). On success fills 'header' and points 'data' into 'packet'.
inline bool ParseCopyDataPacket(const BYTE* packet, std::size_t length, bool truncated,
                                CopyDataPacketHeader& header, const BYTE*& data) {
  if (truncated || !packet || length < sizeof header || length > kMaxPacketBytes) return false;
  std::memcpy(&header, packet, sizeof header);
  if (header.message != WM_COPYDATA || header.zero != 0) return false;
  if (header.cbData != length - sizeof header) return false;
  data = header.cbData ? packet + sizeof header : nullptr;
  return true;
}

}  // namespace platform_internal
