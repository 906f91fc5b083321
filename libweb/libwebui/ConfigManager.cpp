/*
 * Resolves configuration text from config.xml and version.xml in one directory, falling back to
 * built-in defaults. A ConfigKeyId carries table bits that choose which file's section is
 * searched, while the name-only rows consult config.xml alone. One instance lives in
 * g_pConfigManager, created by Initial and deleted by _OnDestory. The static getters use that
 * instance when it exists and otherwise answer from the tables alone, as an instance with no files
 * would. GetAppId and GetValue parse the stored text as decimal and apply range checks.
 */
#include "ConfigManager.h"

#include <limits>
#include <new>
#include <sstream>

#include "TextConvert.h"
#include "Tracer.h"
#include "Win32.h"

namespace {

using KeyDefault = CConfigManagerBase::KeyDefault;
using DefaultsMap = std::map<ConfigKeyId, KeyDefault>;
using SectionValues = CConfigFileBase::SectionValues;

// Server defaults are placeholders; a deployment ships its own config.xml.
constexpr CConfigManager::DefaultRow kDefaultsById[] = {
    {kCfgDataReportDomain, "DataReportDomain", "datareport.example.com"},
    {kCfgDataReportPort, "DataReportPort", "4521"},
    {kCfgHeartBeatInterval, "HeartBeatInterval", "60000"},
    {kCfgEncryptStatus, "EncryptStatus", "true"},
    {kCfgAdReportUrl, "AdReportUrl", "http://adtrack.example.com/track.gif"},
    {kCfgErrRptServURL, "ErrRptServURL", "http://errreport.example.com/report"},
    {kCfgHpsClientDomain, "HpsClientDomain", "https://hps.example.com"},
    {kCfgExtendTimeInterval, "ExtendTimeInterval", "7200"},
    {kCfgCheckExtendTimeInterval, "CheckExtendTimeInterval", "600"},
    {kCfgUdpPassport, "UdpPassport", "https://passport.example.com/cas"},
    {kCfgTcpPassport, "TcpPassport", "http://passport.example.com/cas"},
    {kCfgBscPassport, "BscPassport", "http://bsc.example.com"},
    {kCfgWebJumpUrl, "WebJumpUrl", "http://passport.example.com/logout?"},
    {kCfgMaxAccountCount, "MaxAccountCount", "5"},
    {kCfgMessageUrl, "MessageUrl", "http://res.example.com/message/"},
    {kCfgBscRequestUrl, "BscRequestUrl", "http://bsc.example.com/request/"},
    {kCfgMCSessionAddrsUrl, "MCSessionAddrsUrl", "http://mc.example.com/sessionaddrs"},
    {kCfgMCPingIntervel, "MCPingIntervel", "120"},
    {kCfgMCUsingSessionAddr, "MCUsingSessionAddr", "1"},
    // An address from the range reserved for documentation.
    {kCfgMCServerDomain, "MCServerDomain", "192.0.2.10"},
    {kCfgMCServerPort, "MCServerPort", "8838"},
    {kCfgMCPlatformId, "MCPlatformId", "3"},
    {kCfgMCAppId, "MCAppId", ""},
    {kCfgMCAppKey, "MCAppKey", ""},
    {kCfgMCAreaId, "MCAreaId", ""},
    {kCfgMCPushId, "MCPushId", ""},
    {kCfgMCProductPushId, "MCProductPushId", ""},
    {kCfgTalkSysId, "TalkSysId", ""},
    {kCfgAutoLoginKeepTime, "AutoLoginKeepTime", "30"},
    {kCfgAppId, "AppId", "486278333"},
    {kCfgAreaId, "AreaId", "7"},
    {kCfgSplitString, "SplitString", ""},
    {kCfgProcessMutex, "ProcessMutex", ""},
    {kCfgAppRequestUrl, "AppRequestUrl", ""},
    {kCfgAppCookieDomain, "AppCookieDomain", ""},
    {kCfgWebDomain, "WebDomain", ""},
    {kVerAppVersion, "AppVersion", "1.0.0.0"},
    {kVerVersion, "Version", "s-0.0.0.0"},
    {kCfgTaobaoOpenUrl, "TaobaoOpenUrl", "https://oauth.example.com/"},
    {kCfgTaobaoRedirectUrl, "TaobaoRedirectUrl", "www.example.com"},
    {kCfgTaobaoAppKey, "TaobaoAppKey", ""},
    {kCfgBaiduAppId, "BaiduAppId", ""},
    {kCfgBaiduServerId, "BaiduServerId", ""},
    {kCfgBaiduPmid, "BaiduPmid", ""},
    {kCfgBaiduAdwordid, "BaiduAdwordid", ""},
};

// These rows carry id 0 because they are looked up only by name, through FindTextByName and
// GetStringByName.
constexpr CConfigManager::DefaultRow kDefaultsByName[] = {
    {ConfigKeyId{0}, "CasServerAddr", "https://cas1.example.com"},
    {ConfigKeyId{0}, "CasServerAddr1", "http://cas1.example.com"},
    {ConfigKeyId{0}, "CasServerAddr2", "https://cas2.example.com"},
    {ConfigKeyId{0}, "CasServerAddr3", "http://cas2.example.com"},
};

constexpr CConfigManager::ValueKey kValueKeys[] = {
    {"HeartBeatCheckInterval", 100},
    {"HeartBeatSendInterval", 500},
    {"WaitForObjectTimeout", 1000},
};

// Null before Initial and after _OnDestory; the static getters test it on every call.
CConfigManager* g_pConfigManager = nullptr;

DefaultsMap MakeDefaultsById() {
  DefaultsMap defaults;
  // A later row with the same id would overwrite an earlier one.
  for (const auto& row : kDefaultsById) defaults[row.id] = {row.name, row.value};
  return defaults;
}

// Lookups made with no instance answer as an instance with no files would.
const DefaultsMap& BuiltInDefaults() {
  // Built on first use; function-local static initialisation is thread-safe in C++11.
  static const DefaultsMap defaults = MakeDefaultsById();
  return defaults;
}

// Stream extraction: leading blanks skipped, stops at the first character
// that cannot continue the number. False when no number starts the text or
// it does not fit.
bool ReadDecimal(const std::string& text, long long& number) {
  // For example, " 42abc" gives 42 and true, "abc" gives false, and "99999999999999999999"
  // overflows and gives false.
  std::istringstream in(text);
  in >> number;
  return !in.fail();
}

}  // namespace

