/*
 * Fills a CBrowserConfig from browser.xml in the given folder. init clears the previous results
 * and loads the document through the base class. It then copies the module names out of two
 * sections, and the settings of two further sections into one map.
 */
#include "BrowserConfig.h"

#include <memory>

#include "TextConvert.h"
#include "Tracer.h"
#include "Win32.h"

namespace {

bool EndsWithSeparator(const std::u16string& path) {
  return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

}  // namespace

bool CBrowserConfig::init(const std::u16string& folder) {
  TRACE_SCOPE();
  // Clearing first matters because getModuleList appends and ReadSection keeps existing keys;
  // without it, a second init would mix two files.
  m_scriptModules.clear();
  m_krnModules.clear();
  m_settings.clear();

  m_strConfigDir = folder;
  if (!EndsWithSeparator(m_strConfigDir)) m_strConfigDir += u'\\';
  std::unique_ptr<TiXmlDocument> document;
  if (!LoadXml(m_strConfigDir + u"browser.xml", document)) return false;

  // The results of these calls are ignored: a missing section just leaves its list or settings
  // empty and init still succeeds.
  getModuleList(document.get(), "JavascriptModule", "JavascriptList", m_scriptModules);
  getModuleList(document.get(), "KrnModule", "KrnList", m_krnModules);
  ReadSection(document.get(), "WebConfig", "value", m_settings);
  // Both sections fill the same map, so a tag present in both keeps the DevToolsConfig value.
  ReadSection(document.get(), "DevToolsConfig", "value", m_settings);
  return true;
}

bool CBrowserConfig::GetKrnModuleList(ModuleList& out) const {
  out = m_krnModules;
  return true;
}

bool CBrowserConfig::GetScriptModuleList(ModuleList& out) const {
  out = m_scriptModules;
  return true;
}

bool CBrowserConfig::getModuleList(const TiXmlDocument* document, const std::string& sectionName,
                                   const std::string& itemName, ModuleList& out) {
  if (document == nullptr) return false;
  const TiXmlElement* section = nullptr;
  if (!FindElement(document->RootElement(), sectionName, section)) return false;

  // Counts only the names actually appended, for the debug line below.
  unsigned found = 0;
  for (const TiXmlElement* item = section->FirstChildElement(itemName); item != nullptr;
       item = item->NextSiblingElement(itemName)) {
    const std::string* name = item->Attribute(std::string("name"));
    // An empty name names no library; loading it could only fail.
    if (name == nullptr || name->empty()) continue;
    out.push_back(Utf8ToUtf16(*name));
    ++found;
  }
  TLOG(kTraceDebug, "size = %u", found);
  return true;
}
