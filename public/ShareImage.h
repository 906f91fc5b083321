// A still image of a browser control's page, as the plugin publishes it in
// a named file mapping: a 32-byte header, then 'height' rows of 'stride'
// bytes, 32 bits per pixel (blue, green, red, alpha in memory).
//
// ShareImage holds the private copy a reader made; ShareImageReader (its
// derived class) makes it. UI thread only; the object owns its copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "Win32.h"

// The header as it lies in the mapping (little-endian).
struct ShareImageHeader {
  std::uint32_t version;    // kVersion
  std::uint32_t reservedA;  // the writer's; copied, not read
  std::uint32_t reservedB;
  std::uint32_t width;   // pixels per row
  std::uint32_t height;  // rows, top row first
  std::uint32_t stride;  // bytes from one row to the next
  std::uint32_t reservedC;
  std::uint32_t dataSlot;  // ignored in the mapping

  static constexpr std::uint32_t kVersion = 1;
};
static_assert(std::is_standard_layout_v<ShareImageHeader>);
static_assert(sizeof(ShareImageHeader) == 32);
static_assert(offsetof(ShareImageHeader, version) == 0);
static_assert(offsetof(ShareImageHeader, reservedA) == 4);
static_assert(offsetof(ShareImageHeader, reservedB) == 8);
static_assert(offsetof(ShareImageHeader, width) == 12);
static_assert(offsetof(ShareImageHeader, height) == 16);
static_assert(offsetof(ShareImageHeader, stride) == 20);
static_assert(offsetof(ShareImageHeader, reservedC) == 24);
static_assert(offsetof(ShareImageHeader, dataSlot) == 28);

// The private copy: the header as read, and the pixel address (the mapping's
// 32-bit data slot cannot hold a pointer here, so it has a field of its own).
struct ShareImageData {
  ShareImageHeader header;
  BYTE* pixels;  // header.stride * header.height bytes, owned by the copy
};

class ShareImage {
 public:
  ShareImage() = default;
  virtual ~ShareImage();
  ShareImage(const ShareImage&) = delete;
  ShareImage& operator=(const ShareImage&) = delete;

  // Drops the copy (and a mapping handle, if one is open).
  void Close();

  // Null when nothing is open.
  const ShareImageData* ImageData() const { return m_pImageData; }
  const std::u16string& Name() const { return m_name; }

 protected:
  std::u16string m_name;
  HANDLE m_hFile = nullptr;
  ShareImageData* m_pImageData = nullptr;
  std::unique_ptr<BYTE[]> m_block;  // header copy and pixels, one allocation
  size_t m_blockSize = 0;

  // Blocks are large (8 MiB for a 1920x1080 frame) and snapshots come one
  // after another: the last block freed is kept for the next copy, whose
  // pages are then already in place.
  static std::unique_ptr<BYTE[]> TakeBlock(size_t size, size_t* capacity);
  static void KeepBlock(std::unique_ptr<BYTE[]> block, size_t capacity);
};
