/*
 * Implements CStdString, a UTF-16 string over std::u16string with bounds-checked access,
 * ASCII-only case handling and a small printf-like Format. Pointer inputs go through FromPointer,
 * so a null pointer acts as an empty string and an explicit length stops at an embedded nul.
 * Out-of-range indexes are clamped, ignored, or answered with 0 or -1 instead of failing.
 */
#include "StdString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TextConvert.h"

namespace DuiLib {

namespace {

// Null gives an empty string, and a negative length reads up to the nul. Otherwise at most
// 'length' units are read, stopping early at a nul. Example: ("abc", 10) gives "abc".
std::u16string FromPointer(LPCTSTR text, int length) {
  if (!text) return {};
  if (length < 0) return std::u16string(text);
  size_t count = 0;
  while (count < static_cast<size_t>(length) && text[count]) ++count;
  return std::u16string(text, count);
}

// Only A-Z are folded to lower case. Every other character, including non-ASCII letters, is left
// unchanged.
TCHAR FoldAscii(TCHAR ch) { return (ch >= u'A' && ch <= u'Z') ? static_cast<TCHAR>(ch + 32) : ch; }

// Widens byte by byte, which suits the ASCII output of snprintf.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// One conversion of Format: flags, width, size and type already read.
std::u16string FormatOne(TCHAR type, bool longSize, const std::string& spec, va_list& args) {
  char buffer[64];
  switch (type) {
    case u'd':
    case u'i':
      if (longSize) {
        // Numeric conversions hand the whole spec, flags and width included, to snprintf, so
        // zero-padding and alignment come from it. Example: spec "%04" with 'x' and 255 gives
        // "00ff".
        std::snprintf(buffer, sizeof buffer, (spec + "ld").c_str(), va_arg(args, long));
      } else {
        std::snprintf(buffer, sizeof buffer, (spec + "d").c_str(), va_arg(args, int));
      }
      return Ascii(buffer);
    case u'u':
    case u'x':
    case u'X': {
      const char conversion = static_cast<char>(type);
      if (longSize) {
        std::snprintf(buffer, sizeof buffer, (spec + "l" + conversion).c_str(),
                      va_arg(args, unsigned long));
      } else {
        std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), va_arg(args, unsigned));
      }
      return Ascii(buffer);
    }
    case u'c':
      // 'c' reads an int, as variadic promotion requires, and keeps its low 16 bits.
      return std::u16string(1, static_cast<TCHAR>(va_arg(args, int)));
    case u's': {
      const auto* text = va_arg(args, LPCTSTR);
      return text ? std::u16string(text) : std::u16string(u"(null)");
    }
    case u'S': {
      // 'S' reads a narrow UTF-8 string and converts it to UTF-16.
      const auto* text = va_arg(args, const char*);
      return text ? Utf8ToUtf16(text) : std::u16string(u"(null)");
    }
    default:
      // An unknown letter is copied out as is and consumes no argument.
      return std::u16string(1, type);
  }
}

// Pads to the spec's width with spaces, on the right when '-' is present. A '0' flag is skipped
// and has no effect here. Example: "ab" with "%-5" gives "ab   ".
std::u16string Pad(std::u16string text, const std::string& spec) {
  bool left = false;
  size_t at = 1;  // after '%'
  while (at < spec.size() && (spec[at] == '-' || spec[at] == '0')) {
    if (spec[at] == '-') left = true;
    ++at;
  }
  const int width = std::atoi(spec.c_str() + at);
  // A width no larger than the text leaves it untouched, so text is never cut.
  if (width <= 0 || static_cast<size_t>(width) <= text.size()) return text;
  const std::u16string fill(width - text.size(), u' ');
  return left ? text + fill : fill + text;
}

}  // namespace

CStdString::CStdString(TCHAR ch) : text_(1, ch) {}
CStdString::CStdString(LPCTSTR text, int length) : text_(FromPointer(text, length)) {}
CStdString::CStdString(const std::u16string& text) : text_(text) {}

void CStdString::Empty() { text_.clear(); }
int CStdString::GetLength() const { return static_cast<int>(text_.size()); }
bool CStdString::IsEmpty() const { return text_.empty(); }

TCHAR CStdString::GetAt(int index) const {
  return (index >= 0 && index < GetLength()) ? text_[index] : 0;
}

void CStdString::SetAt(int index, TCHAR ch) {
  if (index >= 0 && index < GetLength()) text_[index] = ch;
}

void CStdString::Append(LPCTSTR text) { text_ += FromPointer(text, -1); }
void CStdString::Assign(LPCTSTR text, int length) { text_ = FromPointer(text, length); }
LPCTSTR CStdString::GetData() const { return text_.c_str(); }
CStdString::operator LPCTSTR() const { return text_.c_str(); }
TCHAR CStdString::operator[](int index) const { return GetAt(index); }

