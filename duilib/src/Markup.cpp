/*
 * Loads XML skin markup with TinyXML and copies it into an owned tree of MarkupElement that holds
 * UTF-16 names, text and attributes. CMarkupNode is a light handle into that tree that moves to
 * parent, sibling and child through stored parent pointers and child indexes. Load, LoadFromMem
 * and LoadFromFile all end in ParseUtf8, which strips a byte-order mark, refuses deep nesting,
 * parses and converts. Every failure goes through Fail, which drops the tree and records a message
 * and location for GetLastErrorMessage and GetLastErrorLocation. Nodes point into the current
 * tree, so Release or a new load leaves earlier nodes dangling.
 */
#include "Markup.h"

#include <tinyxml.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PaintManagerUI.h"
#include "TextConvert.h"

namespace DuiLib {

// The parent pointer and indexInParent let a node find its next sibling without keeping sibling
// links. The root has a null parent and index 0.
struct MarkupElement {
  std::u16string name;
  std::u16string value;
  std::vector<std::pair<std::u16string, std::u16string>> attributes;
  std::vector<std::unique_ptr<MarkupElement>> children;
  const MarkupElement* parent = nullptr;
  size_t indexInParent = 0;
};

struct CMarkup::Document {
  std::unique_ptr<MarkupElement> root;
  std::u16string errorMessage;
  std::u16string errorLocation;
};

namespace {

// TinyXML parses recursively; a skin nested deeper than any real one is
// refused before it can exhaust the stack.
constexpr int kMaxDepth = 200;

// Rough element depth of an XML text: enough to refuse pathological nesting.
int NestingDepth(const std::string& text) {
  // Opening tags that are not self-closing raise the depth and closing tags lower it. Comments,
  // CDATA and declarations are skipped whole.
  int depth = 0;
  int deepest = 0;
  size_t at = 0;
  auto skipPast = [&](const char* end) {
    const size_t found = text.find(end, at);
    at = found == std::string::npos ? text.size() : found + std::strlen(end);
  };
  while ((at = text.find('<', at)) != std::string::npos) {
    if (text.compare(at, 4, "<!--") == 0) {
      skipPast("-->");
    } else if (text.compare(at, 9, "<![CDATA[") == 0) {
      skipPast("]]>");
    } else if (text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "<!") == 0) {
      skipPast(">");
    } else if (text.compare(at, 2, "</") == 0) {
      --depth;
      skipPast(">");
    } else {
      // Quotes are tracked so a '>' inside an attribute value does not end the tag.
      char quote = 0;
      size_t end = at + 1;
      for (; end < text.size(); ++end) {
        const char ch = text[end];
        if (quote) {
          if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
          quote = ch;
        } else if (ch == '>') {
          break;
        }
      }
      // For "<a><b/><c></c></a>", a gives depth 1, b is self-closing and c gives depth 2, so the
      // result is 2. An unterminated tag still counts.
      if (end >= text.size() || text[end - 1] != '/') deepest = std::max(deepest, ++depth);
      at = end;
    }
  }
  return deepest;
}

// The recursion is bounded because ParseUtf8 refuses anything deeper than kMaxDepth before
// conversion.
std::unique_ptr<MarkupElement> Convert(const TiXmlElement& source, const MarkupElement* parent,
                                       size_t index) {
  auto element = std::make_unique<MarkupElement>();
  element->name = Utf8ToUtf16(source.Value() ? source.Value() : "");
  element->parent = parent;
  element->indexInParent = index;
  if (const char* text = source.GetText()) element->value = Utf8ToUtf16(text);
  for (const TiXmlAttribute* attribute = source.FirstAttribute(); attribute;
       attribute = attribute->Next()) {
    element->attributes.emplace_back(Utf8ToUtf16(attribute->Name() ? attribute->Name() : ""),
                                     Utf8ToUtf16(attribute->Value() ? attribute->Value() : ""));
  }
  for (const TiXmlElement* child = source.FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    // The child count before the push equals the new child's position among its siblings.
    element->children.push_back(Convert(*child, element.get(), element->children.size()));
  }
  return element;
}

// The copy is truncated to capacity-1 characters and always terminated. For example, "error" in a
// buffer of 4 becomes "err".
void CopyOut(const std::u16string& text, LPTSTR buffer, SIZE_T capacity) {
  if (!buffer || capacity == 0) return;
  const size_t count = std::min<size_t>(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), count * sizeof(TCHAR));
  buffer[count] = 0;
}

