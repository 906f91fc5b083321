#include <gtest/gtest.h>

#include <string>

#include "PatternSize.h"

namespace {

using winhttp::MeasurePattern;

TEST(PatternSizeTest, RepetitionsCountOncePerUnrolledCopy) {
  const struct {
    std::string pattern;
    size_t size;
    bool stacked;
  } cases[] = {
      // clang-format off
      {"", 0, false},
      {"abc", 3, false},
      {"a*b?", 2, false},            // starred and optional parts are not copied
      {"a+", 2, false},
      {"a{3}", 3, false},
      {"a{2,5}", 5, false},
      {"a{2,}", 3, false},
      {"(ab)+", 4, false},
      {"(a{10}){10}", 100, false},
      {"a++++", 16, true},           // stacked repetitions multiply
      {"a*+", 2, true},
      {"a{2}?", 2, true},
      {"(a+)+", 4, false},           // a group in between is not stacking
      {"a|b+", 3, false},
      {"[a-z+*{]{4}", 4, false},     // a bracket expression is one atom
      {"[]+]+", 2, false},
      {"[[:alpha:]]{4}", 4, false},
      {"\\++", 2, false},            // an escaped operator is an atom
      {"x{", 2, false},              // not an interval: literal characters
      {"x{2", 3, false},
      {"^https?://img\\.example\\.com/", 25, false},
      // clang-format on
  };
  for (const auto& c : cases) {
    const winhttp::PatternShape shape = MeasurePattern(c.pattern);
    EXPECT_EQ(shape.expandedSize, c.size) << c.pattern;
    EXPECT_EQ(shape.stackedRepetition, c.stacked) << c.pattern;
  }
}

TEST(PatternSizeTest, ExplosiveKeysSaturateInsteadOfOverflowing) {
  const std::string stacked = "a" + std::string(200, '+');
  EXPECT_GT(MeasurePattern(stacked).expandedSize, size_t{1} << 40);
  EXPECT_GT(MeasurePattern("((a{32767}){32767}){32767}").expandedSize, size_t{1} << 40);
  std::string nested = "a";
  for (int i = 0; i < 100; ++i) nested = "(" + nested + ")+";
  EXPECT_GT(MeasurePattern(nested).expandedSize, size_t{1} << 40);
  EXPECT_EQ(MeasurePattern("a{99999999999999999999999}").expandedSize, size_t{1} << 20);
}

}  // namespace
