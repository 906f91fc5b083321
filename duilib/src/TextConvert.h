// UTF-8 <-> UTF-16 for the toolkit's outside libraries (Pango, TinyXML, file
// names). Malformed input never fails: bad sequences and lone surrogates
// become U+FFFD. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace DuiLib {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// Utf16ToUtf8 that also records, for every UTF-16 index 0..size, the byte
// offset in the result where that unit's character starts (the second unit
// of a pair maps to the character's end).
std::string Utf16ToUtf8WithOffsets(std::u16string_view text, std::vector<int>* byteOffsets);

}  // namespace DuiLib
