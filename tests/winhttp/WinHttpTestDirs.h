// Scratch folders standing in for the executable's and the module's
// directories, so that test processes running in parallel never share
// LocalStorage, http_config.json or libraries.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "FileHelper.h"
#include "TestSupport.h"

class WinHttpTestDirs : public testing::Test {
 protected:
  void SetUp() override {
    exeDir_ = testsupport::TempDir() / "exe";
    moduleDir_ = testsupport::TempDir() / "module";
    std::filesystem::create_directories(exeDir_);
    std::filesystem::create_directories(moduleDir_);
    FileHelper::SetExecutablePathForTesting(testsupport::Utf16(exeDir_.string()));
    FileHelper::SetModulePathForTesting(testsupport::Utf16(moduleDir_.string()));
  }
  void TearDown() override {
    FileHelper::SetExecutablePathForTesting(u"");
    FileHelper::SetModulePathForTesting(u"");
  }

  // The built regex2 library, as the product folder holds it.
  static std::filesystem::path BuiltRegex2() { return testsupport::OutDir() / "libregex2.so"; }
  // Puts regex2 beside the module, as it ships.
  void InstallRegex2() {
    std::filesystem::copy_file(BuiltRegex2(), moduleDir_ / "libregex2.so",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::u16string Utf16(const std::filesystem::path& path) {
    return testsupport::Utf16(path.string());
  }

  std::filesystem::path exeDir_;
  std::filesystem::path moduleDir_;
};
