/*
 * Converts between UTF-8 and UTF-16 by decoding each sequence to a code point and encoding it
 * again in the other form. The UTF-16 to UTF-8 direction can also fill a table from UTF-16 index
 * to byte offset, which lets UTF-16 indexes be mapped to and from byte positions in the result.
 */
#include "TextConvert.h"

namespace DuiLib {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // Example: U+00E9 is below 0x800 and becomes two bytes, 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    // Example: U+1F600 minus 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (code >> 10));
    out += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
  }
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string Utf16ToUtf8WithOffsets(std::u16string_view text, std::vector<int>* byteOffsets) {
  std::string out;
  // A single unit yields at most three bytes, and a pair yields four bytes for two units, so three
  // bytes per unit always suffices.
  out.reserve(text.size() * 3);
  if (byteOffsets) byteOffsets->assign(text.size() + 1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (byteOffsets) (*byteOffsets)[i] = static_cast<int>(out.size());
    const char16_t unit = text[i];
    char32_t code = unit;
    if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
      code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendUtf8(out, code);
      ++i;
      // Example: "a" followed by a surrogate pair gives offsets 0, 1, 5, 5.
      if (byteOffsets) (*byteOffsets)[i] = static_cast<int>(out.size());
      continue;
    }
    // Unpaired surrogates are encoded as U+FFFD.
    if (IsHigh(unit) || IsLow(unit)) code = kReplacement;
    AppendUtf8(out, code);
  }
  if (byteOffsets) (*byteOffsets)[text.size()] = static_cast<int>(out.size());
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) { return Utf16ToUtf8WithOffsets(text, nullptr); }

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07;
    } else {
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    // A sequence cut off by the end of the input is invalid.
    bool valid = i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
      } else {
        code = (code << 6) | (next & 0x3F);
      }
    }
    const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past U+10FFFF and surrogate code points. Example: C0 80
    // decodes to 0, which is below 0x80, so it is rejected.
    if (valid && (code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
      valid = false;
    }
    // On any error only the lead byte is consumed, so the bytes after it are decoded afresh.
    if (!valid) {
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    AppendUtf16(out, code);
    i += 1 + extra;
  }
  return out;
}

}  // namespace DuiLib
