// A still image of a browser control's page, as the plugin publishes it in
// a named file mapping (format: ShareImageHeader.h).
//
// ShareImage holds the private copy a reader made; ShareImageReader (its
// derived class) makes it. UI thread only; the object owns its copy.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "ShareImageHeader.h"
#include "ThreadChecker.h"
#include "Win32.h"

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

  VISTRA_THREAD_CHECKER(m_threadChecker);
};
