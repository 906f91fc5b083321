// Reader of "browser.xml": the kernel extension modules to load, the script
// modules, and the settings of the "WebConfig" and "DevToolsConfig" sections.
//
// Built on the stack for one read and discarded; one thread uses it.
#pragma once

#include <list>
#include <string>

#include "ConfigFileBase.h"

class CBrowserConfig : public CConfigFileBase {
 public:
  using ModuleList = std::list<std::u16string>;

  CBrowserConfig() = default;
  ~CBrowserConfig() override = default;

  // Reads 'folder' + "browser.xml" (a separator is added when 'folder' lacks
  // one). A missing or unreadable file leaves every list empty and fails.
  bool init(const std::u16string& folder);

  // Names exactly as written in the file, in document order.
  bool GetKrnModuleList(ModuleList& out) const;
  bool GetScriptModuleList(ModuleList& out) const;
  const SectionValues& GetSettings() const { return m_settings; }

  // Appends the "name" attribute of every 'itemName' child of the first
  // 'sectionName' element; items without it, or with it empty, add nothing.
  static bool getModuleList(const TiXmlDocument* document, const std::string& sectionName,
                            const std::string& itemName, ModuleList& out);

 private:
  ModuleList m_scriptModules;
  ModuleList m_krnModules;
  SectionValues m_settings;
};