std::string CConfigManager::SelectText(ConfigKeyId id, const DefaultsMap& defaults,
                                       const SectionValues& configuration,
                                       const SectionValues& versionInfo) {
  const SectionValues* values = nullptr;
  // The config bit is tested first, so an id with both bits reads config.xml.
  if (id & kConfigTable) {
    values = &configuration;
  } else if (id & kVersionTable) {
    values = &versionInfo;
  } else {
    // An id with neither table bit yields an empty string.
    return {};
  }
  const auto row = defaults.find(id);
  if (row == defaults.end()) return {};
  const auto value = values->find(row->second.first);
  // A stored value wins even when empty; the default is used only when the key is absent.
  return value != values->end() ? value->second : row->second.second;
}

std::span<const CConfigManager::DefaultRow> CConfigManager::DefaultsById() { return kDefaultsById; }

std::span<const CConfigManager::DefaultRow> CConfigManager::DefaultsByName() {
  return kDefaultsByName;
}

std::span<const CConfigManager::ValueKey> CConfigManager::ValueKeys() { return kValueKeys; }

// Defaults are filled before any file is read, and a backslash is appended so file names can be
// joined directly.
CConfigManager::CConfigManager(const std::u16string& configDir) {
  InitDefault();
  m_strConfigDir = configDir + u"\\";
  LoadSection(u"config.xml", "Configuration", "value", m_configuration);
  LoadSection(u"version.xml", "VersionInfo", "value", m_versionInfo);
}

