// Loading configuration documents and reading their sections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ConfigFileBase.h"
#include "ConfigTestUtil.h"
#include "ModuleSettings.h"
#include "TestSupport.h"

using configtest::Encipher;
using configtest::Wide;
using Values = CConfigFileBase::SectionValues;

namespace {

// The failure is recorded with EXPECT and the test keeps going, so the document returned may be
// null.
std::unique_ptr<TiXmlDocument> Parse(const std::string& text) {
  std::unique_ptr<TiXmlDocument> document;
  EXPECT_TRUE(CConfigFileBase::ParseXml(text.data(), text.size(), document)) << text;
  return document;
}

// Resets both the stored setting and the environment variable when the test ends, so later tests
// start from the default.
class PlainTextConfigGuard {
 public:
  PlainTextConfigGuard() { ModuleSettings::ClearPlainTextConfig(); }
  ~PlainTextConfigGuard() {
    ModuleSettings::ClearPlainTextConfig();
    SetEnvironmentVariableA(ModuleSettings::kPlainTextConfigVariable, nullptr);
  }
};

}  // namespace

TEST(ConfigFileBaseTest, ToEncryptedNameReplacesOnlyExactXmlExtension) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"C:\\app\\config\\config.xml", u"C:\\app\\config\\config.cfg"},
      {u"/opt/app/config/version.xml", u"/opt/app/config/version.cfg"},
      {u".xml", u".cfg"},
      {u"config\\CONFIG.XML", u"config\\CONFIG.XML"},
      {u"config.Xml", u"config.Xml"},
      {u"config.xml.bak", u"config.xml.bak"},
      {u"config.xmlx", u"config.xmlx"},
      {u"dir.xml\\config", u"dir.xml\\config"},
      {u"noextension", u"noextension"},
      {u"", u""},
  };
  // Only a lower-case ".xml" at the very end becomes ".cfg". Other letter cases, further suffixes,
  // ".xml" inside a folder name and empty input are left as they are.
  for (const auto& c : cases) EXPECT_EQ(CConfigFileBase::ToEncryptedName(c.in), c.out);
}

TEST(ConfigFileBaseTest, PlainTextConfigChoosesWhichFileIsRead) {
  PlainTextConfigGuard guard;
  const auto dir = configtest::FreshDir("plaintext");
  configtest::WriteText(dir / "config.xml", "<r><S><k value=\"plain\"/></S></r>");
  configtest::WriteBytes(dir / "config.cfg", Encipher("<r><S><k value=\"sealed\"/></S></r>"));
  // An upper-case name is not renamed, and is still read as enciphered.
  configtest::WriteBytes(dir / "CONFIG.XML", Encipher("<r><S><k value=\"upper\"/></S></r>"));

  // Loads dir\file and returns the value of k in section S. values["k"] gives "" when the load or
  // the read fails.
  auto valueOf = [&](const char* file) {
    std::unique_ptr<TiXmlDocument> document;
    Values values;
    if (CConfigFileBase::LoadXml(Wide(dir) + u"\\" + Wide(file), document))
      CConfigFileBase::ReadSection(document.get(), "S", "value", values);
    return values["k"];
  };

  EXPECT_FALSE(ModuleSettings::PlainTextConfig());  // shipped default
  // With plain-text off, asking for config.xml reads the config.cfg beside it.
  EXPECT_EQ(valueOf("config.xml"), "sealed");
  EXPECT_EQ(valueOf("CONFIG.XML"), "upper");

  ModuleSettings::SetPlainTextConfig(true);
  EXPECT_EQ(valueOf("config.xml"), "plain");
  // With plain-text on, CONFIG.XML is parsed as plain text, fails to parse and gives "".
  EXPECT_EQ(valueOf("CONFIG.XML"), "");  // enciphered bytes are no XML

  // The environment is consulted on every read when nothing is set.
  ModuleSettings::ClearPlainTextConfig();
  SetEnvironmentVariableA(ModuleSettings::kPlainTextConfigVariable, "1");
  EXPECT_EQ(valueOf("config.xml"), "plain");
  SetEnvironmentVariableA(ModuleSettings::kPlainTextConfigVariable, "0");
  // "0" turns the switch off again, so the enciphered file is read.
  EXPECT_EQ(valueOf("config.xml"), "sealed");

  ByteBuffer out;
  // An empty path cannot be read.
  EXPECT_FALSE(CConfigFileBase::ReadConfigData(u"", out));
}

