// Writes 8-bit RGBA PNG files from 0xAARRGGBB pixels (straight alpha).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform_internal {

bool WritePng(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& pixels);

}  // namespace platform_internal
