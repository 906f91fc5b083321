// Header of the shared frame image: the still image of a browser control's
// page that the plugin publishes in a named file mapping for snapshot mode.
// The mapping holds this header, then 'height' rows of 'stride' bytes, 32 bits
// per pixel (blue, green, red, alpha in memory). The plugin writes it
// (SnapshotWriter); the module copies it once, right after the answer that
// names it (ShareImageReader). All fields little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct ShareImageHeader {
  std::uint32_t version;    // kVersion
  std::uint32_t reservedA;  // the writer's own: the plugin puts the snapshot's serial here
  std::uint32_t reservedB;  // 0; readers copy it without reading it
  std::uint32_t width;      // pixels per row
  std::uint32_t height;     // rows, top row first
  std::uint32_t stride;     // bytes from one row to the next, at least width * 4
  std::uint32_t reservedC;  // 0; readers copy it without reading it
  std::uint32_t dataSlot;   // 0 in the mapping; ignored there

  static constexpr std::uint32_t kVersion = 1;
};

static_assert(std::is_standard_layout_v<ShareImageHeader> &&
              std::is_trivially_copyable_v<ShareImageHeader>);
static_assert(sizeof(ShareImageHeader) == 32);
static_assert(offsetof(ShareImageHeader, version) == 0);
static_assert(offsetof(ShareImageHeader, reservedA) == 4);
static_assert(offsetof(ShareImageHeader, reservedB) == 8);
static_assert(offsetof(ShareImageHeader, width) == 12);
static_assert(offsetof(ShareImageHeader, height) == 16);
static_assert(offsetof(ShareImageHeader, stride) == 20);
static_assert(offsetof(ShareImageHeader, reservedC) == 24);
static_assert(offsetof(ShareImageHeader, dataSlot) == 28);
