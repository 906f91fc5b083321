/*
 * Checks several winhttp pieces in isolation: WinHttpUtil's table of error codes and texts, the
 * Win32-to-HRESULT conversion, HttpRequestHolder's timeout registry, and FileHelper's file and
 * path helpers together with the config manager's local storage folder. The FileHelperTest cases
 * run inside WinHttpTestDirs, whose SetUp points the executable and module folders at per-process
 * scratch directories, so files written under exeDir_ are what FileHelper::GetExecutablePath()
 * resolves to. FileHelperPathTest uses a plain TEST, so no fixture sets a path override for it.
 */
#include <gtest/gtest.h>

#include "FileHelper.h"
#include "HttpRequestHolder.h"
#include "ResultCodes.h"
#include "TestSupport.h"
#include "WinHttpConfigManager.h"
#include "WinHttpSession.h"
#include "WinHttpTestDirs.h"
#include "WinHttpUtil.h"

namespace {

using winhttp::WinHttpUtil;

// Each listed code must map to exactly its text, and the last three cases expect the fallback text
// "other error".
TEST(WinHttpUtilTest, EveryCodeHasItsText) {
  const struct {
    DWORD code;
    const char* text;
  } cases[] = {
      {0, "operation success"},
      {0xFF62DEFF, "wrong parameters"},
      {0xFF62DEFE, "already initialized"},
      {0xFF62DEFD, "failed to open session"},
      {0xFF62DEFC, "failed to connect server"},
      {0xFF62DEFB, "failed to open request"},
      {0xFF62DEFA, "failed to send request"},
      {0xFF62DEF9, "client internal error"},
      {0xFF62DEF8, "server internal error"},
      {0xFF62DEF7, "other interal error"},
      {0xFF62DEF6, "failed to query local cache"},
      {0xFF62DEF5, "request timeout"},
      {0xFF62DEEC, "failed to start thread"},
      {0xFF62DEEB, "failed to save file"},
      {0xFF62DEEA, "failed to unzip data"},
      {0xFF62DEF0, "other error"},
      {0xFF62DECE, "other error"},
      {1, "other error"},
  };
  for (const auto& c : cases) {
    // The code is streamed in hex so a failing case shows which code did not match.
    EXPECT_EQ(WinHttpUtil::GenerateErrorMessage(c.code), c.text) << std::hex << c.code;
  }
  // With a second argument, the text gains ", last error[N]" with N in decimal. This holds both
  // for a known code and for the fallback.
  EXPECT_EQ(WinHttpUtil::GenerateErrorMessage(0xFF62DEFD, 12029),
            "failed to open session, last error[12029]");
  EXPECT_EQ(WinHttpUtil::GenerateErrorMessage(0xFF62DEF0, 5), "other error, last error[5]");
}

// The low 16 bits of a Win32 code are combined with 0x80070000: 87 is 0x57, giving 0x80070057, and
// 0x12345 loses its 0x10000 bit, giving 0x80072345. Zero stays zero, and a value whose top bit is
// already set passes through unchanged.
TEST(WinHttpSessionTest, HresultOfWin32Errors) {
  EXPECT_EQ(winhttp::HresultFromWin32(0), 0u);
  EXPECT_EQ(winhttp::HresultFromWin32(87), 0x80070057u);
  EXPECT_EQ(winhttp::HresultFromWin32(0x12345), 0x80072345u);
  EXPECT_EQ(winhttp::HresultFromWin32(0x80004005u), 0x80004005u);  // already an HRESULT
}

// Records how the holder cancels it. removedAgain starts true, so a Cancel that never ran cannot
// pass the checks below that expect false.
class CountingRequest : public winhttp::IHttpRequest {
 public:
  explicit CountingRequest(winhttp::HttpRequestHolder* holder) : holder_(holder) {}
  void Cancel(bool timedOut) override {
    ++cancels;
    timedOut_ = timedOut;
    // A request that removes itself while cancelled must not dead-lock.
    removedAgain = holder_->Remove(this);
  }
  int cancels = 0;
  bool timedOut_ = false;
  bool removedAgain = true;

