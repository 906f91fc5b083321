// The tracing log, driven through a stand-in "module" file in a temp folder
// so each test owns its log folder, log.config and mark file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "TestSupport.h"
#include "Tracer.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder, named after the test, and loads a copied library from it. The
// tracer then puts logs, log.config and the mark file beside that copy.
class TracerTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        testsupport::TempDir() / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
    // Any library will do as the module: the log files go beside it.
    fs::copy_file(testsupport::OutDir() / "libevclient.so", folder_ / "libevclient.so");
    module_ = LoadLibraryA((folder_ / "libevclient.so").c_str());
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    // Ends at level 0 before FreeLibrary, so the tracer is off when the next test sets up.
    Tracer::Initialize(0, false);
    Tracer::Initialize(kTraceWarning, false);
    Tracer::Initialize(0, false);
    FreeLibrary(module_);
  }

  void Setup(bool logGeneration) { Tracer::SetupForModule(module_, logGeneration); }
  std::string Important() { return testsupport::ReadFile(Tracer::ImportantLogPath()); }
  std::string Full() { return testsupport::ReadFile(Tracer::FullLogPath()); }

  fs::path folder_;
  HMODULE module_ = nullptr;
};

TEST_F(TracerTest, WithoutLogGenerationOnlyTheImportantLogTakesWarningsAndWorse) {
  Setup(false);
  // Setup(false) leaves the level at Warning.
  EXPECT_EQ(Tracer::Level(), kTraceWarning);
  LOG_INFO("info %d", 1);
  LOG_WARN("warning %d", 2);
  LOG_ERROR("error %s", "three");
  LOG_FAULT("fault\n");

  const fs::path important = Tracer::ImportantLogPath();
  // The important log sits one folder below logs. Its name is the module file name, then the
  // process id, then _imp.log.
  EXPECT_EQ(important.parent_path().parent_path(), folder_ / "logs");
  EXPECT_EQ(important.filename(),
            "libevclient.so_" + std::to_string(GetCurrentProcessId()) + "_imp.log");
  // In this mode no full log file is made.
  EXPECT_FALSE(fs::exists(Tracer::FullLogPath()));

  const std::string text = Important();
  // Info is dropped. Each kept line is the level name, the thread id, a timestamp with
  // milliseconds, two spaces, then the message. The fault message's own line feed is not doubled.
  const std::regex lines(
      "Warning TH: \\d+ TS: \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\d{1,3}  warning 2\n"
      "Error TH: \\d+ TS: [-0-9: ]+  error three\n"
      "Fault TH: \\d+ TS: [-0-9: ]+  fault\n");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST_F(TracerTest, LogConfigDecidesTheLevelByExactName) {
  const struct {
    const char* content;  // null: no log.config
    int level;
  } cases[] = {{"Debug", kTraceDebug},   {"TRACE", kTraceTrace}, {"fault", kTraceFault},
               {"Debug\r\n", kTraceOff}, {"verbose", kTraceOff}, {nullptr, kTraceWarning}};
  for (const auto& c : cases) {
    fs::remove(folder_ / "log.config");
    if (c.content) testsupport::WriteFile(folder_ / "log.config", c.content);
    // Reset before each Setup so log.config is read again.
    Tracer::Initialize(0, false);
    Setup(true);
    EXPECT_EQ(Tracer::Level(), c.level) << (c.content ? c.content : "(none)");
  }
  // Level 0: nothing is opened at all.
  fs::remove_all(folder_ / "logs");
  // With its line feed, "info\n" is not an exact level name, so the level is Off. At Off not even
  // a fault creates the logs folder.
  testsupport::WriteFile(folder_ / "log.config", "info\n");
  Tracer::Initialize(0, false);
  Setup(true);
  LOG_FAULT("dropped");
  EXPECT_FALSE(fs::exists(folder_ / "logs"));
}

TEST_F(TracerTest, VerboseLogCarriesFunctionNamesAndScopeTimes) {
  testsupport::WriteFile(folder_ / "log.config", "trace");
  Setup(true);
  {
    // The scope logs Entry when built and Exit with the elapsed time when destroyed. After the 60
    // ms sleep, the pattern accepts 60 to 99 or any three-digit cost.
    TraceScope scope(__FILE__, "Widget::Paint", __LINE__);
    Sleep(60);
  }
  LOG_DEBUG("done\n");
  const std::string text = Full();
  EXPECT_NE(text.find(" Widget::Paint Entry function Widget::Paint\n"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(
      text,
      std::regex("Trace TH: .* Exit function Widget::Paint time cost (6\\d|[7-9]\\d|\\d{3,})\n")))
      << text;
  EXPECT_TRUE(
      std::regex_search(text, std::regex("Info TH: .* Function Widget::Paint time cost \\d+\n")))
      << text;
  // The message already ends in a line feed: no empty line follows.
  EXPECT_NE(text.find("done\n"), std::string::npos);
  EXPECT_EQ(text.find("done\n\n"), std::string::npos);
  // Info and Debug lines stay out of the important log.
  EXPECT_EQ(Important().find("Function Widget::Paint"), std::string::npos);
}

TEST_F(TracerTest, ErrorLinesRecreateTheMarkFileEmpty) {
  Setup(false);
  const fs::path mark = Tracer::MarkFilePath();
  // The mark file sits beside the module, not under logs.
  EXPECT_EQ(mark, folder_ / "2048A269-AEA5-4c83-9F16-EB2B537286B4");
  LOG_WARN("a warning does not mark");
  EXPECT_FALSE(fs::exists(mark));
  LOG_ERROR("first");
  ASSERT_TRUE(fs::exists(mark));
  // Makes the mark file non-empty, so a size of 0 after the next error shows it was created again.
  testsupport::WriteFile(mark, "stale");
  LOG_ERROR("second");
  EXPECT_EQ(fs::file_size(mark), 0u);
}

TEST_F(TracerTest, WideLinesAreWrittenInCodePage936) {
  Setup(false);
  // In this wide format, %s takes a wide argument and %S a narrow one.
  TLOGW(kTraceWarning, u"\u6807\u9898[%s] %d %S 0x%x", u"\u9875", 7, "narrow", 255u);
  // GBK: 标 = B1 EA, 题 = CC E2, 页 = D2 B3.
  EXPECT_NE(Important().find("\xB1\xEA\xCC\xE2[\xD2\xB3] 7 narrow 0xff\n"), std::string::npos)
      << Important();
}

TEST_F(TracerTest, LongMessagesAreCutToOneBufferLine) {
  Setup(false);
  LOG_WARN("%s", std::string(5000, 'x').c_str());
  const std::string text = Important();
  // The 5000 characters are cut so the whole line, prefix included, fits in 1023 bytes. The line
  // then ends in x, with no line feed after the cut.
  EXPECT_LE(text.size(), 1023u);
  EXPECT_EQ(text.back(), 'x');
}

TEST_F(TracerTest, FoldersAndMarkFileThatCannotBeMadeDoNotStopTheProcess) {
  // "logs" taken by a plain file: no folder, no log, but every call returns.
  testsupport::WriteFile(folder_ / "logs", "not a folder");
  Setup(false);
  // A plain file named logs blocks the folder, so Initialize returns false.
  EXPECT_FALSE(Tracer::Initialize(kTraceWarning, false));
  LOG_ERROR("goes nowhere");
  // The blocking file is left as it was.
  EXPECT_EQ(testsupport::ReadFile(folder_ / "logs"), "not a folder");
  Tracer::Initialize(0, false);

  // The mark file's name taken by a folder: the line is still written,
  // followed by the warning about the mark file.
  fs::remove(folder_ / "logs");
  const fs::path mark = folder_ / "2048A269-AEA5-4c83-9F16-EB2B537286B4";
  fs::remove(mark);
  fs::create_directory(mark);
  Setup(false);
  LOG_ERROR("still written");
  const std::string text = Important();
  EXPECT_NE(text.find("Create mark file failed. errorcode["), std::string::npos) << text;
  EXPECT_NE(text.find("still written"), std::string::npos) << text;
}

TEST(TracerNames, LevelNamesAndFunctionNames) {
  // Level names match in any case, narrow or UTF-16. Extra letters give Off, and an unknown level
  // number is named Off.
  EXPECT_EQ(Tracer::LevelFromName("wArNiNg"), kTraceWarning);
  EXPECT_EQ(Tracer::LevelFromName(u"Info"), kTraceInfo);
  EXPECT_EQ(Tracer::LevelFromName("infos"), kTraceOff);
  EXPECT_STREQ(Tracer::LevelName(kTraceError), "Error");
  EXPECT_STREQ(Tracer::LevelName(42), "Off");

  const struct {
    const char* pretty;
    const char* name;
  } cases[] = {
      {"bool CWebUI::Init(UINT, IVoHandler*, UINT)", "CWebUI::Init"},
      {"static CDrClientManager* CDrClientManager::GetInstance()", "CDrClientManager::GetInstance"},
      {"void ns::Holder<std::map<int, int> >::Run(int)", "ns::Holder<std::map<int, int> >::Run"},
      {"int main()", "main"},
  };
  // FunctionName drops the return type, static and the parameter list. It keeps class and template
  // names with their spaces.
  for (const auto& c : cases) EXPECT_EQ(Tracer::FunctionName(c.pretty), c.name) << c.pretty;
}

}  // namespace
