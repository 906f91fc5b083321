// Draws a page into a 32-bpp image (one std::uint32_t per pixel, 0xAARRGGBB,
// which is blue, green, red, alpha in memory): white background, a title
// band with one block per title character, then one grey band per text line
// whose length follows the line's length. Deterministic; no fonts involved.
//
// Stateless; any thread may call it.
#pragma once

#include <cstdint>
#include <vector>

#include "MiniEngine.h"

struct PageImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, rows top first
};

class PageRenderer {
 public:
  static constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
  static constexpr std::uint32_t kTitleBand = 0xFFE0E0E0u;
  static constexpr std::uint32_t kErrorBand = 0xFFCC3333u;
  static constexpr std::uint32_t kInk = 0xFF202020u;
  static constexpr std::uint32_t kLineInk = 0xFF606060u;

  static constexpr std::uint32_t kTitleBandHeight = 24;
  static constexpr std::uint32_t kMargin = 8;
  static constexpr std::uint32_t kTitleBlockTop = 8;
  static constexpr std::uint32_t kTitleBlockHeight = 8;
  static constexpr std::uint32_t kTitleBlockPitch = 8;  // block 6 wide, gap 2
  static constexpr std::uint32_t kTitleBlockWidth = 6;
  static constexpr std::uint32_t kFirstLineTop = 32;
  static constexpr std::uint32_t kLinePitch = 12;
  static constexpr std::uint32_t kLineHeight = 8;
  static constexpr std::uint32_t kCharWidth = 6;

  // Sizes outside 1..kMaxSide fall back to the default.
  static constexpr std::uint32_t kDefaultWidth = 800;
  static constexpr std::uint32_t kDefaultHeight = 600;
  static constexpr std::uint32_t kMaxSide = 4096;

  static PageImage Render(const Page& page, int width, int height);
};
