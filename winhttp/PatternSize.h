// Shape of a POSIX extended expression once its repetitions are unrolled.
//
// Compilers of POSIX expressions copy a repeated part once per repetition:
// "a+" becomes "aa*", "x{1,500}" 500 copies of x, and nested or stacked
// repetitions multiply. A short key such as "a++++++++++++++++++++++++++++++"
// can so need more memory than the process has. The policy manager measures
// keys with this before compiling them. Any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace winhttp {

struct PatternShape {
  // Upper bound on the number of atoms after unrolling; saturates instead of
  // overflowing.
  size_t expandedSize = 0;
  // A repetition operator right after another ("a*+", "a{2}?"): undefined in
  // POSIX extended expressions, and each stacked operator multiplies the
  // compiler's work on what it repeats.
  bool stackedRepetition = false;
};

// Unbalanced or odd syntax is measured, not judged: the compiler rejects it.
PatternShape MeasurePattern(std::string_view pattern);

}  // namespace winhttp
