// Pixels an engine hands over (premultiplied alpha, as cairo keeps them)
// turned into a PageImage in the straight alpha of the shared frame image.
//
// Stateless; any thread may call it.
#pragma once

#include <cstdint>

#include "PageRenderer.h"

class FramePixels {
 public:
  // 'data': 'height' rows of 'stride' bytes, 32 bits a pixel, native-endian
  // 0xAARRGGBB with premultiplied colour. Empty on impossible sizes.
  static PageImage FromPremultiplied(const std::uint8_t* data, int width, int height, int stride);
};
