// UTF-8 <-> UTF-16: the one conversion between the two that every component
// uses (code page 65001 of MultiByteToWideChar and WideCharToMultiByte goes
// through it too). Not in Win32; the same on every platform.
//
// Malformed input never fails and never cuts the text: each UTF-16 unit of an
// unpaired surrogate becomes U+FFFD, and so does each byte that cannot start
// or continue a well-formed UTF-8 sequence (overlong forms, encoded
// surrogates and values above U+10FFFF included). Embedded NULs are kept.
// Any thread may call these; they keep no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Utf16ToUtf8 that also records, for every UTF-16 index 0..size, the byte
// offset in the result where that unit's character starts (the second unit of
// a pair maps to the character's end). 'byteOffsets' may be null.
std::string Utf16ToUtf8WithOffsets(std::u16string_view text, std::vector<int>* byteOffsets);

// Appends the UTF-8 form of one code point; a surrogate or a value above
// U+10FFFF is appended as U+FFFD.
void AppendUtf8(std::string& out, char32_t code);
