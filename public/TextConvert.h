// UTF-8 <-> UTF-16 conversion (code page 65001), for configuration text,
// paths and narrow/wide strings handed between components. Any thread.
#pragma once

#include <string>
#include <string_view>

std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
