/*
 * Checks the Win32-style text conversions from Win32.h against fixed expectations: decoding that
 * replaces ill-formed input, round trips that report when the default character was used, and the
 * Win32 rules for sizes and error codes. Both helpers use the usual two-call pattern: a call with
 * a null buffer returns the required length, and the second call must fill exactly that many
 * units. Decoding cases are listed as rows of code page, bytes and expected text, and the loop
 * checks each row.
 */
#include <gtest/gtest.h>

#include <string>

#include "Win32.h"

namespace {

std::u16string ToWide(UINT codePage, const std::string& bytes) {
  const int size =
      MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  // Because the length is explicit, no terminator is counted; a size of 0 from a failed call gives
  // an empty string.
  std::u16string out(static_cast<size_t>(size), u'\0');
  EXPECT_EQ(size, MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      out.data(), size));
  return out;
}

std::string ToNarrow(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr) {
  const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, usedDefault);
  // usedDefault, when given, is written by both calls, so after the second call it reflects the
  // filled conversion.
  std::string out(static_cast<size_t>(size), '\0');
  EXPECT_EQ(size, WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                      out.data(), size, nullptr, usedDefault));
  return out;
}

struct Decoding {
  UINT codePage;
  std::string bytes;
  std::u16string text;
};

// Each row gives the exact number of U+FFFD replacements expected, so these cases pin down how
// many replacements each kind of ill-formed input yields, not just that one appears.
TEST(CodePage, DecodesAndReplacesBadBytes) {
  const Decoding cases[] = {
      {CP_UTF8, "plain", u"plain"},
      {CP_UTF8, "\xE4\xBD\xA0\xE5\xA5\xBD", u"\u4F60\u597D"},
      {CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},
      {CP_UTF8,
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong '/'
      {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {CP_UTF8, "x\xE4\xBD", u"x\uFFFD\uFFFD"},          // cut short
      {CP_GBK, "\xC4\xE3\xBA\xC3", u"\u4F60\u597D"},
      {CP_ACP, "ok\xC4\xE3", u"ok\u4F60"},
      {CP_GBK, "\x80", u"\u20AC"},  // 936 maps 0x80 to the euro sign
      {CP_GBK,
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {CP_GBK, "z\xC4", u"z\uFFFD"},  // lead byte without its trail byte
  };
  for (const auto& c : cases) {
    // On failure, the message shows the code page and the raw input bytes.
    EXPECT_EQ(c.text, ToWide(c.codePage, c.bytes)) << c.codePage << " " << c.bytes;
  }
}

TEST(CodePage, RoundTripsAndMarksUnmappable) {
  const std::u16string text = u"Vistra \u4F60\u597D\u3002 \U0001F600";
  EXPECT_EQ(text, ToWide(CP_UTF8, ToNarrow(CP_UTF8, text)));
  // A lone high surrogate cannot be encoded; it comes back as a single U+FFFD, and the following
  // character survives.
  EXPECT_EQ(u"\uFFFDx", ToWide(CP_UTF8, ToNarrow(CP_UTF8, u"\xD800x")));

  const std::u16string chinese = u"\u65E5\u5FD7 log \u4E2D\u6587";
  // Starts as TRUE so that the check below proves the conversion cleared it.
  BOOL usedDefault = TRUE;
  EXPECT_EQ(chinese, ToWide(CP_GBK, ToNarrow(CP_GBK, chinese, &usedDefault)));
  EXPECT_FALSE(usedDefault);

  // A character outside GBK becomes one '?' even though it takes two UTF-16 units, and usedDefault
  // is set.
  EXPECT_EQ("a?b", ToNarrow(CP_GBK, u"a\U0001F600b", &usedDefault));
  EXPECT_TRUE(usedDefault);
}

TEST(CodePage, FollowsWin32SizingRules) {
  // -1: zero-terminated, terminator counted.
  EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0));
  WCHAR wide[3] = {u'x', u'x', u'x'};
  EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 3));
  EXPECT_EQ(u'\0', wide[2]);

  WCHAR small[2];
  // Cleared so that the error code read below can only come from the call.
  SetLastError(0);
  // Three characters do not fit in two slots: the call returns 0 with ERROR_INSUFFICIENT_BUFFER
  // and reports no partial count.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

  char narrow[2];
  // The UTF-8 form of this character needs more than the 2 bytes offered.
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"\u4F60", 1, narrow, 2, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

  // Code page 1252 is rejected by this layer with 0 and ERROR_INVALID_PARAMETER.
  EXPECT_EQ(0, MultiByteToWideChar(1252, 0, "a", 1, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // Zero-length input and a null source both return 0.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "a", 0, nullptr, 0));
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, nullptr, 0));
}

}  // namespace