CConfigManager::~CConfigManager() { TRACE_SCOPE(); }

bool CConfigManager::Initial(const std::u16string& configDir) {
  TRACE_SCOPE();
  // A second call keeps the existing instance and ignores the new directory.
  if (g_pConfigManager != nullptr) return true;
  // With nothrow, an allocation failure leaves the pointer null and the call returns false.
  g_pConfigManager = new (std::nothrow) CConfigManager(configDir);
  return g_pConfigManager != nullptr;
}

int CConfigManager::_OnDestory() {
  TRACE_SCOPE();
  CConfigManagerBase* instance = g_pConfigManager;
  // The global is cleared before the delete, so the static getters see no instance while the
  // object is destroyed.
  g_pConfigManager = nullptr;
  delete instance;
  return 0;
}

bool CConfigManager::IsCreated() { return g_pConfigManager != nullptr; }

bool CConfigManager::InitDefault() {
  for (const auto& row : kDefaultsById) m_defaultsById[row.id] = {row.name, row.value};
  for (const auto& row : kDefaultsByName) m_defaultsByName[row.name] = {row.name, row.value};
  return true;
}

bool CConfigManager::LoadSection(const std::u16string& fileName, const std::string& sectionName,
                                 const std::string& attributeName, SectionValues& values) {
  // The section is cleared first, so a missing or unparsable file leaves it empty and the defaults
  // apply; the call reports true either way.
  values.clear();
  std::unique_ptr<TiXmlDocument> document;
  if (LoadXml(m_strConfigDir + fileName, document))
    ReadSection(document.get(), sectionName, attributeName, values);
  return true;
}

std::string CConfigManager::FindText(ConfigKeyId id) const {
  return SelectText(id, m_defaultsById, m_configuration, m_versionInfo);
}

std::string CConfigManager::FindTextByName(const std::string& name) const {
  const auto row = m_defaultsByName.find(name);
  if (row == m_defaultsByName.end()) return {};
  // Name lookups search only the config.xml section.
  const auto value = m_configuration.find(row->second.first);
  return value != m_configuration.end() ? value->second : row->second.second;
}

std::u16string CConfigManager::GetString(ConfigKeyId id) {
  if (g_pConfigManager != nullptr) return Utf8ToUtf16(g_pConfigManager->FindText(id));
  // With no instance, empty sections make every lookup return its default.
  return Utf8ToUtf16(SelectText(id, BuiltInDefaults(), {}, {}));
}

std::u16string CConfigManager::GetStringByName(const std::string& name) {
  if (g_pConfigManager != nullptr) return Utf8ToUtf16(g_pConfigManager->FindTextByName(name));
  // With no instance, the four name rows are scanned linearly, and an unknown name gives an empty
  // string.
  for (const auto& row : kDefaultsByName) {
    if (name == row.name) return Utf8ToUtf16(row.value);
  }
  return {};
}

std::uint32_t CConfigManager::GetAppId() {
  const std::string text = g_pConfigManager != nullptr
                               ? g_pConfigManager->FindText(kCfgAppId)
                               : SelectText(kCfgAppId, BuiltInDefaults(), {}, {});
  long long number = 0;
  // For example, "486278333" gives 486278333, while "-1", "4294967296" and empty text all give 0,
  // so 0 also signals failure.
  if (text.empty() || !ReadDecimal(text, number)) return 0;
  if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(number);
}

int CConfigManager::GetValue(const std::string& name, int defaultValue) {
  // With no instance, the defaults table is not consulted; defaultValue is returned.
  if (g_pConfigManager == nullptr) return defaultValue;
  const auto value = g_pConfigManager->m_configuration.find(name);
  if (value == g_pConfigManager->m_configuration.end()) return defaultValue;
  // An empty stored value gives 0, not defaultValue.
  if (value->second.empty()) return 0;
  long long number = 0;
  if (!ReadDecimal(value->second, number)) return defaultValue;
  // For example, "3000000000" is outside int's range and gives defaultValue.
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
    return defaultValue;
  return static_cast<int>(number);
}
