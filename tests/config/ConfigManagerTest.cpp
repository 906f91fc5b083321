// The client configuration: defaults, file values, number reading.
#include <gtest/gtest.h>

#include <string>

#include "ConfigManager.h"
#include "ConfigTestUtil.h"
#include "ModuleSettings.h"
#include "TestSupport.h"

using configtest::Encipher;
using configtest::Wide;

namespace {

// Wraps the entries in a Root/Configuration document with an XML declaration; WriteConfig
// enciphers this into config.cfg, while the plain-file test writes it unchanged as config.xml.
std::string ConfigXml(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><Configuration>" + entries +
         "</Configuration></Root>";
}

class ConfigManagerTest : public testing::Test {
 protected:
  // Plain-text reading is cleared before each test so only .cfg files count unless a test turns it
  // on, and FreshDir empties the folder so a test that writes nothing really has no files.
  void SetUp() override {
    ModuleSettings::ClearPlainTextConfig();
    dir_ = configtest::FreshDir("configmanager");
  }
  // Destroying here matters because Initial keeps the first instance (see the test at 118), so
  // without it the next test would still see this test's values.
  void TearDown() override { CConfigManager::_OnDestory(); }

  void WriteConfig(const std::string& entries) {
    configtest::WriteBytes(dir_ / "config.cfg", Encipher(ConfigXml(entries)));
  }
  void WriteVersion(const std::string& entries) {
    configtest::WriteBytes(dir_ / "version.cfg",
                           Encipher("<Root><VersionInfo>" + entries + "</VersionInfo></Root>"));
  }
  // A fatal assertion inside this helper returns only from Start, so the calling test keeps
  // running after a failed Initial.
  void Start() { ASSERT_TRUE(CConfigManager::Initial(Wide(dir_))); }

  std::filesystem::path dir_;
};

}  // namespace

// With an empty directory Initial still succeeds and every lookup answers from the built-in
// defaults.
TEST_F(ConfigManagerTest, WithNoFilesEveryLookupGivesItsDefault) {
  Start();
  EXPECT_EQ(CConfigManager::GetString(kCfgDataReportPort), u"4521");
  EXPECT_EQ(CConfigManager::GetString(kVerVersion), u"s-0.0.0.0");
  EXPECT_EQ(CConfigManager::GetString(kCfgMCAppId), u"");
  // rfind with position 0 is a starts-with check, so only the scheme of the default address is
  // pinned.
  EXPECT_EQ(CConfigManager::GetStringByName("CasServerAddr2").rfind(u"https://", 0), 0u);
  EXPECT_EQ(CConfigManager::GetAppId(), 486278333u);
  EXPECT_EQ(CConfigManager::GetValue("WaitForObjectTimeout", 1000), 1000);
  // Ids outside the tables answer empty rather than failing.
  EXPECT_EQ(CConfigManager::GetString(ConfigKeyId{0x00001}), u"");
  EXPECT_EQ(CConfigManager::GetString(ConfigKeyId{0x1FFFF}), u"");
}

// A key present in the file wins even with an empty value, while keys the file lacks
// (EncryptStatus, AppVersion) still give defaults; the Version entry in config.cfg is ignored
// because kVerVersion comes from version.cfg.
TEST_F(ConfigManagerTest, FileValuesWinEvenWhenEmpty) {
  WriteConfig(
      "<DataReportPort value=\"\"/><HeartBeatInterval value=\"30000\"/>"
      "<WaitForObjectTimeout value=\"\"/><HeartBeatSendInterval value=\"250\"/>"
      "<CasServerAddr value=\"https://cas.test\"/><Version value=\"in-config\"/>");
  WriteVersion("<Version value=\"s-2.3.4.5\"/>");
  Start();
  EXPECT_EQ(CConfigManager::GetString(kCfgDataReportPort), u"");
  EXPECT_EQ(CConfigManager::GetString(kCfgHeartBeatInterval), u"30000");
  EXPECT_EQ(CConfigManager::GetString(kCfgEncryptStatus), u"true");
  EXPECT_EQ(CConfigManager::GetString(kVerVersion), u"s-2.3.4.5");  // from version.xml only
  EXPECT_EQ(CConfigManager::GetString(kVerAppVersion), u"1.0.0.0");
  EXPECT_EQ(CConfigManager::GetStringByName("CasServerAddr"), u"https://cas.test");
  // An empty value reads as 0, not as the default 1000, in line with the "" case of the number
  // table.
  EXPECT_EQ(CConfigManager::GetValue("WaitForObjectTimeout", 1000), 0);
  EXPECT_EQ(CConfigManager::GetValue("HeartBeatSendInterval", 500), 250);
  EXPECT_EQ(CConfigManager::GetValue("HeartBeatCheckInterval", 100), 100);
  // GetValue does not fall back to the defaults tables.
  EXPECT_EQ(CConfigManager::GetValue("MaxAccountCount", -7), -7);
}

// 0x30001 carries both 0x10000 and 0x20000 and gets the Configuration text, so that check runs
// first; 0x00002 carries neither and gets "" even though "Shared" is in both sections and the
// defaults; 0x20003's name is in no section, so its default text is used.
TEST_F(ConfigManagerTest, ConfigurationBitIsTestedFirst) {
  const std::map<ConfigKeyId, CConfigManagerBase::KeyDefault> defaults = {
      {ConfigKeyId{0x30001}, {"Shared", "default"}},
      {ConfigKeyId{0x00002}, {"Shared", "default"}},
      {ConfigKeyId{0x20003}, {"Absent", "fallback"}}};
  const CConfigFileBase::SectionValues configuration = {{"Shared", "from-config"}};
  const CConfigFileBase::SectionValues versionInfo = {{"Shared", "from-version"}};
  EXPECT_EQ(CConfigManager::SelectText(ConfigKeyId{0x30001}, defaults, configuration, versionInfo),
            "from-config");
  EXPECT_EQ(CConfigManager::SelectText(ConfigKeyId{0x00002}, defaults, configuration, versionInfo),
            "");
  EXPECT_EQ(CConfigManager::SelectText(ConfigKeyId{0x20003}, defaults, configuration, versionInfo),
            "fallback");
}

