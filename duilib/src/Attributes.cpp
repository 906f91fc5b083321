/*
 * Parses skin attribute text into integers, rectangles, sizes, ARGB colours, booleans and image
 * descriptors. Number lists go through ReadNumbers, which calls ReadNumber once per value,
 * requires a comma between values and allows nothing after the last one. ParseRect and ParseSize
 * then clamp each value with ClampCoordinate. The Read* wrappers call the matching Parse* function
 * and log through LogBadValue when it fails, so callers apply a value only on true.
 * ParseImageDescriptor reuses ParseRect and ParseInt for its quoted values.
 */
#include "Attributes.h"

#include <algorithm>
#include <limits>

#include "TextConvert.h"
#include "UILog.h"

namespace DuiLib {

namespace {

bool IsSpace(TCHAR ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; }

// Reads an integer at 'at', skipping spaces around it.
bool ReadNumber(const TCHAR*& at, int* out) {
  while (IsSpace(*at)) ++at;
  bool negative = false;
  // A single leading sign is accepted; "+5" gives 5 and "-5" gives -5, while "--5" fails on the
  // digit check below.
  if (*at == u'-' || *at == u'+') negative = *at++ == u'-';
  if (*at < u'0' || *at > u'9') return false;
  long long value = 0;
  while (*at >= u'0' && *at <= u'9') {
    value = value * 10 + (*at++ - u'0');
    // The limit is checked after every digit, so the long long never grows past one digit beyond
    // int range. Both signs share the positive limit, so "-2147483648" is rejected.
    if (value > std::numeric_limits<int>::max()) return false;
  }
  while (IsSpace(*at)) ++at;
  *out = static_cast<int>(negative ? -value : value);
  return true;
}

// Reads exactly 'count' comma-separated integers, with spaces allowed around each one. For count
// 2, "1, 2" passes, while "1,2,3" fails because text is left over; for count 4, "1,2" fails
// because the comma is missing.
bool ReadNumbers(LPCTSTR text, int* values, int count) {
  if (!text) return false;
  const TCHAR* at = text;
  for (int i = 0; i < count; ++i) {
    if (!ReadNumber(at, &values[i])) return false;
    if (i + 1 < count && *at++ != u',') return false;
  }
  // Anything after the last number, such as "1,2x", makes the whole list fail.
  return *at == 0;
}

// Returns -1 for any non-hex character, which ends the digit loop in ParseColor.
int HexDigit(TCHAR ch) {
  if (ch >= u'0' && ch <= u'9') return ch - u'0';
  if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
  if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
  return -1;
}

void LogBadValue(LPCTSTR name, LPCTSTR value) {
  UILog(UILOG_WARNING, "attribute %s: value \"%s\" does not parse, default kept",
        Narrow(name).c_str(), Narrow(value).c_str());
}

}  // namespace

// For example, 40000 becomes 32767 and -40000 becomes -32767.
int ClampCoordinate(int value) { return std::clamp(value, -kMaxCoordinate, kMaxCoordinate); }

std::string Narrow(LPCTSTR text) { return text ? Utf16ToUtf8(text) : std::string(); }

// The value is parsed into a local first, so '*out' is written only when parsing succeeds.
bool ParseInt(LPCTSTR text, int* out) {
  int value = 0;
  if (!ReadNumbers(text, &value, 1)) return false;
  *out = value;
  return true;
}

bool ParseRect(LPCTSTR text, RECT* out) {
  int values[4];
  if (!ReadNumbers(text, values, 4)) return false;
  *out = RECT{ClampCoordinate(values[0]), ClampCoordinate(values[1]), ClampCoordinate(values[2]),
              ClampCoordinate(values[3])};
  return true;
}

bool ParseSize(LPCTSTR text, SIZE* out) {
  int values[2];
  if (!ReadNumbers(text, values, 2)) return false;
  *out = SIZE{ClampCoordinate(values[0]), ClampCoordinate(values[1])};
  return true;
}

bool ParseColor(LPCTSTR text, DWORD* out) {
  if (!text) return false;
  const TCHAR* at = text;
  while (IsSpace(*at)) ++at;
  // A prefix is required: "#" or "0x"/"0X". A bare "FF0000" fails.
  if (*at == u'#') {
    ++at;
  } else if (at[0] == u'0' && (at[1] == u'x' || at[1] == u'X')) {
    at += 2;
  } else {
    return false;
  }
  DWORD value = 0;
  int digits = 0;
  for (; HexDigit(*at) >= 0; ++at, ++digits) {
    // A ninth digit is rejected before it is shifted in, so no digit is silently dropped out of
    // the 32-bit value.
    if (digits == 8) return false;
    value = (value << 4) | static_cast<DWORD>(HexDigit(*at));
  }
  while (IsSpace(*at)) ++at;
  // Only 6 or 8 digits are accepted. For example, "#336699" gives 0x00336699 | 0xFF000000 =
  // 0xFF336699, while "#12345" fails.
  if (*at != 0 || (digits != 6 && digits != 8)) return false;
  *out = digits == 6 ? (value | 0xFF000000u) : value;
  return true;
}

// Case-sensitive: null, "True" or "1" all give false.
bool ParseBool(LPCTSTR text) { return text && std::u16string_view(text) == u"true"; }

bool ReadInt(LPCTSTR name, LPCTSTR value, int* out) {
  if (ParseInt(value, out)) return true;
  LogBadValue(name, value);
  return false;
}

bool ReadRect(LPCTSTR name, LPCTSTR value, RECT* out) {
  if (ParseRect(value, out)) return true;
  LogBadValue(name, value);
  return false;
}

bool ReadSize(LPCTSTR name, LPCTSTR value, SIZE* out) {
  if (ParseSize(value, out)) return true;
  LogBadValue(name, value);
  return false;
}

bool ReadColor(LPCTSTR name, LPCTSTR value, DWORD* out) {
  if (ParseColor(value, out)) return true;
  LogBadValue(name, value);
  return false;
}

void LogUnknownAttribute(LPCTSTR owner, LPCTSTR name, LPCTSTR value) {
  UILog(UILOG_INFO, "%s: unknown attribute %s=\"%s\" skipped", Narrow(owner).c_str(),
        Narrow(name).c_str(), Narrow(value).c_str());
}

// Text with no '=' is taken whole as the file name, spaces included. Otherwise it is parsed as
// key='value' pairs. Unknown keys are skipped, but a recognised key with a bad value fails the
// whole descriptor and leaves '*out' unchanged. Example: "file='a.png' fade='128'" gives file
// a.png with fade 128 and no source.
bool ParseImageDescriptor(LPCTSTR text, ImageDescriptor* out) {
  if (!text || !*text) return false;
  const std::u16string_view whole(text);
  ImageDescriptor result;
  if (whole.find(u'=') == std::u16string_view::npos) {
    result.file = std::u16string(whole);
    *out = result;
    return true;
  }
  size_t at = 0;
  while (at < whole.size()) {
    while (at < whole.size() && IsSpace(whole[at])) ++at;
    const size_t equals = whole.find(u'=', at);
    // Trailing text with no further '=' ends the loop and is ignored.
    if (equals == std::u16string_view::npos) break;
    std::u16string key(whole.substr(at, equals - at));
    while (!key.empty() && IsSpace(key.back())) key.pop_back();
    size_t open = equals + 1;
    while (open < whole.size() && IsSpace(whole[open])) ++open;
    // Each value must be enclosed in single quotes; an unquoted value or a missing closing quote
    // fails.
    if (open >= whole.size() || whole[open] != u'\'') return false;
    const size_t close = whole.find(u'\'', open + 1);
    if (close == std::u16string_view::npos) return false;
    const std::u16string value(whole.substr(open + 1, close - open - 1));
    if (key == u"file") {
      result.file = value;
    } else if (key == u"source") {
      if (!ParseRect(value.c_str(), &result.source)) return false;
      result.hasSource = true;
    } else if (key == u"dest") {
      if (!ParseRect(value.c_str(), &result.dest)) return false;
      result.hasDest = true;
    } else if (key == u"corner") {
      if (!ParseRect(value.c_str(), &result.corner)) return false;
    } else if (key == u"fade") {
      if (!ParseInt(value.c_str(), &result.fade)) return false;
      if (result.fade < 0 || result.fade > 255) return false;
    }
    at = close + 1;
  }
  // A file is mandatory, so "source='0,0,10,10'" alone fails.
  if (result.file.empty()) return false;
  *out = result;
  return true;
}

}  // namespace DuiLib
