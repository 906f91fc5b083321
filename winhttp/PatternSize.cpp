#include "PatternSize.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace winhttp {

namespace {

constexpr size_t kSaturated = std::numeric_limits<size_t>::max() / 4;
constexpr size_t kIntervalCap = 1u << 20;  // larger bounds count as this

size_t Add(size_t a, size_t b) { return std::min(kSaturated, a + b); }
size_t Multiply(size_t a, size_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kSaturated / b ? kSaturated : a * b;
}

// One nesting level: its atoms so far and the size of the last one, which a
// following repetition operator multiplies.
struct Level {
  size_t total = 0;
  size_t last = 0;

  void AddAtom(size_t size) {
    total = Add(total, size);
    last = size;
  }
  void Repeat(size_t factor) {
    const size_t grown = Multiply(last, factor);
    total = Add(total - last, grown);
    last = grown;
  }
};

// Index of the ']' that closes the bracket expression opened at 'open', or
// the pattern's end.
size_t BracketEnd(std::string_view pattern, size_t open) {
  size_t i = open + 1;
  if (i < pattern.size() && pattern[i] == '^') ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;  // a leading ']' is literal
  while (i < pattern.size() && pattern[i] != ']') {
    const bool classStart =
        pattern[i] == '[' && i + 1 < pattern.size() &&
        (pattern[i + 1] == ':' || pattern[i + 1] == '.' || pattern[i + 1] == '=');
    if (classStart) {
      const char kind = pattern[i + 1];
      size_t j = i + 2;
      while (j + 1 < pattern.size() && !(pattern[j] == kind && pattern[j + 1] == ']')) ++j;
      i = j + 2;
    } else {
      ++i;
    }
  }
  return std::min(i, pattern.size());
}

// Parses "{m}", "{m,}" or "{m,n}" at 'open'. Returns the largest repetition
// count and sets *end to the closing brace, or 0 when it is not an interval.
size_t IntervalCount(std::string_view pattern, size_t open, size_t* end) {
  size_t i = open + 1;
  auto number = [&](size_t* value) {
    const size_t start = i;
    *value = 0;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
      *value = std::min(kIntervalCap, *value * 10 + static_cast<size_t>(pattern[i] - '0'));
      ++i;
    }
    return i > start;
  };
  size_t low = 0;
  size_t high = 0;
  if (!number(&low)) return 0;
  bool open_ended = false;
  if (i < pattern.size() && pattern[i] == ',') {
    ++i;
    open_ended = !number(&high);
  } else {
    high = low;
  }
  if (i >= pattern.size() || pattern[i] != '}') return 0;
  *end = i;
  // "{m,}" unrolls m copies and a starred one.
  return std::max<size_t>(1, open_ended ? Add(low, 1) : std::max(low, high));
}

}  // namespace

PatternShape MeasurePattern(std::string_view pattern) {
  PatternShape shape;
  std::vector<Level> levels(1);
  bool afterRepetition = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    Level& level = levels.back();
    size_t intervalEnd = 0;
    const bool repetition = pattern[i] == '+' || pattern[i] == '*' || pattern[i] == '?' ||
                            (pattern[i] == '{' && IntervalCount(pattern, i, &intervalEnd) > 0);
    if (repetition && afterRepetition) shape.stackedRepetition = true;
    afterRepetition = repetition;
    switch (pattern[i]) {
      case '\\':
        ++i;
        level.AddAtom(1);
        break;
      case '[':
        i = BracketEnd(pattern, i);
        level.AddAtom(1);
        break;
      case '(':
        levels.emplace_back();
        break;
      case ')':
        if (levels.size() > 1) {
          const size_t group = std::max<size_t>(1, levels.back().total);
          levels.pop_back();
          levels.back().AddAtom(group);
        } else {
          level.AddAtom(1);
        }
        break;
      case '|':
        level.last = 0;
        break;
      case '+':
        level.Repeat(2);
        break;
      case '*':
      case '?':
        break;  // kept as one starred or optional copy
      case '{': {
        size_t end = i;
        const size_t count = IntervalCount(pattern, i, &end);
        if (count == 0) {
          level.AddAtom(1);
        } else {
          level.Repeat(count);
          i = end;
        }
        break;
      }
      default:
        level.AddAtom(1);
        break;
    }
  }
  // Groups left open still cost what they hold.
  shape.expandedSize = 0;
  for (const Level& level : levels) shape.expandedSize = Add(shape.expandedSize, level.total);
  return shape;
}

}  // namespace winhttp