TEST(ConfigFileBaseTest, ParseXmlFailsOnBrokenTextAndLeavesEmptyDocument) {
  const std::string broken[] = {
      "<r><S><k value=\"1\"/></S>",      // truncated: root never closed
      "<r><S><k value=\"1\"/></T></r>",  // mismatched end tag
      "<!-- only a comment -->",         // no root element
      "plain text",
      std::string("\0<r/>", 5),  // stops at the zero
  };
  for (const std::string& text : broken) {
    SCOPED_TRACE(text);
    // The document starts out holding <old/>, which shows that a failed parse replaces the old
    // content instead of keeping it.
    auto document = std::make_unique<TiXmlDocument>();
    document->Parse("<old/>");
    EXPECT_FALSE(CConfigFileBase::ParseXml(text.data(), text.size(), document));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->FirstChildElement(), nullptr);
  }
  std::unique_ptr<TiXmlDocument> document;
  // A zero length or null data fails before any parsing.
  EXPECT_FALSE(CConfigFileBase::ParseXml("<r/>", 0, document));
  EXPECT_FALSE(CConfigFileBase::ParseXml(nullptr, 4, document));
}

TEST(ConfigFileBaseTest, ParseXmlReadsOnlyTheGivenBytes) {
  // An exact-size heap copy with no terminator: a read past it is a
  // sanitizer error.
  const std::string text = "<r><S><k value=\"1\"/></S></r>";
  // The copy has no terminating zero, so ParseXml must go by the length it is given.
  std::vector<char> exact(text.begin(), text.end());
  std::unique_ptr<TiXmlDocument> document;
  ASSERT_TRUE(CConfigFileBase::ParseXml(exact.data(), exact.size(), document));
  EXPECT_STREQ(document->RootElement()->Value(), "r");

  // Only the first bytes of a longer buffer are parsed.
  const std::string longer = "<a/><b/><c";
  // Only "<a/>" lies in the first 4 bytes, so neither <b/> nor the broken <c is seen.
  ASSERT_TRUE(CConfigFileBase::ParseXml(longer.data(), 4, document));
  EXPECT_EQ(document->RootElement()->NextSiblingElement(), nullptr);
}

TEST(ConfigFileBaseTest, FindElementIsPreOrderAndFindChildTestsParentFirst) {
  // The tree is r > a > s(deep), then r > s(shallow) > p(in-s), then r > p(late).
  const auto document =
      Parse("<r><a><s id=\"deep\"/></a><s id=\"shallow\"><p id=\"in-s\"/></s><p id=\"late\"/></r>");
  const TiXmlElement* found = nullptr;
  // The search is depth-first pre-order, so the s under a is found before its shallower sibling.
  // Names match with case, and the start element itself can match.
  ASSERT_TRUE(CConfigFileBase::FindElement(document->RootElement(), "s", found));
  EXPECT_STREQ(found->Attribute("id"), "deep");
  EXPECT_FALSE(CConfigFileBase::FindElement(document->RootElement(), "S", found));  // case
  ASSERT_TRUE(CConfigFileBase::FindElement(document->RootElement(), "r", found));
  EXPECT_EQ(found, document->RootElement());

  const TiXmlElement* child = CConfigFileBase::FindChildElement(document.get(), "a", "s");
  ASSERT_NE(child, nullptr);
  EXPECT_STREQ(child->Attribute("id"), "deep");
  // The second "s" holds the first "p" found below any "s".
  child = CConfigFileBase::FindChildElement(document.get(), "s", "s");
  ASSERT_NE(child, nullptr);
  EXPECT_STREQ(child->Attribute("id"), "deep");
  EXPECT_EQ(CConfigFileBase::FindChildElement(document.get(), "missing", "s"), nullptr);
  EXPECT_EQ(CConfigFileBase::FindChildElement(document.get(), "a", ""), nullptr);
  // Only the parent's own subtree is searched, so the p elements elsewhere do not count, and an
  // empty child name or a null document finds nothing.
  EXPECT_EQ(CConfigFileBase::FindChildElement(document.get(), "a", "p"), nullptr);
  EXPECT_EQ(CConfigFileBase::FindChildElement(nullptr, "a", "s"), nullptr);
}

