// Page text (titles, tooltips) cut to the fixed fields of the protocol
// without splitting a character.
//
// Stateless; any thread may call it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TextFit {
 public:
  // At most 'fieldUnits' - 1 UTF-16 units (the field keeps its NUL), never
  // ending between the two halves of a surrogate pair.
  static std::u16string Utf16(std::u16string text, size_t fieldUnits);
  // UTF-8 text in the system's narrow code page (936, as the module reads
  // narrow protocol text), at most 'fieldBytes' - 1 bytes, never ending
  // between the two bytes of a double-byte character. Characters the code
  // page lacks become '?'.
  static std::string Ansi(std::string_view utf8, size_t fieldBytes);
};
