// CStdString: the toolkit's UTF-16 string, with the operations DuiLib code
// expects. A value type; any thread may use its own strings.
#pragma once

#include <string>

#include "UIDefine.h"

namespace DuiLib {

class CStdString {
 public:
  CStdString() = default;
  CStdString(TCHAR ch);  // NOLINT(google-explicit-constructor): DuiLib converts freely
  // Null is the empty string; length -1 reads up to the terminator.
  CStdString(LPCTSTR text, int length = -1);  // NOLINT(google-explicit-constructor)
  CStdString(const std::u16string& text);     // NOLINT(google-explicit-constructor)

  void Empty();
  int GetLength() const;
  bool IsEmpty() const;
  // '\0' past the end.
  TCHAR GetAt(int index) const;
  void SetAt(int index, TCHAR ch);
  void Append(LPCTSTR text);
  void Assign(LPCTSTR text, int length = -1);
  LPCTSTR GetData() const;
  const std::u16string& Str() const { return text_; }

  operator LPCTSTR() const;  // NOLINT(google-explicit-constructor)
  TCHAR operator[](int index) const;

  CStdString& operator=(LPCTSTR text);
  CStdString& operator=(TCHAR ch);
  CStdString& operator+=(const CStdString& text);
  CStdString& operator+=(LPCTSTR text);
  CStdString& operator+=(TCHAR ch);
  CStdString operator+(const CStdString& text) const;
  CStdString operator+(LPCTSTR text) const;

  bool operator==(LPCTSTR text) const;
  bool operator!=(LPCTSTR text) const;
  bool operator==(const CStdString& text) const;
  bool operator!=(const CStdString& text) const;
  bool operator<(const CStdString& text) const;

  // <0, 0, >0 by UTF-16 unit; NoCase folds ASCII letters only.
  int Compare(LPCTSTR text) const;
  int CompareNoCase(LPCTSTR text) const;

  void MakeUpper();
  void MakeLower();

  // Counts and positions are clamped to the string.
  CStdString Left(int length) const;
  CStdString Mid(int position, int length = -1) const;
  CStdString Right(int length) const;

  // Index of the first match at or after 'start', or -1.
  int Find(TCHAR ch, int start = 0) const;
  int Find(LPCTSTR text, int start = 0) const;
  int ReverseFind(TCHAR ch) const;
  // Replaces every occurrence; returns how many.
  int Replace(LPCTSTR from, LPCTSTR to);

  // printf-style with a UTF-16 format: %d %i %u %x %X %c %s (UTF-16) %S
  // (UTF-8) and %%, with flags '-' and '0', a width and an 'l' size.
  // Returns the new length.
  int Format(LPCTSTR format, ...);

 private:
  std::u16string text_;
};

}  // namespace DuiLib
