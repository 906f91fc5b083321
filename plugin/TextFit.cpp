/*
 * Cuts page text to fixed protocol fields without splitting a character. UTF-16 text is cut by
 * unit count, backing off a trailing high surrogate. UTF-8 text is first converted to the ANSI
 * code page and then walked one whole character at a time up to the byte limit.
 */
#include "TextFit.h"

#include <vector>

#include "TextConvert.h"
#include "Win32.h"

std::u16string TextFit::Utf16(std::u16string text, size_t fieldUnits) {
  if (fieldUnits == 0) return {};
  if (text.size() < fieldUnits) return text;
  // One unit is kept back for the NUL. For example, a field of 4 and text of 4 units keeps 3
  // units, or 2 if the third is a high surrogate (0xD800 to 0xDBFF).
  size_t keep = fieldUnits - 1;
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  text.resize(keep);
  return text;
}

std::string TextFit::Ansi(std::string_view utf8, size_t fieldBytes) {
  if (fieldBytes == 0 || utf8.empty()) return {};
  const std::u16string wide = Utf8ToUtf16(utf8);
  const int needed = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::vector<char> narrow(static_cast<size_t>(needed));
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), needed,
                      nullptr, nullptr);
  // Walk whole characters: in code page 936 a byte from 0x81 leads a pair.
  const size_t limit = fieldBytes - 1;
  size_t end = 0;
  while (end < narrow.size()) {
    const size_t width = static_cast<unsigned char>(narrow[end]) >= 0x81 ? 2 : 1;
    // A lead byte in the last position that would need a partner beyond the buffer also stops the
    // walk.
    if (end + width > limit || end + width > narrow.size()) break;
    end += width;
  }
  return std::string(narrow.data(), end);
}
