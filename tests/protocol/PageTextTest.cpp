// The text of page messages: UTF-8 checking, inline and mapped text, and
// every way a peer's field can be wrong.
#include <gtest/gtest.h>

#include <cstring>

#include "PageText.h"
#include "WireText.h"

using namespace PluginExternal;
using namespace std::literals;

namespace {

TEST(PageTextTest, OnlyWellFormedUtf8IsText) {
  const struct {
    std::string_view text;
    bool valid;
  } cases[] = {
      {""sv, true},
      {"plain \0 with NUL"sv, true},
      {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"sv, true},  // 2, 3 and 4 bytes
      {"\xf4\x8f\xbf\xbf"sv, true},                      // U+10FFFF
      {"\xed\x9f\xbf"sv, true},                          // U+D7FF
      {"\xc0\xaf"sv, false},                             // overlong '/'
      {"\xe0\x80\xaf"sv, false},                         // overlong
      {"\xf0\x80\x80\xaf"sv, false},                     // overlong
      {"\xed\xa0\x80"sv, false},                         // a surrogate
      {"\xf4\x90\x80\x80"sv, false},                     // above U+10FFFF
      {"\xf5\x80\x80\x80"sv, false},
      {"\x80"sv, false},          // a continuation alone
      {"ab\xe4\xb8"sv, false},    // cut at the end
      {"\xe4\x41\xad"sv, false},  // a lead followed by ASCII
      {"\xff"sv, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageText::IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
  }
}

// A field as a peer would send it.
wire::TextField Field(UINT length, std::string_view mapping = {}, std::string_view data = {}) {
  wire::TextField field{};
  field.length = length;
  WriteFixedText(field.mappingName, mapping);
  if (!data.empty()) std::memcpy(field.data, data.data(), std::min(data.size(), sizeof field.data));
  return field;
}

TEST(PageTextTest, TextUpToTheRecordGoesInlineAndLargerTextThroughAMapping) {
  for (const size_t size :
       {size_t{0}, size_t{1}, kInlineTextSize, kInlineTextSize + 1, size_t{kMaxPageTextBytes}}) {
    SCOPED_TRACE(size);
    std::string text(size, 'x');
    if (size > 2) text[size / 2] = '\0';
    auto field = std::make_unique<wire::TextField>();
    PageTextMapping mapping;
    ASSERT_EQ(PageText::Put(*field, text, mapping), PageText::Refusal::kNone);
    EXPECT_EQ(field->length, size);
    EXPECT_EQ(mapping.Held(), size > kInlineTextSize);
    EXPECT_EQ(ReadFixedText(field->mappingName), mapping.Name());
    if (mapping.Held()) {
      EXPECT_EQ(mapping.Name().rfind("VMsg-", 0), 0u) << mapping.Name();
    }
    EXPECT_EQ(PageText::Take(*field), text);
    // Once the sender lets go, the text is gone with its mapping.
    mapping.Release();
    if (size > kInlineTextSize) {
      EXPECT_FALSE(PageText::Take(*field));
    }
  }
}

TEST(PageTextTest, TooLargeOrMalformedTextIsNeverSent) {
  auto field = std::make_unique<wire::TextField>();
  PageTextMapping mapping;
  EXPECT_EQ(PageText::Put(*field, std::string(kMaxPageTextBytes + 1, 'x'), mapping),
            PageText::Refusal::kTooLarge);
  EXPECT_EQ(PageText::Put(*field, "ok \xff"sv, mapping), PageText::Refusal::kNotUtf8);
  EXPECT_FALSE(mapping.Held());
  EXPECT_EQ(field->length, 0u);
}

TEST(PageTextTest, APeersFieldIsCheckedAgainstTheLimitsAndTheMappingsOwnSize) {
  // A mapping of 100 bytes under a name of the right form, and one under another name.
  PageTextMapping ours;
  ASSERT_TRUE(ours.Create(std::string(100, 'm')));
  HANDLE foreign =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, "NodeTable-like");
  ASSERT_NE(foreign, nullptr);
  PageTextMapping bad;
  ASSERT_TRUE(bad.Create(std::string(20000, 'b')));
  {
    // Not UTF-8 in the mapping: write a stray byte into it.
    HANDLE handle = OpenFileMappingA(FILE_MAP_WRITE, FALSE, bad.Name().c_str());
    auto* view = static_cast<char*>(MapViewOfFile(handle, FILE_MAP_WRITE, 0, 0, 0));
    view[19999] = '\xff';
    UnmapViewOfFile(view);
    CloseHandle(handle);
  }

  const struct {
    const char* name;
    wire::TextField field;
    PageText::Refusal why;
  } cases[] = {
      {"inline length beyond the record", Field(kInlineTextSize + 1),
       PageText::Refusal::kInlineTooLong},
      {"over the limit inline", Field(0xFFFFFFFFu), PageText::Refusal::kTooLarge},
      {"over the limit mapped", Field(kMaxPageTextBytes + 1, ours.Name()),
       PageText::Refusal::kTooLarge},
      {"longer than its mapping", Field(101, ours.Name()), PageText::Refusal::kBadMapping},
      {"a mapping that is not page text", Field(50, "NodeTable-like"),
       PageText::Refusal::kBadMapping},
      {"a missing mapping", Field(50, "VMsg-1-999999"), PageText::Refusal::kBadMapping},
      {"not UTF-8 inline", Field(3, "", "a\xc3("), PageText::Refusal::kNotUtf8},
      {"not UTF-8 mapped", Field(20000, bad.Name()), PageText::Refusal::kNotUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageText::Refusal why = PageText::Refusal::kNone;
    EXPECT_FALSE(PageText::Take(c.field, &why));
    EXPECT_EQ(why, c.why) << PageText::Describe(why);
  }
  // A mapping longer than the length gives the length.
  EXPECT_EQ(PageText::Take(Field(60, ours.Name())), std::string(60, 'm'));
  CloseHandle(foreign);
}

TEST(PageTextTest, AMappingNameFilledToTheArrayEndIsReadWithinIt) {
  wire::TextField field = Field(50);
  std::memset(field.mappingName, 'V', sizeof field.mappingName);
  PageText::Refusal why = PageText::Refusal::kNone;
  EXPECT_FALSE(PageText::Take(field, &why));
  EXPECT_EQ(why, PageText::Refusal::kBadMapping);
}

}  // namespace
