// The module as a host sees it: loaded by path, driven through IWebUI.
#include <gtest/gtest.h>

#include <filesystem>

#include "IWebUI.h"
#include "TestSupport.h"

namespace {

// Each test loads Vistra.dll afresh from the output folder and resolves its CreateObject and
// ReleaseObject entry points; TearDown unloads it.
class ModuleEntryTest : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA((testsupport::OutDir() / "Vistra.dll").c_str());
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    create_ = ProcAs<CreateObjectFunction>(GetProcAddress(module_, "CreateObject"));
    release_ = ProcAs<ReleaseObjectFunction>(GetProcAddress(module_, "ReleaseObject"));
    ASSERT_TRUE(create_ && release_);
  }
  void TearDown() override { FreeLibrary(module_); }

  HMODULE module_ = nullptr;
  CreateObjectFunction create_ = nullptr;
  ReleaseObjectFunction release_ = nullptr;
};

// Both entry points return false for a null argument.
TEST_F(ModuleEntryTest, NullArgumentsAreRefused) {
  EXPECT_FALSE(create_(nullptr));
  EXPECT_FALSE(release_(nullptr));
}

TEST_F(ModuleEntryTest, LifecycleRunsInHostOrderAndWritesTheLogBesideTheModule) {
  IWebUI* webUI = nullptr;
  // create_ fills webUI; every call below must return true, in the order Init, Start, the other
  // calls, Stop, Uninit, then release_.
  ASSERT_TRUE(create_(&webUI));
  ASSERT_NE(webUI, nullptr);
  EXPECT_TRUE(webUI->Init(1, nullptr, 0));
  EXPECT_TRUE(webUI->Start(nullptr, nullptr));
  EXPECT_TRUE(webUI->NoOp1(1, 2));
  EXPECT_TRUE(webUI->NoOp2());
  EXPECT_TRUE(webUI->DestoryWebView(nullptr));
  EXPECT_TRUE(webUI->DestoryWebWindow(nullptr));
  EXPECT_NE(webUI->GetCommunicator(), nullptr);
  EXPECT_TRUE(webUI->Stop());
  EXPECT_TRUE(webUI->Uninit());
  EXPECT_TRUE(release_(webUI));

  // The important log of this process stands in logs/<date>/ beside the module.
  const std::string name = "libVistra.so_" + std::to_string(GetCurrentProcessId()) + "_imp.log";
  bool found = false;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(testsupport::OutDir() / "logs")) {
    // Once a match is seen, found stays true for the rest of the walk.
    found = found || entry.path().filename() == name;
  }
  EXPECT_TRUE(found) << name;
}

}  // namespace
