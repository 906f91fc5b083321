// UTF-8 <-> UTF-16 helpers shared inside the platform layer (CodePage_posix.cpp).
#pragma once

#include <string>

namespace platform_internal {

// Null gives an empty string. Stops at the first zero.
std::string ToUtf8(const char16_t* text);
std::string ToUtf8(const std::u16string& text);
std::u16string ToUtf16(const std::string& text);

}  // namespace platform_internal
