// Reading browser.xml: module lists and settings.
#include <gtest/gtest.h>

#include "BrowserConfig.h"
#include "ConfigTestUtil.h"
#include "ModuleSettings.h"
#include "TestSupport.h"

using configtest::Wide;

TEST(BrowserConfigTest, ReadsListsInDocumentOrderAndMergesSettings) {
  // Clears any plain-text choice left by an earlier test, so that the enciphered browser.cfg is
  // what gets read.
  ModuleSettings::ClearPlainTextConfig();
  const auto dir = configtest::FreshDir("browser");
  // Three KrnList entries have no usable name (one has no attribute and one is empty) and must be
  // dropped, as must the Other element. Shared appears in both settings sections.
  configtest::WriteBytes(
      dir / "browser.cfg",
      configtest::Encipher(
          "<Browser>"
          "<KrnModule><KrnList name=\"krn_first.dll\"/><Other name=\"skip.dll\"/>"
          "<KrnList/><KrnList name=\"\"/><KrnList name=\"sub\\krn_second.dll\"/></KrnModule>"
          "<JavascriptModule><JavascriptList name=\"bridge.js\"/></JavascriptModule>"
          "<WebConfig><Zoom value=\"100\"/><Shared value=\"web\"/></WebConfig>"
          "<DevToolsConfig><Port value=\"9222\"/><Shared value=\"devtools\"/></DevToolsConfig>"
          "</Browser>"));

  CBrowserConfig config;
  // No trailing separator: the file name is still joined as a file in the folder.
  ASSERT_TRUE(config.init(Wide(dir)));
  CBrowserConfig::ModuleList modules;
  ASSERT_TRUE(config.GetKrnModuleList(modules));
  // The two named entries come back in document order, and a relative subfolder in a name is kept
  // as written.
  EXPECT_EQ(modules, (CBrowserConfig::ModuleList{u"krn_first.dll", u"sub\\krn_second.dll"}));
  ASSERT_TRUE(config.GetScriptModuleList(modules));
  EXPECT_EQ(modules, CBrowserConfig::ModuleList{u"bridge.js"});
  const CConfigFileBase::SectionValues expected = {
      {"Port", "9222"}, {"Shared", "devtools"}, {"Zoom", "100"}};
  // Both sections are merged into one map. For Shared, the later DevToolsConfig value replaces the
  // WebConfig one.
  EXPECT_EQ(config.GetSettings(), expected);
}

TEST(BrowserConfigTest, MissingOrBrokenFileLeavesEverythingEmpty) {
  ModuleSettings::ClearPlainTextConfig();
  const auto dir = configtest::FreshDir("browser-missing");
  CBrowserConfig config;
  // With no file, init fails and the getter still clears the caller's list, so the "stale" entry
  // is gone.
  EXPECT_FALSE(config.init(Wide(dir) + u"\\"));
  CBrowserConfig::ModuleList modules = {u"stale"};
  config.GetKrnModuleList(modules);
  EXPECT_TRUE(modules.empty());

  // The root is never closed, so parsing fails, and the lists and settings stay empty after this
  // second init.
  configtest::WriteBytes(dir / "browser.cfg",
                         configtest::Encipher("<Browser><KrnModule><KrnList name=\"a\"/>"));
  EXPECT_FALSE(config.init(Wide(dir) + u"\\"));
  config.GetKrnModuleList(modules);
  EXPECT_TRUE(modules.empty());
  EXPECT_TRUE(config.GetSettings().empty());
}

TEST(BrowserConfigTest, SampleBrowserConfigLoadsNoKernelModules) {
  ModuleSettings::ClearPlainTextConfig();
  const auto out = testsupport::OutDir();
  // Uses the sample configuration shipped in the build output. It is reached with a forward-slash
  // separator, and it must load while listing no kernel modules.
  ASSERT_FALSE(out.empty()) << "VISTRA_OUT_DIR is not set";
  CBrowserConfig config;
  ASSERT_TRUE(config.init(Wide(out / "config") + u"/"));
  CBrowserConfig::ModuleList modules = {u"stale"};
  ASSERT_TRUE(config.GetKrnModuleList(modules));
  EXPECT_TRUE(modules.empty());
}
