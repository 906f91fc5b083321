// Header of the shared frame image the plugin publishes for snapshot mode:
// a named file mapping holding this header and then 'height' rows of
// 'stride' bytes, 32 bits per pixel (blue, green, red, alpha in memory).
// The module copies the mapping once right after the answer arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SharedFrameHeader {
  std::uint32_t version;    // kVersion
  std::uint32_t serial;     // reserved A: the snapshot's serial number in this process
  std::uint32_t reservedB;  // 0
  std::uint32_t width;      // pixels per row
  std::uint32_t height;     // rows, top row first
  std::uint32_t stride;     // bytes from one row to the next, >= width * 4
  std::uint32_t reservedC;  // 0
  std::uint32_t dataSlot;   // 0 in the mapping; readers put their own pointer here

  static constexpr std::uint32_t kVersion = 1;
};

static_assert(std::is_standard_layout_v<SharedFrameHeader> &&
              std::is_trivially_copyable_v<SharedFrameHeader>);
static_assert(sizeof(SharedFrameHeader) == 32);
static_assert(offsetof(SharedFrameHeader, version) == 0);
static_assert(offsetof(SharedFrameHeader, serial) == 4);
static_assert(offsetof(SharedFrameHeader, reservedB) == 8);
static_assert(offsetof(SharedFrameHeader, width) == 12);
static_assert(offsetof(SharedFrameHeader, height) == 16);
static_assert(offsetof(SharedFrameHeader, stride) == 20);
static_assert(offsetof(SharedFrameHeader, reservedC) == 24);
static_assert(offsetof(SharedFrameHeader, dataSlot) == 28);
