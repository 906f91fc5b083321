#include "FramePixels.h"

#include <cstring>

PageImage FramePixels::FromPremultiplied(const std::uint8_t* data, int width, int height,
                                         int stride) {
  PageImage image;
  if (!data || width <= 0 || height <= 0 ||
      static_cast<std::uint32_t>(width) > PageRenderer::kMaxSide ||
      static_cast<std::uint32_t>(height) > PageRenderer::kMaxSide || stride < width * 4) {
    return image;
  }
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
    std::uint32_t* out = image.pixels.data() + static_cast<size_t>(y) * image.width;
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
      const std::uint32_t alpha = pixel >> 24;
      if (alpha != 0 && alpha != 255) {
        auto straight = [alpha](std::uint32_t channel) {
          const std::uint32_t value = (channel * 255 + alpha / 2) / alpha;
          return value > 255 ? 255u : value;
        };
        pixel = (alpha << 24) | (straight((pixel >> 16) & 0xFF) << 16) |
                (straight((pixel >> 8) & 0xFF) << 8) | straight(pixel & 0xFF);
      }
      out[x] = pixel;
    }
  }
  return image;
}
