/*
 * Checks that borrowed engine pixels fit a frame image and copies them row by row into a target,
 * undoing premultiplied alpha when the source uses it. Straight divides each colour channel by
 * alpha, and CopyStraight applies it only to rows that hold some pixel that is not fully opaque.
 */
#include "FramePixels.h"

#include <cstring>

#include "PageRenderer.h"

bool FramePixels::Valid() const {
  return data && width > 0 && height > 0 &&
         static_cast<std::uint32_t>(width) <= PageRenderer::kMaxSide &&
         static_cast<std::uint32_t>(height) <= PageRenderer::kMaxSide && stride >= width * 4;
}

namespace {

std::uint32_t Straight(std::uint32_t pixel) {
  const std::uint32_t alpha = pixel >> 24;
  // Fully transparent pixels are kept as they are, which also avoids dividing by zero.
  if (alpha == 255 || alpha == 0) return pixel;
  auto channel = [alpha](std::uint32_t value) {
    // Rounds to nearest: with alpha 128 a stored red of 64 gives (64 * 255 + 64) / 128 = 128;
    // results past 255 are clamped.
    const std::uint32_t result = (value * 255 + alpha / 2) / alpha;
    return result > 255 ? 255u : result;
  };
  return (alpha << 24) | (channel((pixel >> 16) & 0xFF) << 16) |
         (channel((pixel >> 8) & 0xFF) << 8) | channel(pixel & 0xFF);
}

}  // namespace

void FramePixels::CopyStraight(std::uint8_t* target, int targetStride) const {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
    std::uint8_t* row = target + static_cast<size_t>(y) * static_cast<size_t>(targetStride);
    std::memcpy(row, source, rowBytes);
    if (!premultiplied) continue;
    // Pages are mostly opaque: a row whose every alpha is 255 stays as copied.
    auto* pixels = reinterpret_cast<std::uint32_t*>(row);  // rows are 4-byte aligned
    std::uint32_t all = 0xFFFFFFFFu;
    // ANDing every pixel leaves 0xFF in the alpha byte only when all alphas are 255.
    for (int x = 0; x < width; ++x) all &= pixels[x];
    if ((all >> 24) == 0xFF) continue;
    for (int x = 0; x < width; ++x) pixels[x] = Straight(pixels[x]);
  }
}
