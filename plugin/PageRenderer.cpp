/*
 * Renders a Page into a new white image with sizes checked by SideOrDefault. The title band's
 * colour follows page.loaded, and it carries one ink block per UTF-16 unit of the title. Each text
 * line becomes a grey bar whose width is its character count times kCharWidth, cut at the right
 * margin.
 */
#include "PageRenderer.h"

#include <algorithm>

namespace {

void FillRect(PageImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
              std::uint32_t height, std::uint32_t color) {
  // Clips at the image's right and bottom edges, so callers may pass rectangles that run past it.
  const std::uint32_t right = std::min(image.width, x + width);
  const std::uint32_t bottom = std::min(image.height, y + height);
  for (std::uint32_t row = y; row < bottom; ++row) {
    for (std::uint32_t column = x; column < right; ++column) {
      image.pixels[static_cast<size_t>(row) * image.width + column] = color;
    }
  }
}

// Characters, not bytes: UTF-8 continuation bytes do not count.
size_t CharacterCount(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Counts every byte not of the form 10xxxxxx; for example, "é" (C3 A9) counts as one.
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }));
}

std::uint32_t SideOrDefault(int side, std::uint32_t fallback) {
  // For example, 0, -5 and 5000 give the fallback, while 4096 is kept.
  if (side < 1 || static_cast<std::uint32_t>(side) > PageRenderer::kMaxSide) return fallback;
  return static_cast<std::uint32_t>(side);
}

}  // namespace

PageImage PageRenderer::Render(const Page& page, int width, int height) {
  PageImage image;
  image.width = SideOrDefault(width, kDefaultWidth);
  image.height = SideOrDefault(height, kDefaultHeight);
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, kWhite);

  FillRect(image, 0, 0, image.width, kTitleBandHeight, page.loaded ? kTitleBand : kErrorBand);
  for (size_t i = 0; i < page.title.size(); ++i) {
    const std::uint64_t x = kMargin + static_cast<std::uint64_t>(i) * kTitleBlockPitch;
    // Blocks stop at the last one that fits before the right margin. At width 800, block i fits
    // while 8 + 8i + 14 <= 800, giving at most 98 blocks.
    if (x + kTitleBlockWidth + kMargin > image.width) break;
    FillRect(image, static_cast<std::uint32_t>(x), kTitleBlockTop, kTitleBlockWidth,
             kTitleBlockHeight, kInk);
  }

  // Too narrow for any text between the margins; this also keeps maxLineWidth from wrapping below
  // zero.
  if (image.width <= 2 * kMargin) return image;
  const std::uint32_t maxLineWidth = image.width - 2 * kMargin;
  for (size_t i = 0; i < page.lines.size(); ++i) {
    const std::uint64_t top = kFirstLineTop + static_cast<std::uint64_t>(i) * kLinePitch;
    // Lines that would end below the image are dropped, and 64-bit arithmetic keeps large line
    // indexes from overflowing.
    if (top + kLineHeight > image.height) break;
    const std::uint64_t length = CharacterCount(page.lines[i]) * std::uint64_t{kCharWidth};
    FillRect(image, kMargin, static_cast<std::uint32_t>(top),
             static_cast<std::uint32_t>(std::min<std::uint64_t>(length, maxLineWidth)), kLineHeight,
             kLineInk);
  }
  return image;
}
