// The one UTF-8 <-> UTF-16 conversion: well-formed text both ways, and
// malformed input replaced unit by unit with U+FFFD, never cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextConvert.h"

namespace {

using namespace std::string_literals;

// One test vector: a label for failure output, plus the UTF-16 and UTF-8 forms expected to match.
struct Case {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

TEST(TextConvert, WellFormedTextConvertsBothWaysUnchanged) {
  // The NUL case uses the s suffix, so both strings keep their embedded zero and the conversion
  // must not stop at it.
  const Case cases[] = {
      {"empty", u"", ""},
      {"ascii with a NUL inside", u"a\0b"s, "a\0b"s},
      {"two-byte", u"\u00E9", "\xC3\xA9"},
      {"three-byte", u"\u4F60\u597D", "\xE4\xBD\xA0\xE5\xA5\xBD"},
      {"last of the plane", u"\uFFFF", "\xEF\xBF\xBF"},
      {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
  }
}

TEST(TextConvert, EachLoneSurrogateBecomesOneReplacementAndTheRestStays) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // Each lone surrogate yields exactly one three-byte replacement, while a valid pair next to it
  // still converts to its four-byte form.
  const Case cases[] = {
      {"an emoji cut in half mid-text", u"Hi \xD83D there", "Hi " + r + " there"},
      {"high surrogate last", u"ab\xD83D", "ab" + r},
      {"low surrogate alone", u"x\xDE00y", "x" + r + "y"},
      {"pair in the wrong order", u"\xDE00\xD83D", r + r},
      {"high before a pair", u"\xD83D\xD83D\xDE00", r + "\xF0\x9F\x98\x80"},
      {"low after a pair", u"\xD83D\xDE00\xDE00", "\xF0\x9F\x98\x80" + r},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
}

TEST(TextConvert, EachByteOutsideAWellFormedSequenceBecomesOneReplacement) {
  // Invalid UTF-8 gives one U+FFFD per offending byte, so a bad three-byte sequence becomes three
  // replacements. A valid sequence that follows a bad lead byte still decodes.
  const Case cases[] = {
      {"byte that starts nothing", u"a\uFFFDb",
       "a\xFF"
       "b"},
      {"continuation byte alone", u"\uFFFDz", "\x80z"},
      {"overlong slash", u"\uFFFD\uFFFD", "\xC0\xAF"},
      {"overlong three-byte", u"\uFFFD\uFFFD\uFFFD", "\xE0\x80\xAF"},
      {"encoded lone surrogate", u"\uFFFD\uFFFD\uFFFD", "\xED\xA0\x80"},
      {"above U+10FFFF", u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80"},
      {"cut short at the end", u"x\uFFFD\uFFFD", "x\xE4\xBD"},
      {"four-byte cut short", u"\uFFFD\uFFFD\uFFFD", "\xF0\x9F\x98"},
      {"lead byte before ASCII", u"\uFFFDA\u4F60",
       "\xE4"
       "A\xE4\xBD\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

TEST(TextConvert, OffsetsMapEveryUnitToItsCharactersBytes) {
  std::vector<int> offsets;
  // The input has five UTF-16 units, so offsets holds six entries; the last is the output's total
  // byte length, 11.
  EXPECT_EQ(Utf16ToUtf8WithOffsets(u"a\U0001F600\u4F60\xD800", &offsets),
            "a\xF0\x9F\x98\x80\xE4\xBD\xA0\xEF\xBF\xBD");
  // a, the pair (its second unit at the character's end), U+4F60, the lone
  // surrogate's replacement, and the end.
  EXPECT_EQ(offsets, (std::vector<int>{0, 1, 5, 5, 8, 11}));
}

TEST(TextConvert, AppendsOneCodePointAndReplacesWhatIsNoCharacter) {
  std::string out;
  // 0xD800, a surrogate value, and 0x110000, past the last code point, each append the three-byte
  // replacement. NUL is appended as a real zero byte.
  for (char32_t code : {U'\0', U'A', char32_t{0xD800}, char32_t{0x110000}, char32_t{0x10FFFF}}) {
    AppendUtf8(out, code);
  }
  EXPECT_EQ(out, "\0A\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF"s);
}

}  // namespace