TEST(ConfigFileBaseTest, ReadSectionTakesDirectChildrenOfFirstSection) {
  const auto document = Parse(
      "<r><outer><Configuration>"
      "<A value=\"1\"/><B other=\"x\"/><A value=\"2\"/>"
      "<C other=\"o\" value=\"c\" value2=\"no\"/><D value=\"\"/>"
      "<E><Deep value=\"hidden\"/></E>"
      "</Configuration></outer>"
      "<Configuration><Second value=\"ignored\"/></Configuration><Empty/></r>");
  // The map is filled in advance to show that ReadSection merges: A is overwritten and Kept
  // survives.
  Values values = {{"Kept", "old"}, {"A", "old"}};
  ASSERT_TRUE(CConfigFileBase::ReadSection(document.get(), "Configuration", "value", values));
  // Trace: the first Configuration in pre-order is the one under outer. A is read twice and keeps
  // "2". B has no value and C gives only its exact value attribute. D keeps its empty value. Deep
  // is not a direct child, and the second Configuration is never looked at.
  const Values expected = {{"A", "2"}, {"C", "c"}, {"D", ""}, {"Kept", "old"}};
  EXPECT_EQ(values, expected);

  Values empty;
  // A section with no children succeeds and adds nothing.
  EXPECT_TRUE(CConfigFileBase::ReadSection(document.get(), "Empty", "value", empty));
  EXPECT_TRUE(empty.empty());
  // A missing section, an empty name, a null document or a document with no root fails, and the
  // map stays empty.
  EXPECT_FALSE(CConfigFileBase::ReadSection(document.get(), "Missing", "value", empty));
  EXPECT_FALSE(CConfigFileBase::ReadSection(document.get(), "", "value", empty));
  EXPECT_FALSE(CConfigFileBase::ReadSection(document.get(), "Configuration", "", empty));
  EXPECT_FALSE(CConfigFileBase::ReadSection(nullptr, "Configuration", "value", empty));
  const TiXmlDocument noRoot;
  EXPECT_FALSE(CConfigFileBase::ReadSection(&noRoot, "Configuration", "value", empty));
  EXPECT_TRUE(empty.empty());
}

TEST(ConfigFileBaseTest, LoadXmlOfBadEncipheredFilesFails) {
  PlainTextConfigGuard guard;
  const auto dir = configtest::FreshDir("badload");
  ByteBuffer badChecksum = Encipher("<r/>");
  badChecksum[4] ^= 1;
  // The cases are an empty .cfg, one flipped bit, a valid cipher of malformed XML, and a plain
  // .xml with no .cfg beside it.
  configtest::WriteBytes(dir / "empty.cfg", {});
  configtest::WriteBytes(dir / "checksum.cfg", badChecksum);
  configtest::WriteBytes(dir / "malformed.cfg", Encipher("<r><S></r>"));
  configtest::WriteText(dir / "plainonly.xml", "<r/>");  // no .cfg beside it

  for (const char* name :
       {"missing.xml", "empty.xml", "checksum.xml", "malformed.xml", "plainonly.xml"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TiXmlDocument> document;
    // Each name is given with .xml and, with plain-text off, is read from its .cfg, so all of them
    // fail.
    EXPECT_FALSE(CConfigFileBase::LoadXml(Wide(dir / name), document));
  }
}
