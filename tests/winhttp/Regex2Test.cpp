/*
 * Exercises the POSIX-style regex library that is loaded at run time from the module folder. SetUp
 * installs it, loads it and resolves its compile, execute and free functions, and TearDown unloads
 * it. The tests cover group offsets, flags, basic versus extended syntax, and the state that free
 * and bad patterns leave in the pattern struct.
 */
#include <gtest/gtest.h>

#include "WinHttpTestDirs.h"
#include "regex2.h"

namespace {

class Regex2Test : public WinHttpTestDirs {
 protected:
  void SetUp() override {
    WinHttpTestDirs::SetUp();
    InstallRegex2();
    library_ = LoadLibraryW((Utf16(moduleDir_) + u"/regex2.dll").c_str());
    ASSERT_NE(library_, nullptr);
    compile_ = ProcAs<regcomp_fn>(GetProcAddress(library_, "regcomp"));
    execute_ = ProcAs<regexec_fn>(GetProcAddress(library_, "regexec"));
    free_ = ProcAs<regfree_fn>(GetProcAddress(library_, "regfree"));
    // An ASSERT in SetUp stops the test before any null function pointer can be called.
    ASSERT_TRUE(compile_ && execute_ && free_);
  }
  void TearDown() override {
    if (library_) FreeLibrary(library_);
    WinHttpTestDirs::TearDown();
  }
  HMODULE library_ = nullptr;
  regcomp_fn compile_ = nullptr;
  regexec_fn execute_ = nullptr;
  regfree_fn free_ = nullptr;
};

TEST_F(Regex2Test, MatchesReportGroupOffsets) {
  regex2_t pattern{};
  ASSERT_EQ(compile_(&pattern, "([a-z]+)://([^/]*)(/x)?", REGEX2_EXTENDED), REGEX2_NOERROR);
  EXPECT_EQ(pattern.re_nsub, 3u);
  regex2_match_t match[5];
  ASSERT_EQ(execute_(&pattern, "go https://host/a", 5, match, 0), REGEX2_NOERROR);
  // Offsets are byte positions in the subject. The match starts at 3, after "go ", and ends at 15,
  // before "/a", because the optional "/x" group is not taken. The host group spans 11 to 15.
  EXPECT_EQ(match[0].rm_so, 3);
  EXPECT_EQ(match[0].rm_eo, 15);
  EXPECT_EQ(match[1].rm_so, 3);
  EXPECT_EQ(match[1].rm_eo, 8);
  EXPECT_EQ(match[2].rm_so, 11);
  EXPECT_EQ(match[2].rm_eo, 15);
  EXPECT_EQ(match[3].rm_so, -1);  // optional group not taken
  EXPECT_EQ(match[4].rm_so, -1);  // beyond the groups
  EXPECT_EQ(execute_(&pattern, "no scheme here", 0, nullptr, 0), REGEX2_NOMATCH);
  free_(&pattern);
  // free clears the implementation pointer, so a later execute reports a bad pattern.
  EXPECT_EQ(pattern.re_impl, nullptr);
  EXPECT_EQ(execute_(&pattern, "https://host", 0, nullptr, 0), REGEX2_BADPAT);
}

TEST_F(Regex2Test, FlagsAndBadPatterns) {
  regex2_t pattern{};
  ASSERT_EQ(compile_(&pattern, "^abc$", REGEX2_EXTENDED | REGEX2_ICASE | REGEX2_NOSUB),
            REGEX2_NOERROR);
  EXPECT_EQ(execute_(&pattern, "ABC", 0, nullptr, 0), REGEX2_NOERROR);
  // NOTBOL stops "^" from matching at the start of the subject.
  EXPECT_EQ(execute_(&pattern, "ABC", 0, nullptr, REGEX2_NOTBOL), REGEX2_NOMATCH);
  free_(&pattern);
  // Basic syntax: '+' is a literal.
  ASSERT_EQ(compile_(&pattern, "a+", 0), REGEX2_NOERROR);
  EXPECT_EQ(execute_(&pattern, "aa", 0, nullptr, 0), REGEX2_NOMATCH);
  EXPECT_EQ(execute_(&pattern, "a+", 0, nullptr, 0), REGEX2_NOERROR);
  free_(&pattern);

  EXPECT_NE(compile_(&pattern, "([", REGEX2_EXTENDED), REGEX2_NOERROR);
  EXPECT_EQ(pattern.re_impl, nullptr);
  free_(&pattern);  // harmless on a pattern that did not compile
  // A null pattern struct is rejected as a bad pattern.
  EXPECT_EQ(compile_(nullptr, "a", REGEX2_EXTENDED), REGEX2_BADPAT);
}

}  // namespace
