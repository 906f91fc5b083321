// Pixels an engine hands over, as they are while its callback runs, and
// their copy into the shared frame image (straight alpha).
//
// Stateless; any thread may call it.
#pragma once

#include <cstdint>

// A view of 32-bit pixels, native-endian 0xAARRGGBB (blue, green, red,
// alpha in memory), 'height' rows of 'stride' bytes. Not owned.
struct FramePixels {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool premultiplied = false;  // colour already multiplied by alpha (cairo's way)

  // Sizes a frame image can take.
  bool Valid() const;
  // Writes the pixels into 'target' (rows of 'targetStride' bytes, at least
  // width * 4) in straight alpha; opaque pixels are copied as they are.
  void CopyStraight(std::uint8_t* target, int targetStride) const;
};
