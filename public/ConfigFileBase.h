// Base of the configuration readers: loads a configuration file in plain or
// enciphered form (ModuleSettings::PlainTextConfig decides, on every read),
// parses it with TinyXML and answers the few queries the readers need.
//
// The static operations keep no state; any thread may call them on documents
// it owns. A derived reader owns its configuration directory and is used by
// one thread at a time.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "EncryptedFile.h"

class CConfigFileBase {
 public:
  // Tag name -> attribute value, UTF-8 as the file holds them.
  using SectionValues = std::map<std::string, std::string>;

  CConfigFileBase() = default;
  virtual ~CConfigFileBase() = default;
  CConfigFileBase(const CConfigFileBase&) = delete;
  CConfigFileBase& operator=(const CConfigFileBase&) = delete;

  // Reads 'path' itself when PlainTextConfig is on, else its ".cfg" form
  // deciphered. Empty path fails.
  static bool ReadConfigData(const std::u16string& path, ByteBuffer& buffer);
  // "name.xml" -> "name.cfg"; the ".xml" match is exact and case-sensitive,
  // any other path comes back unchanged.
  static std::u16string ToEncryptedName(const std::u16string& path);
  static bool LoadXml(const std::u16string& path, std::unique_ptr<TiXmlDocument>& document);
  // Replaces 'document' with a new one parsed from the bytes (never read past
  // 'size'). Succeeds when the text is well-formed and has a root element;
  // on failure 'document' holds a new, empty document.
  static bool ParseXml(const void* data, std::size_t size,
                       std::unique_ptr<TiXmlDocument>& document);

  // First element named 'name' in pre-order, 'element' itself first.
  static bool FindElement(const TiXmlElement* element, const std::string& name,
                          const TiXmlElement*& found);
  // Finds 'parentName' from the root, then 'childName' from there (the parent
  // itself first). Null when either is missing or 'childName' is empty.
  static const TiXmlElement* FindChildElement(const TiXmlDocument* document,
                                              const std::string& parentName,
                                              const std::string& childName);
  // For each direct child of the first 'sectionName' element, values[tag] =
  // its 'attributeName' attribute (children without it are skipped). Keeps
  // the entries 'values' already holds.
  static bool ReadSection(const TiXmlDocument* document, const std::string& sectionName,
                          const std::string& attributeName, SectionValues& values);

 protected:
  // Ends with a path separator; readers append file names to it.
  std::u16string m_strConfigDir;
};
