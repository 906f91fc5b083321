/*
 * Converts text between UTF-8 and UTF-16. DecodeOne reads one well-formed UTF-8 sequence, and
 * Utf8ToUtf16 turns each byte that starts none into its own U+FFFD. AppendUtf16 splits code points
 * above U+FFFF into surrogate pairs. In the other direction, valid pairs are joined first and
 * AppendUtf8 turns lone surrogates into U+FFFD; Utf16ToUtf8WithOffsets can also record where each
 * UTF-16 unit starts in the output.
 */
#include "TextConvert.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
    return;
  }
  // Example: U+1F600 becomes 0xF600, giving the high unit 0xD800 + 0x3D = 0xD83D and the low unit
  // 0xDC00 + 0x200 = 0xDE00.
  code -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

// The code point of the well-formed sequence at in[i], and its length in
// bytes; length 0 when no well-formed sequence starts there.
struct Decoded {
  char32_t code = 0;
  size_t length = 0;
};

Decoded DecodeOne(std::string_view in, size_t i) {
  const auto lead = static_cast<unsigned char>(in[i]);
  if (lead < 0x80) return {lead, 1};
  size_t extra;
  char32_t code;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  // A sequence cut off by the end of the input, such as E2 82 as the last two bytes, has fewer
  // than 'extra' bytes after the lead and yields length 0.
  if (in.size() - i <= extra) return {};
  for (size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(in[i + k]);
    if ((next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3F);
  }
  // 'minimum' rejects overlong forms, since C0 80 decodes to 0, which is below 0x80. Surrogates
  // encoded in three bytes (ED A0 80) and values above U+10FFFF are rejected too.
  if (code < minimum || code > 0x10FFFF || IsSurrogate(code)) return {};
  return {code, extra + 1};
}

}  // namespace

void AppendUtf8(std::string& out, char32_t code) {
  if (code > 0x10FFFF || IsSurrogate(code)) code = kReplacement;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const Decoded decoded = DecodeOne(text, i);
    if (decoded.length == 0) {
      // One replacement per byte that belongs to no well-formed sequence.
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    AppendUtf16(out, decoded.code);
    i += decoded.length;
  }
  return out;
}

std::string Utf16ToUtf8WithOffsets(std::u16string_view text, std::vector<int>* byteOffsets) {
  std::string out;
  // Three bytes per unit is the worst case: a BMP unit needs up to 3, and a pair needs 4 bytes for
  // its 2 units.
  out.reserve(text.size() * 3);
  // There is one entry per unit plus one for the end. The low half of a pair gets the offset after
  // the pair's bytes: "a" followed by U+1F600 gives [0, 1, 5, 5].
  if (byteOffsets) byteOffsets->assign(text.size() + 1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (byteOffsets) (*byteOffsets)[i] = static_cast<int>(out.size());
    char32_t code = text[i];
    if (IsHighSurrogate(code) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendUtf8(out, code);
      ++i;
      if (byteOffsets) (*byteOffsets)[i] = static_cast<int>(out.size());
      continue;
    }
    AppendUtf8(out, code);  // a lone surrogate becomes U+FFFD there
  }
  if (byteOffsets) (*byteOffsets)[text.size()] = static_cast<int>(out.size());
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) { return Utf16ToUtf8WithOffsets(text, nullptr); }