// The copy is all or nothing: "abc" needs capacity 4, and otherwise the buffer is left untouched.
bool CopyIfFits(LPCTSTR text, LPTSTR buffer, SIZE_T capacity) {
  if (!text || !buffer) return false;
  const size_t length = std::char_traits<char16_t>::length(text);
  if (length + 1 > capacity) return false;
  std::memcpy(buffer, text, (length + 1) * sizeof(TCHAR));
  return true;
}

}  // namespace

// ---- CMarkupNode ----

bool CMarkupNode::IsValid() const { return element_ != nullptr; }

CMarkupNode CMarkupNode::GetParent() const {
  return CMarkupNode(element_ ? element_->parent : nullptr);
}

CMarkupNode CMarkupNode::GetSibling() const {
  if (!element_ || !element_->parent) return CMarkupNode();
  const auto& siblings = element_->parent->children;
  const size_t next = element_->indexInParent + 1;
  return CMarkupNode(next < siblings.size() ? siblings[next].get() : nullptr);
}

CMarkupNode CMarkupNode::GetChild() const {
  if (!element_ || element_->children.empty()) return CMarkupNode();
  return CMarkupNode(element_->children.front().get());
}

// Only the first child with the exact name is returned.
CMarkupNode CMarkupNode::GetChild(LPCTSTR name) const {
  if (!element_ || !name) return CMarkupNode();
  for (const auto& child : element_->children) {
    if (child->name == name) return CMarkupNode(child.get());
  }
  return CMarkupNode();
}

bool CMarkupNode::HasSiblings() const { return GetSibling().IsValid(); }
bool CMarkupNode::HasChildren() const { return element_ && !element_->children.empty(); }
// Name and value return an empty string for an invalid node, while the attribute lookups return
// nullptr.
LPCTSTR CMarkupNode::GetName() const { return element_ ? element_->name.c_str() : u""; }
LPCTSTR CMarkupNode::GetValue() const { return element_ ? element_->value.c_str() : u""; }
bool CMarkupNode::HasAttributes() const { return element_ && !element_->attributes.empty(); }
bool CMarkupNode::HasAttribute(LPCTSTR name) const { return GetAttributeValue(name) != nullptr; }

int CMarkupNode::GetAttributeCount() const {
  return element_ ? static_cast<int>(element_->attributes.size()) : 0;
}

LPCTSTR CMarkupNode::GetAttributeName(int index) const {
  if (index < 0 || index >= GetAttributeCount()) return nullptr;
  return element_->attributes[index].first.c_str();
}

LPCTSTR CMarkupNode::GetAttributeValue(int index) const {
  if (index < 0 || index >= GetAttributeCount()) return nullptr;
  return element_->attributes[index].second.c_str();
}

LPCTSTR CMarkupNode::GetAttributeValue(LPCTSTR name) const {
  if (!element_ || !name) return nullptr;
  for (const auto& [key, value] : element_->attributes) {
    if (key == name) return value.c_str();
  }
  return nullptr;
}

bool CMarkupNode::GetAttributeValue(int index, LPTSTR buffer, SIZE_T capacity) const {
  return CopyIfFits(GetAttributeValue(index), buffer, capacity);
}

bool CMarkupNode::GetAttributeValue(LPCTSTR name, LPTSTR buffer, SIZE_T capacity) const {
  return CopyIfFits(GetAttributeValue(name), buffer, capacity);
}

