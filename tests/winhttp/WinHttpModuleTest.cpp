/*
 * Checks start-up and shutdown of the HTTP module. Start-up opens a session, two caches under a
 * LocalStorage folder beside the executable, the policy manager, and a timer that cancels requests
 * past their deadline. InitializeWinHttp and DestroyWinHttp bring the module up and down, and
 * TearDown always calls DestroyWinHttp, so no module carries into the next test. The timer only
 * fires while this thread's messages are dispatched, which PumpUntil does. The image loader
 * singleton is shown to start and stop the module along with itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "HttpPolicyManager.h"
#include "ImageLoader.h"
#include "MyDownloadRequestPool.h"
#include "ResultCodes.h"
#include "SqliteConnection.h"
#include "WinHttpApi.h"
#include "WinHttpModule.h"
#include "WinHttpTestDirs.h"

namespace {

using winhttp::WinHttpModule;

// Row-counting callback for Execute: the context is an int that is incremented once per row.
int CountRows(void* context, int, char**, char**) {
  ++*static_cast<int*>(context);
  return 0;
}

class WinHttpModuleTest : public WinHttpTestDirs {
 protected:
  void SetUp() override {
    WinHttpTestDirs::SetUp();
    InstallRegex2();
  }
  void TearDown() override {
    DestroyWinHttp();
    WinHttpTestDirs::TearDown();
  }
  void CreateLocalStorage() { std::filesystem::create_directory(exeDir_ / "LocalStorage"); }
  std::filesystem::path Database(const char* name) { return exeDir_ / "LocalStorage" / name; }

  static int CacheTables(const std::filesystem::path& path) {
    localdblib::SqliteConnection connection(path.string());
    // -1 when the database cannot be opened; otherwise the number of tables named tb_local_cache.
    if (connection.Open() != 0) return -1;
    int rows = 0;
    connection.Execute(
        "select name from sqlite_master where type='table' and name='tb_local_cache'", &CountRows,
        &rows);
    return rows;
  }

  // Runs this thread's message loop until 'done' or the time limit.
  static bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
    // GetTickCount64 does not wrap, so the deadline comparison holds for any run length.
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!done()) {
      if (GetTickCount64() >= deadline) return false;
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      // Waits up to 50 ms for a message, so the loop rechecks done and the deadline without
      // spinning.
      if (!done()) WaitMessageTimeout(50);
    }
    return true;
  }
};

// Stands in for a request. It counts cancels and records whether the last one was a time-out.
class FakeRequest : public winhttp::IHttpRequest {
 public:
  void Cancel(bool timedOut) override {
    ++cancels;
    lastTimedOut = timedOut;
  }
  int cancels = 0;
  bool lastTimedOut = false;
};

TEST_F(WinHttpModuleTest, WithLocalStorageBothDatabasesHoldTheTableAndKeepRows) {
  CreateLocalStorage();
  ASSERT_TRUE(InitializeWinHttp());
  WinHttpModule* module = WinHttpModule::GetInstance();
  ASSERT_NE(module->GetDataCache(), nullptr);
  ASSERT_NE(module->GetDataTagCache(), nullptr);
  EXPECT_TRUE(module->IsSessionOpen());
  EXPECT_EQ(CacheTables(Database("data.db")), 1);
  EXPECT_EQ(CacheTables(Database("dataTag.db")), 1);
  ASSERT_EQ(module->GetDataCache()->Set("k", "data row"), 0u);
  ASSERT_EQ(module->GetDataTagCache()->Set("k", "tag row"), 0u);

  // Shutdown closes every session handle. Starting again reopens the same database files, so the
  // rows are still there.
  DestroyWinHttp();
  EXPECT_EQ(winhttp::OpenSessionHandleCount(), 0u);
  ASSERT_TRUE(InitializeWinHttp());
  module = WinHttpModule::GetInstance();
  std::string value;
  ASSERT_NE(module->GetDataCache(), nullptr);
  ASSERT_EQ(module->GetDataCache()->Get("k", &value), 0u);
  EXPECT_EQ(value, "data row");
  ASSERT_EQ(module->GetDataTagCache()->Get("k", &value), 0u);
  EXPECT_EQ(value, "tag row");
}

TEST_F(WinHttpModuleTest, WithoutLocalStorageStartSucceedsWithNullCaches) {
  // Without LocalStorage, the start still returns 0, both caches are null, and the folder is not
  // created.
  EXPECT_EQ(WinHttpModule::Initialize(), 0u);
  WinHttpModule* module = WinHttpModule::GetInstance();
  EXPECT_EQ(module->GetDataCache(), nullptr);
  EXPECT_EQ(module->GetDataTagCache(), nullptr);
  EXPECT_TRUE(module->IsSessionOpen());
  EXPECT_FALSE(std::filesystem::exists(exeDir_ / "LocalStorage"));
  // No policy file: the default policy and no others.
  auto* policies = winhttp::HttpPolicyManager::GetInstance();
  ASSERT_NE(policies, nullptr);
  EXPECT_EQ(policies->GetDefaultPolicy().networkTimeout, 30000);
  EXPECT_TRUE(policies->GetPolicies().empty());
}

TEST_F(WinHttpModuleTest, SecondStartIsAcceptedAndKeepsWhatIsOpen) {
  CreateLocalStorage();
  ASSERT_EQ(WinHttpModule::Initialize(), 0u);
  WinHttpModule* module = WinHttpModule::GetInstance();
  auto* dataCache = module->GetDataCache();
  ASSERT_NE(dataCache, nullptr);
  ASSERT_EQ(dataCache->Set("before", "second start"), 0u);

  // A second OpenSession reports kAlreadyInitialized. A second Initialize returns 0 and keeps the
  // same instance, caches and single session handle.
  EXPECT_EQ(module->OpenSession(), winhttp::kAlreadyInitialized);
  EXPECT_EQ(WinHttpModule::Initialize(), 0u);
  EXPECT_EQ(WinHttpModule::GetInstance(), module);
  EXPECT_EQ(module->GetDataCache(), dataCache);
  EXPECT_EQ(winhttp::OpenSessionHandleCount(), 1u);
  std::string value;
  ASSERT_EQ(module->GetDataCache()->Get("before", &value), 0u);
  EXPECT_EQ(value, "second start");
}

TEST_F(WinHttpModuleTest, BadStorageAndPolicyFilesDoNotStopTheStart) {
  CreateLocalStorage();
  const std::string garbage(4096, 'x');
  // Only data.db is corrupt, so only the data cache is null; the tag cache opens normally.
  testsupport::WriteFile(Database("data.db"), garbage);
  // Truncated JSON leaves the manager with no policies, yet start-up continues.
  testsupport::WriteFile(exeDir_ / "http_config.json", "{\"policies\": [");

  ASSERT_TRUE(InitializeWinHttp());
  WinHttpModule* module = WinHttpModule::GetInstance();
  EXPECT_EQ(module->GetDataCache(), nullptr);
  EXPECT_NE(module->GetDataTagCache(), nullptr);
  EXPECT_TRUE(module->IsSessionOpen());
  EXPECT_EQ(testsupport::ReadFile(Database("data.db")), garbage);
  EXPECT_TRUE(winhttp::HttpPolicyManager::GetInstance()->GetPolicies().empty());
}

TEST_F(WinHttpModuleTest, TimerCancelsRequestsPastTheirDeadline) {
  ASSERT_TRUE(InitializeWinHttp());
  auto* holder = WinHttpModule::GetInstance()->GetRequestHolder();
  FakeRequest late;
  FakeRequest patient;
  // A deadline of now is due at the next tick; the other deadline is an hour away.
  holder->Add(&late, GetTickCount64());
  holder->Add(&patient, GetTickCount64() + 60 * 60 * 1000);
  // The timer ticks once a second.
  EXPECT_TRUE(PumpUntil([&] { return late.cancels > 0; }, 3000));
  EXPECT_EQ(late.cancels, 1);
  EXPECT_TRUE(late.lastTimedOut);
  EXPECT_EQ(patient.cancels, 0);
  // The timed-out request is removed from the holder, so only the patient one remains.
  EXPECT_EQ(holder->Count(), 1u);

  DestroyWinHttp();  // cancels what is left, not as a time-out
  EXPECT_EQ(patient.cancels, 1);
  EXPECT_FALSE(patient.lastTimedOut);
}

TEST_F(WinHttpModuleTest, StopTimerStopsTheTicks) {
  ASSERT_TRUE(InitializeWinHttp());
  WinHttpModule* module = WinHttpModule::GetInstance();
  module->StopTimer();
  FakeRequest late;
  // A deadline of 0 is long past, so the missing cancel within 1.5 s can only come from the
  // stopped timer.
  module->GetRequestHolder()->Add(&late, 0);
  EXPECT_FALSE(PumpUntil([&] { return late.cancels > 0; }, 1500));
  // Removed before late goes out of scope, because the shutdown in TearDown cancels every request
  // still held.
  module->GetRequestHolder()->Remove(&late);
}

TEST_F(WinHttpModuleTest, ImageLoaderBringsTheHttpModuleUpAndDown) {
  CreateLocalStorage();
  // The first GetInstance creates the loader and starts the module: the session, the data cache
  // and the policy manager all come up.
  CImageLoader* loader = CImageLoader::GetInstance();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(CImageLoader::GetInstance(), loader);
  ASSERT_NE(loader->GetDownloadPool(), nullptr);
  EXPECT_EQ(loader->GetDownloadPool()->GetRequestPool().Name(), "ImageDownload");
  EXPECT_NE(WinHttpModule::GetInstance()->GetDataCache(), nullptr);
  EXPECT_EQ(winhttp::OpenSessionHandleCount(), 1u);
  EXPECT_NE(winhttp::HttpPolicyManager::GetInstance(), nullptr);

  // Destroying the loader shuts the module down: session handles drop to zero and the policy
  // instance is cleared.
  CImageLoader::DestroyInstance();
  EXPECT_EQ(winhttp::OpenSessionHandleCount(), 0u);
  EXPECT_EQ(winhttp::HttpPolicyManager::GetInstance(), nullptr);
  CImageLoader::DestroyInstance();  // nothing left: no effect

  // Created again after shutdown, as the module's getters do.
  loader = CImageLoader::GetInstance();
  EXPECT_EQ(winhttp::OpenSessionHandleCount(), 1u);
  CImageLoader::DestroyInstance();
}

}  // namespace
