/*
 * Checks that CDrClientManager, given a directory, loads its library there and passes page create
 * and destroy reports to it as one JSON line each; that without the library every report returns
 * false; and that its singleton can be created again after DestroyInstance.
 */
#include <gtest/gtest.h>

#include "DrClientManager.h"
#include "TestSupport.h"

namespace {

// The manager takes the folder as UTF-16 text ending in a separator, so /tmp/out becomes
// u"/tmp/out/".
std::u16string Directory(const std::filesystem::path& path) {
  return testsupport::Utf16(path.string() + "/");
}

TEST(DrClientManager, PageEventsReachTheLibraryAsJsonLines) {
  const auto events = testsupport::TempDir() / "events.jsonl";
  // Set before the client is built, so the library it loads writes its event lines to this file.
  SetEnvironmentVariableA("VISTRA_EVCLIENT_LOG", events.c_str());
  CDrClientManager client(Directory(testsupport::OutDir()));
  ASSERT_TRUE(client.IsLoaded());

  EXPECT_TRUE(client.PageCreate(u"WebWindow", u"\u767b\u5f55 \"main\""));
  EXPECT_TRUE(client.PageDestroy(u"WebWindow", u""));

  const std::string text = testsupport::ReadFile(events);
  EXPECT_NE(text.find("\"event\":\"SendPageCreateEvent\""), std::string::npos) << text;
  // The non-ASCII name arrives as UTF-8 bytes, its quotes are escaped with a backslash, and the
  // record ends with "}\n".
  EXPECT_NE(
      text.find("\"kind\":\"WebWindow\",\"name\":\"\xE7\x99\xBB\xE5\xBD\x95 \\\"main\\\"\"}\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("\"event\":\"SendPageDestroyEvent\""), std::string::npos);
  // Exactly two newlines means one line per report and no other records.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(DrClientManager, WithoutTheLibraryEveryReportIsSkipped) {
  // No library in this folder, so IsLoaded is false.
  CDrClientManager client(Directory(testsupport::TempDir() / "nowhere"));
  EXPECT_FALSE(client.IsLoaded());
  EXPECT_FALSE(client.PageCreate(u"WebWindow", u"w"));
  EXPECT_FALSE(client.PageDestroy(u"WebWindow", u"w"));
}

TEST(DrClientManager, SingletonIsCreatedOnFirstUseAndAgainAfterDestroy) {
  CDrClientManager* first = CDrClientManager::GetInstance();
  EXPECT_EQ(first, CDrClientManager::GetInstance());
  CDrClientManager::DestroyInstance();
  CDrClientManager* second = CDrClientManager::GetInstance();
  ASSERT_NE(second, nullptr);
  // Leaves no instance behind for later tests.
  CDrClientManager::DestroyInstance();
}

}  // namespace
