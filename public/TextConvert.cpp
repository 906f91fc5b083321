/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page calls: a first call gives the output
 * size, and a second fills a string of that size.
 */
#include "TextConvert.h"

#include "Win32.h"

std::u16string Utf8ToWide(std::string_view text) {
  // A zero input length makes the size call fail, so empty input returns empty at once.
  if (text.empty()) return {};
  // The length is passed explicitly, so no terminator is needed or converted.
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  // A size of 0 means the conversion failed; the result is then an empty string.
  if (size <= 0) return {};
  std::u16string wide(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

std::string WideToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}