TEST_F(ConfigManagerTest, Utf8ValuesArriveAsUtf16) {
  // The value mixes two-, three- and four-byte UTF-8 sequences; the last lies outside the basic
  // plane, so the expected UTF-16 holds it as a surrogate pair.
  WriteConfig("<WebDomain value=\"caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\"/>");
  Start();
  EXPECT_EQ(CConfigManager::GetString(kCfgWebDomain), u"caf\u00e9 \u4e2d\u6587 \U0001F600");
}

// AppId is read as an unsigned 32-bit number that gives 0 on failure, while GetValue reads an int
// and gives its default on failure: "-5" is 0 versus -5, and "4294967295" fits the first but
// overflows the second (55). Leading spaces and trailing letters are accepted, while "" gives 0 to
// both.
TEST_F(ConfigManagerTest, NumbersAreReadByStreamExtraction) {
  const struct {
    const char* text;
    std::uint32_t appId;
    int value;  // GetValue with default 55
  } cases[] = {
      {"  42abc", 42, 42},   {"123", 123, 123}, {"-5", 0, -5},
      {"abc", 0, 55},        {"", 0, 0},        {"4294967295", 4294967295u, 55},
      {"4294967296", 0, 55}, {"+17", 17, 17},   {"   ", 0, 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The same text goes to both keys so one file serves both readers.
    WriteConfig(std::string("<AppId value=\"") + c.text + "\"/><Number value=\"" + c.text + "\"/>");
    // Each case needs a fresh instance, because Initial keeps whatever was loaded first.
    CConfigManager::_OnDestory();
    Start();
    EXPECT_EQ(CConfigManager::GetAppId(), c.appId);
    EXPECT_EQ(CConfigManager::GetValue("Number", 55), c.value);
  }
}

// The second Initial reports success yet the values stay those of the first directory; after
// _OnDestory every lookup is back to its default, and a second destroy still returns 0.
TEST_F(ConfigManagerTest, InitialKeepsTheFirstInstanceAndDestroyRestoresDefaults) {
  WriteConfig("<DataReportPort value=\"1111\"/>");
  Start();
  const auto other = configtest::FreshDir("configmanager-other");
  configtest::WriteBytes(other / "config.cfg",
                         Encipher(ConfigXml("<DataReportPort value=\"2222\"/>")));
  EXPECT_TRUE(CConfigManager::Initial(Wide(other)));
  EXPECT_EQ(CConfigManager::GetString(kCfgDataReportPort), u"1111");

  EXPECT_EQ(CConfigManager::_OnDestory(), 0);
  EXPECT_FALSE(CConfigManager::IsCreated());
  EXPECT_EQ(CConfigManager::GetString(kCfgDataReportPort), u"4521");
  EXPECT_EQ(CConfigManager::GetValue("WaitForObjectTimeout", 1000), 1000);
  EXPECT_EQ(CConfigManager::GetAppId(), 486278333u);
  EXPECT_EQ(CConfigManager::_OnDestory(), 0);  // harmless twice
}

TEST_F(ConfigManagerTest, BrokenOrPlainOnlyFilesFallBackToDefaults) {
  // A plain config.xml is not read while PlainTextConfig is off, and a
  // damaged version.cfg is ignored.
  configtest::WriteText(dir_ / "config.xml", ConfigXml("<DataReportPort value=\"1\"/>"));
  // The byte at offset 30 is 12 header bytes plus the 11-byte prefix plus 7, so it sits in the
  // second summed content word, where the checksum test shows a change is caught.
  ByteBuffer damaged = Encipher("<Root><VersionInfo><Version value=\"v\"/></VersionInfo></Root>");
  damaged[30] ^= 0x40;  // inside the content, past the 11-byte prefix
  configtest::WriteBytes(dir_ / "version.cfg", damaged);
  Start();
  EXPECT_EQ(CConfigManager::GetString(kCfgDataReportPort), u"4521");
  EXPECT_EQ(CConfigManager::GetString(kVerVersion), u"s-0.0.0.0");

  CConfigManager::_OnDestory();
  // SetUp clears this flag again for the next test, in case an expectation here fails before the
  // final clear.
  ModuleSettings::SetPlainTextConfig(true);
  Start();
  EXPECT_EQ(CConfigManager::GetString(kCfgDataReportPort), u"1");
  ModuleSettings::ClearPlainTextConfig();
}

// Depends on the build having enciphered a sample into VISTRA_OUT_DIR/config; the assertions stop
// the test if that directory or file is missing.
TEST_F(ConfigManagerTest, ReadsTheSampleConfigEncipheredByTheBuild) {
  const auto out = testsupport::OutDir();
  ASSERT_FALSE(out.empty()) << "VISTRA_OUT_DIR is not set";
  ASSERT_TRUE(std::filesystem::exists(out / "config" / "config.cfg"));
  ASSERT_TRUE(CConfigManager::Initial(Wide(out / "config")));
  // The sample's version differs from the default, so this proves the file was read.
  EXPECT_EQ(CConfigManager::GetString(kVerVersion), u"s-0.1.0.0");
  // The default -1 cannot come back as 1000 from the tables, since GetValue ignores them, so this
  // value proves it came from the sample file.
  EXPECT_EQ(CConfigManager::GetValue("WaitForObjectTimeout", -1), 1000);
}
