// CMarkup holds a skin document (XML, UTF-8) as a tree of UTF-16 elements;
// CMarkupNode is a light cursor into it, valid while its CMarkup lives and
// holds the same document. Texts a node returns stay valid as long.
// Documents are parsed with TinyXML. One thread at a time per document.
#pragma once

#include <memory>

#include "UIDefine.h"

namespace DuiLib {

struct MarkupElement;
class CMarkup;

class CMarkupNode {
 public:
  CMarkupNode() = default;

  bool IsValid() const;
  CMarkupNode GetParent() const;
  CMarkupNode GetSibling() const;
  CMarkupNode GetChild() const;
  // First child with that element name.
  CMarkupNode GetChild(LPCTSTR name) const;
  bool HasSiblings() const;
  bool HasChildren() const;
  // Element name; "" for an invalid node.
  LPCTSTR GetName() const;
  // The element's text content.
  LPCTSTR GetValue() const;

  bool HasAttributes() const;
  bool HasAttribute(LPCTSTR name) const;
  int GetAttributeCount() const;
  // Null past the end.
  LPCTSTR GetAttributeName(int index) const;
  LPCTSTR GetAttributeValue(int index) const;
  // Null when absent.
  LPCTSTR GetAttributeValue(LPCTSTR name) const;
  // Copies into 'buffer' (capacity in units, terminator included); false
  // when absent or too long (nothing is copied then).
  bool GetAttributeValue(int index, LPTSTR buffer, SIZE_T capacity) const;
  bool GetAttributeValue(LPCTSTR name, LPTSTR buffer, SIZE_T capacity) const;

 private:
  friend class CMarkup;
  explicit CMarkupNode(const MarkupElement* element) : element_(element) {}
  const MarkupElement* element_ = nullptr;
};

enum {
  XMLFILE_ENCODING_UTF8 = 0,
  XMLFILE_ENCODING_UNICODE = 1,
  XMLFILE_ENCODING_ASNI = 2,
};

class CMarkup {
 public:
  // Parses 'xml' when given.
  explicit CMarkup(LPCTSTR xml = nullptr);
  ~CMarkup();
  CMarkup(const CMarkup&) = delete;
  CMarkup& operator=(const CMarkup&) = delete;

  // Each load replaces the document; on failure the markup is empty and the
  // error is kept for GetLastErrorMessage / GetLastErrorLocation.
  bool Load(LPCTSTR xml);
  // UTF-8 bytes (UTF-16 when XMLFILE_ENCODING_UNICODE).
  bool LoadFromMem(const BYTE* data, DWORD size, int encoding = XMLFILE_ENCODING_UTF8);
  // A relative name is taken from the skin folder
  // (CPaintManagerUI::GetResourcePath).
  bool LoadFromFile(LPCTSTR fileName, int encoding = XMLFILE_ENCODING_UTF8);
  void Release();
  bool IsValid() const;

  void GetLastErrorMessage(LPTSTR message, SIZE_T capacity) const;
  void GetLastErrorLocation(LPTSTR source, SIZE_T capacity) const;

  CMarkupNode GetRoot() const;

 private:
  bool ParseUtf8(const char* text, size_t size);
  void Fail(const char16_t* message, const std::u16string& location);

  struct Document;
  std::unique_ptr<Document> document_;
};

}  // namespace DuiLib
