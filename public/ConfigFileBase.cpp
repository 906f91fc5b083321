/*
 * Reads configuration files as raw bytes, from the plain file or its ".cfg" twin deciphered,
 * parses them with TinyXML and searches the resulting tree. LoadXml chains ReadConfigData and
 * ParseXml. The reader classes use FindElement, FindChildElement and ReadSection on the document
 * that results.
 */
#include "ConfigFileBase.h"

#include <string>

#include "ModuleSettings.h"

namespace {
// Longer than any UTF-8 sequence, per the comment in ParseXml.
constexpr std::size_t kParsePadding = 16;
}  // namespace

bool CConfigFileBase::ReadConfigData(const std::u16string& path, ByteBuffer& buffer) {
  if (path.empty()) return false;
  // The flag is checked on every call, so switching it takes effect on the next read.
  if (ModuleSettings::PlainTextConfig()) return EncryptedFile::ReadFile(path, buffer, false);
  return EncryptedFile::ReadFile(ToEncryptedName(path), buffer, true);
}

std::u16string CConfigFileBase::ToEncryptedName(const std::u16string& path) {
  // The last dot decides: "a.xml" becomes "a.cfg", but "a.xml.bak" and "A.XML" come back
  // unchanged.
  const std::size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || path.compare(dot, std::u16string::npos, u".xml") != 0)
    return path;
  return path.substr(0, dot) + u".cfg";
}

bool CConfigFileBase::LoadXml(const std::u16string& path,
                              std::unique_ptr<TiXmlDocument>& document) {
  ByteBuffer data;
  if (!ReadConfigData(path, data)) return false;
  return ParseXml(data.data(), data.size(), document);
}

bool CConfigFileBase::ParseXml(const void* data, std::size_t size,
                               std::unique_ptr<TiXmlDocument>& document) {
  if (data == nullptr || size == 0) return false;
  // Releases the old tree before the new one is allocated.
  document.reset();
  document = std::make_unique<TiXmlDocument>();
  // The parser reads up to a terminating zero, but a truncated multi-byte
  // UTF-8 sequence at the end makes it step over one or two zeros and read
  // on. A run of zeros longer than any UTF-8 sequence keeps it in the buffer.
  std::string text(static_cast<const char*>(data), size);
  text.append(kParsePadding, '\0');
  document->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  // A parse error can leave a partial tree behind; a truncated or broken file
  // must not pass for a shorter valid one.
  if (document->Error()) {
    document = std::make_unique<TiXmlDocument>();
    return false;
  }
  // Text that parses without error but has no element, such as only a declaration or comments,
  // still fails.
  return document->FirstChildElement() != nullptr;
}

bool CConfigFileBase::FindElement(const TiXmlElement* element, const std::string& name,
                                  const TiXmlElement*& found) {
  if (element == nullptr) return false;
  // Matching is on the tag name only, exact and case-sensitive; the recursion goes as deep as the
  // document nests.
  if (element->ValueStr() == name) {
    found = element;
    return true;
  }
  for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    if (FindElement(child, name, found)) return true;
  }
  return false;
}

const TiXmlElement* CConfigFileBase::FindChildElement(const TiXmlDocument* document,
                                                      const std::string& parentName,
                                                      const std::string& childName) {
  if (document == nullptr || childName.empty()) return nullptr;
  const TiXmlElement* parent = nullptr;
  if (!FindElement(document->RootElement(), parentName, parent)) return nullptr;
  const TiXmlElement* child = nullptr;
  if (!FindElement(parent, childName, child)) return nullptr;
  return child;
}

bool CConfigFileBase::ReadSection(const TiXmlDocument* document, const std::string& sectionName,
                                  const std::string& attributeName, SectionValues& values) {
  if (document == nullptr || sectionName.empty() || attributeName.empty()) return false;
  const TiXmlElement* section = nullptr;
  if (!FindElement(document->RootElement(), sectionName, section)) return false;

  for (const TiXmlElement* child = section->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    for (const TiXmlAttribute* attribute = child->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
      if (attribute->NameTStr() == attributeName) {
        // When a tag repeats among the children, the later one overwrites the earlier; the break
        // keeps only the first matching attribute of each child.
        values[child->ValueStr()] = attribute->ValueStr();
        break;
      }
    }
  }
  return true;
}