CStdString& CStdString::operator=(LPCTSTR text) {
  Assign(text);
  return *this;
}
CStdString& CStdString::operator=(TCHAR ch) {
  text_.assign(1, ch);
  return *this;
}
CStdString& CStdString::operator+=(const CStdString& text) {
  text_ += text.text_;
  return *this;
}
CStdString& CStdString::operator+=(LPCTSTR text) {
  Append(text);
  return *this;
}
CStdString& CStdString::operator+=(TCHAR ch) {
  text_ += ch;
  return *this;
}
CStdString CStdString::operator+(const CStdString& text) const {
  return CStdString(text_ + text.text_);
}
CStdString CStdString::operator+(LPCTSTR text) const {
  return CStdString(text_ + FromPointer(text, -1));
}

bool CStdString::operator==(LPCTSTR text) const { return Compare(text) == 0; }
bool CStdString::operator!=(LPCTSTR text) const { return Compare(text) != 0; }
bool CStdString::operator==(const CStdString& text) const { return text_ == text.text_; }
bool CStdString::operator!=(const CStdString& text) const { return text_ != text.text_; }
bool CStdString::operator<(const CStdString& text) const { return text_ < text.text_; }

int CStdString::Compare(LPCTSTR text) const { return text_.compare(FromPointer(text, -1)); }

// Compares one character at a time with ASCII case folded. When one string is a prefix of the
// other, the shorter sorts first. Example: "abc" against "ABCD" gives -1.
int CStdString::CompareNoCase(LPCTSTR text) const {
  const std::u16string other = FromPointer(text, -1);
  const size_t common = std::min(text_.size(), other.size());
  for (size_t i = 0; i < common; ++i) {
    const TCHAR a = FoldAscii(text_[i]);
    const TCHAR b = FoldAscii(other[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (text_.size() == other.size()) return 0;
  return text_.size() < other.size() ? -1 : 1;
}

// Only a-z change; 32 is the gap between ASCII lower and upper case.
void CStdString::MakeUpper() {
  for (auto& ch : text_) {
    if (ch >= u'a' && ch <= u'z') ch = static_cast<TCHAR>(ch - 32);
  }
}

void CStdString::MakeLower() {
  for (auto& ch : text_) ch = FoldAscii(ch);
}

CStdString CStdString::Left(int length) const {
  return CStdString(text_.substr(0, static_cast<size_t>(std::clamp(length, 0, GetLength()))));
}

// The position is clamped into 0..length, and a negative or too-large length takes the rest.
// Example: "hello".Mid(3, 10) gives "lo".
CStdString CStdString::Mid(int position, int length) const {
  position = std::clamp(position, 0, GetLength());
  const int available = GetLength() - position;
  if (length < 0 || length > available) length = available;
  return CStdString(text_.substr(position, length));
}

CStdString CStdString::Right(int length) const {
  length = std::clamp(length, 0, GetLength());
  // After the clamp, size minus length is never negative.
  return CStdString(text_.substr(text_.size() - length));
}

int CStdString::Find(TCHAR ch, int start) const {
  // A start equal to the length is allowed and simply finds nothing.
  if (start < 0 || start > GetLength()) return -1;
  const auto at = text_.find(ch, start);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CStdString::Find(LPCTSTR text, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  const auto at = text_.find(FromPointer(text, -1), start);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CStdString::ReverseFind(TCHAR ch) const {
  const auto at = text_.rfind(ch);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CStdString::Replace(LPCTSTR from, LPCTSTR to) {
  const std::u16string needle = FromPointer(from, -1);
  const std::u16string replacement = FromPointer(to, -1);
  // An empty needle would match at every position, so it replaces nothing.
  if (needle.empty()) return 0;
  int count = 0;
  // Each new search starts after the inserted text, so a replacement that contains the needle is
  // not matched again. Example: "aa" with "a" replaced by "aa" gives "aaaa" and returns 2.
  for (size_t at = text_.find(needle); at != std::u16string::npos;
       at = text_.find(needle, at + replacement.size())) {
    text_.replace(at, needle.size(), replacement);
    ++count;
  }
  return count;
}

// Accepts '-' and '0' flags, a width, any number of 'l', and the letters d i u x X c s S, with
// '%%' giving one '%'. The old text is replaced only once the whole result is built, and the new
// length is returned.
int CStdString::Format(LPCTSTR format, ...) {
  std::u16string out;
  va_list args;
  va_start(args, format);
  for (const TCHAR* at = format; at && *at; ++at) {
    if (*at != u'%') {
      out += *at;
      continue;
    }
    if (at[1] == u'%') {
      out += u'%';
      ++at;
      continue;
    }
    std::string spec = "%";
    const TCHAR* scan = at + 1;
    while (*scan == u'-' || *scan == u'0') spec += static_cast<char>(*scan++);
    while (*scan >= u'0' && *scan <= u'9') spec += static_cast<char>(*scan++);
    bool longSize = false;
    while (*scan == u'l') {
      longSize = true;
      ++scan;
    }
    // A '%' with no conversion letter after it ends the output at that point.
    if (!*scan) break;
    const bool numeric =
        *scan == u'd' || *scan == u'i' || *scan == u'u' || *scan == u'x' || *scan == u'X';
    // Non-numeric pieces are formatted without width and padded afterwards by Pad.
    std::u16string piece = FormatOne(*scan, longSize, numeric ? spec : std::string("%"), args);
    out += numeric ? piece : Pad(piece, spec);
    at = scan;
  }
  va_end(args);
  text_ = std::move(out);
  return GetLength();
}

}  // namespace DuiLib