// ---- CMarkup ----

CMarkup::CMarkup(LPCTSTR xml) : document_(std::make_unique<Document>()) {
  if (xml) Load(xml);
}

CMarkup::~CMarkup() = default;

// Release drops the tree but keeps the last error text.
void CMarkup::Release() { document_->root.reset(); }

bool CMarkup::IsValid() const { return document_->root != nullptr; }

CMarkupNode CMarkup::GetRoot() const { return CMarkupNode(document_->root.get()); }

void CMarkup::Fail(const char16_t* message, const std::u16string& location) {
  document_->root.reset();
  document_->errorMessage = message;
  document_->errorLocation = location;
}

bool CMarkup::Load(LPCTSTR xml) {
  if (!xml) {
    Fail(u"no document", u"");
    return false;
  }
  const std::string text = Utf16ToUtf8(xml);
  return ParseUtf8(text.data(), text.size());
}

bool CMarkup::LoadFromMem(const BYTE* data, DWORD size, int encoding) {
  if (!data || size == 0) {
    Fail(u"empty document", u"");
    return false;
  }
  if (encoding == XMLFILE_ENCODING_UNICODE) {
    // The bytes are read as UTF-16 code units in host byte order, and an odd trailing byte is
    // ignored.
    std::u16string wide(size / 2, u'\0');
    std::memcpy(wide.data(), data, wide.size() * sizeof(char16_t));
    const std::string text = Utf16ToUtf8(wide);
    return ParseUtf8(text.data(), text.size());
  }
  return ParseUtf8(reinterpret_cast<const char*>(data), size);
}

bool CMarkup::LoadFromFile(LPCTSTR fileName, int encoding) {
  if (!fileName || !*fileName) {
    Fail(u"no file name", u"");
    return false;
  }
  std::u16string path = fileName;
  // A path not starting with '/' is taken as relative to the resource path.
  if (path.front() != u'/') path = std::u16string(CPaintManagerUI::GetResourcePath()) + path;
  std::ifstream file(std::filesystem::path(Utf16ToUtf8(path)), std::ios::binary);
  if (!file) {
    Fail(u"cannot read the file", path);
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    Fail(u"cannot read the file", path);
    return false;
  }
  if (!LoadFromMem(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                   encoding)) {
    if (document_->errorLocation.empty())
      document_->errorLocation = path;
    else
      document_->errorLocation = path + u": " + document_->errorLocation;
    return false;
  }
  return true;
}

bool CMarkup::ParseUtf8(const char* data, size_t size) {
  std::string text(data, size);
  // A byte-order mark is no part of the document.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  // The text is cut at the first zero byte, so anything after an embedded NUL is ignored.
  text.resize(std::strlen(text.c_str()));
  if (NestingDepth(text) > kMaxDepth) {
    Fail(u"elements nested too deeply", u"");
    return false;
  }
  TiXmlDocument parsed;
  parsed.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (parsed.Error()) {
    const std::string where = "line " + std::to_string(parsed.ErrorRow()) + ", column " +
                              std::to_string(parsed.ErrorCol());
    Fail(Utf8ToUtf16(parsed.ErrorDesc() ? parsed.ErrorDesc() : "malformed XML").c_str(),
         Utf8ToUtf16(where));
    return false;
  }
  const TiXmlElement* root = parsed.RootElement();
  if (!root) {
    Fail(u"no root element", u"");
    return false;
  }
  // On success the previous error message and location are cleared.
  document_->root = Convert(*root, nullptr, 0);
  document_->errorMessage.clear();
  document_->errorLocation.clear();
  return true;
}

void CMarkup::GetLastErrorMessage(LPTSTR message, SIZE_T capacity) const {
  CopyOut(document_->errorMessage, message, capacity);
}

void CMarkup::GetLastErrorLocation(LPTSTR source, SIZE_T capacity) const {
  CopyOut(document_->errorLocation, source, capacity);
}

}  // namespace DuiLib
