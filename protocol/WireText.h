// Fixed-size text fields of message bodies.
//
// A field is NUL-terminated when it is shorter than its array, but text from
// another process may fill the whole array: readers stop at the array end.
// Writers always leave a terminating NUL and zero the rest of the field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

template <class Char, std::size_t N>
std::basic_string<Char> ReadFixedText(const Char (&field)[N]) {
  const Char* end = std::find(field, field + N, Char{});
  return std::basic_string<Char>(field, end);
}

// Stores at most N - 1 units of 'text'. Returns false when 'text' had to be cut.
template <class Char, std::size_t N>
bool WriteFixedText(Char (&field)[N], std::basic_string_view<Char> text) {
  static_assert(N > 0);
  const std::size_t count = std::min(text.size(), N - 1);
  std::copy_n(text.data(), count, field);
  std::fill(field + count, field + N, Char{});
  return count == text.size();
}
