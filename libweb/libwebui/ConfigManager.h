// The module's client configuration: config.xml ("Configuration" section)
// and version.xml ("VersionInfo" section) from the configuration directory,
// read once when the instance is created. Every key addressed by id has a
// default, so lookups never fail; the module also works with no files.
//
// Threads: Initial and _OnDestory run on the thread that initialises and shuts
// down the module; lookups may run on any thread in between (the maps are
// only read). Before Initial and after _OnDestory lookups answer as with no
// files: the defaults table, or the caller's default.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "ConfigFileBase.h"

// Bit 0x10000 selects the Configuration values, bit 0x20000 the VersionInfo
// values; the low 16 bits number the key (high byte = group).
enum ConfigKeyId : std::uint32_t {
  kConfigTable = 0x10000,
  kVersionTable = 0x20000,

  // 0x00 reporting
  kCfgDataReportDomain = 0x10001,
  kCfgDataReportPort = 0x10002,
  kCfgHeartBeatInterval = 0x10003,
  kCfgEncryptStatus = 0x10004,
  kCfgAdReportUrl = 0x10005,
  kCfgErrRptServURL = 0x10006,
  kCfgHpsClientDomain = 0x10007,
  // 0x01 login services
  kCfgExtendTimeInterval = 0x10100,
  kCfgCheckExtendTimeInterval = 0x10101,
  kCfgUdpPassport = 0x10102,
  kCfgTcpPassport = 0x10103,
  kCfgBscPassport = 0x10104,
  kCfgWebJumpUrl = 0x10105,
  kCfgAutoLoginKeepTime = 0x10106,
  // 0x02 accounts
  kCfgMaxAccountCount = 0x10200,
  // 0x03 resource URLs
  kCfgMessageUrl = 0x10300,
  kCfgBscRequestUrl = 0x10301,
  // 0x04 message centre
  kCfgMCSessionAddrsUrl = 0x10400,
  kCfgMCPingIntervel = 0x10401,
  kCfgMCUsingSessionAddr = 0x10402,
  kCfgMCServerDomain = 0x10403,
  kCfgMCServerPort = 0x10404,
  kCfgMCPlatformId = 0x10405,
  kCfgMCAppId = 0x10406,
  kCfgMCAppKey = 0x10407,
  kCfgMCAreaId = 0x10408,
  kCfgMCPushId = 0x10409,
  kCfgMCProductPushId = 0x1040A,
  kCfgTalkSysId = 0x1040B,
  // 0x05 application
  kCfgAppId = 0x10500,
  kCfgAreaId = 0x10501,
  kCfgSplitString = 0x10502,
  kCfgProcessMutex = 0x10503,
  kCfgAppRequestUrl = 0x10504,
  kCfgAppCookieDomain = 0x10505,
  kCfgWebDomain = 0x10506,
  // 0x06 Taobao
  kCfgTaobaoOpenUrl = 0x10600,
  kCfgTaobaoRedirectUrl = 0x10601,
  kCfgTaobaoAppKey = 0x10602,
  // 0x07 Baidu
  kCfgBaiduAppId = 0x10700,
  kCfgBaiduServerId = 0x10701,
  kCfgBaiduPmid = 0x10702,
  kCfgBaiduAdwordid = 0x10703,
  // version.xml
  kVerAppVersion = 0x20001,
  kVerVersion = 0x20002,
};

class CConfigManagerBase : public CConfigFileBase {
 public:
  // Key name and default value.
  using KeyDefault = std::pair<std::string, std::string>;

  ~CConfigManagerBase() override = default;
  virtual bool InitDefault() { return true; }

 protected:
  std::map<ConfigKeyId, KeyDefault> m_defaultsById;
  std::map<std::string, KeyDefault> m_defaultsByName;
};

class CConfigManager : public CConfigManagerBase {
 public:
  struct DefaultRow {
    ConfigKeyId id;  // 0 for the rows known by name only
    const char* name;
    const char* value;
  };
  // A key read with GetValue and the default its reader passes.
  struct ValueKey {
    const char* name;
    int defaultValue;
  };

  // The defaults by id, in the order InitDefault enters them.
  static std::span<const DefaultRow> DefaultsById();
  // The defaults known by name only.
  static std::span<const DefaultRow> DefaultsByName();
  // The keys the module reads with GetValue ("HeartBeatCheckInterval", ...).
  static std::span<const ValueKey> ValueKeys();

  // Creates the instance for 'configDir' unless one exists; true then too.
  static bool Initial(const std::u16string& configDir);
  // Destroys the instance; returns 0.
  static int _OnDestory();
  static bool IsCreated();

  // The file's text for the key if the file has it (even when empty), else
  // the default; empty for an id in neither table or without a row.
  static std::u16string GetString(ConfigKeyId id);
  // "AppId" as a number; empty or not a 32-bit decimal number gives 0.
  static std::uint32_t GetAppId();
  // A Configuration value by name (no defaults table): absent gives
  // 'defaultValue', present and empty gives 0, text that does not start with
  // a number in int range gives 'defaultValue'.
  static int GetValue(const std::string& name, int defaultValue);
  // A key of the by-name defaults: the Configuration value, else its default.
  // Empty for an unknown name.
  static std::u16string GetStringByName(const std::string& name);

  // The text GetString converts, from the given tables: the values map the
  // id's table bit selects (0x10000 first), the value if the map holds the
  // id's key (even empty), else the default; empty without a row.
  static std::string SelectText(ConfigKeyId id, const std::map<ConfigKeyId, KeyDefault>& defaults,
                                const SectionValues& configuration,
                                const SectionValues& versionInfo);

  bool InitDefault() override;
  // Clears 'values', then fills it from 'fileName' in the configuration
  // directory. A missing or broken file leaves it empty; always true.
  bool LoadSection(const std::u16string& fileName, const std::string& sectionName,
                   const std::string& attributeName, SectionValues& values);

  ~CConfigManager() override;

 private:
  explicit CConfigManager(const std::u16string& configDir);

  // The narrow text GetString converts; empty when the id has no row.
  std::string FindText(ConfigKeyId id) const;
  std::string FindTextByName(const std::string& name) const;

  SectionValues m_configuration;
  SectionValues m_versionInfo;
};