 private:
  winhttp::HttpRequestHolder* holder_;
};

// A deadline of 200 at time 200 counts as expired, so exact is cancelled along with early while
// later, at 300, is not. The null request with deadline 0 is not registered, hence a count of 3.
TEST(HttpRequestHolderTest, TimeOutsCancelOnlyExpiredRequestsOnce) {
  winhttp::HttpRequestHolder holder;
  CountingRequest early(&holder), exact(&holder), later(&holder);
  holder.Add(&early, 100);
  holder.Add(&exact, 200);
  holder.Add(&later, 300);
  holder.Add(nullptr, 0);
  EXPECT_EQ(holder.Count(), 3u);

  EXPECT_EQ(holder.CheckTimeout(200), 2u);
  EXPECT_EQ(early.cancels, 1);
  EXPECT_EQ(exact.cancels, 1);
  EXPECT_TRUE(early.timedOut_);
  EXPECT_FALSE(early.removedAgain);  // already out of the registry
  // A second check finds nothing, because expired requests leave the registry when they are
  // cancelled, so early is not cancelled twice.
  EXPECT_EQ(holder.CheckTimeout(250), 0u);
  EXPECT_EQ(early.cancels, 1);

  // CancelAll cancels the rest with timedOut false, which tells it apart from a timeout, and
  // leaves the holder empty.
  holder.CancelAll();
  EXPECT_EQ(later.cancels, 1);
  EXPECT_FALSE(later.timedOut_);
  EXPECT_EQ(holder.Count(), 0u);
  EXPECT_FALSE(holder.Remove(&later));
}

class FileHelperTest : public WinHttpTestDirs {};

TEST_F(FileHelperTest, ReadFileQueriesTheSizeThenReadsIntoTheBuffer) {
  // The length argument is needed because the literal holds an embedded NUL; its 13 bytes are
  // "line", CR, LF, NUL and "binary".
  const std::string content("line\r\n\0binary", 13);
  testsupport::WriteFile(exeDir_ / "file.bin", content);
  const std::u16string path = FileHelper::GetExecutablePath() + u"file.bin";
  DWORD size = 0;
  // A null buffer only asks for the size, which comes back through 'size'. The second call then
  // fills a buffer of that size.
  ASSERT_TRUE(FileHelper::ReadFile(path, nullptr, &size));
  ASSERT_EQ(size, content.size());
  std::string buffer(size, '\0');
  ASSERT_TRUE(FileHelper::ReadFile(path, buffer.data(), &size));
  EXPECT_EQ(buffer, content);

  // A buffer declared smaller than the file is refused, and so is a missing file.
  DWORD small = 4;
  EXPECT_FALSE(FileHelper::ReadFile(path, buffer.data(), &small));
  EXPECT_FALSE(FileHelper::ReadFile(path + u".missing", nullptr, &size));
  // A Windows-style separator reaches the same file.
  std::filesystem::create_directory(exeDir_ / "sub");
  testsupport::WriteFile(exeDir_ / "sub" / "file.bin", content);
  size = 0;
  EXPECT_TRUE(
      FileHelper::ReadFile(FileHelper::GetExecutablePath() + u"sub\\file.bin", nullptr, &size));
  EXPECT_EQ(size, content.size());
}

// The folder must not exist beforehand, which shows that the config manager creates it by the time
// its path is first asked for.
TEST_F(FileHelperTest, LocalStoragePathIsCreatedOnceAsked) {
  EXPECT_FALSE(std::filesystem::exists(exeDir_ / "LocalStorage"));
  auto* config = winhttp::WinHttpConfigManager::Initialize();
  ASSERT_NE(config, nullptr);
  // A second Initialize returns the same instance instead of a new one.
  EXPECT_EQ(winhttp::WinHttpConfigManager::Initialize(), config);
  const std::u16string path = config->GetLocalStoragePath();
  EXPECT_EQ(path, FileHelper::GetExecutablePath() + u"LocalStorage");
  EXPECT_TRUE(std::filesystem::is_directory(exeDir_ / "LocalStorage"));
  EXPECT_EQ(config->GetLocalStoragePath(), path);
  winhttp::WinHttpConfigManager::Destroy();
  // Destroy clears the singleton, so GetInstance reports no instance afterwards.
  EXPECT_EQ(winhttp::WinHttpConfigManager::GetInstance(), nullptr);
}

TEST(FileHelperPathTest, ExecutableAndModuleDirectoriesEndWithASeparator) {
  const std::u16string executable = FileHelper::GetExecutablePath();
  const std::u16string module = FileHelper::GetModulePath();
  ASSERT_FALSE(executable.empty());
  // The directory ends with '/', so callers can append a file name directly, as the other tests do
  // with u"file.bin".
  EXPECT_EQ(executable.back(), u'/');
  // This code is linked into the test executable, so both are its folder.
  EXPECT_EQ(module, executable);
  EXPECT_TRUE(std::filesystem::is_directory(testsupport::Utf8(executable)));
}

}  // namespace
