// The runtime directory is where every named object lives; another user able
// to enter it could read or plant our shared tables and events.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Gives 'path' to another user through chown(1); false without the privilege.
bool ChangeOwner(const fs::path& path, const char* user) {
  PROCESS_INFORMATION chown{};
  const std::vector<std::u16string> args{testsupport::Utf16(user), testsupport::Utf16(path)};
  if (!CreateProcessFromArgvW(u"/bin/chown", args, nullptr, &chown)) return false;
  return testsupport::WaitPeer(chown, 10000) == 0;
}

// Points the runtime directory elsewhere for one test and back afterwards.
class RuntimeDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096] = {};
    GetEnvironmentVariableA("VISTRA_RUNTIME_DIR", buffer, sizeof buffer);
    saved_ = buffer;
    root_ =
        testsupport::TempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);  // fresh on every repetition
    fs::create_directories(root_);
  }
  void TearDown() override { SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", saved_.c_str()); }
  void Use(const fs::path& path) { SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", path.c_str()); }

  std::string saved_;
  fs::path root_;
};

TEST_F(RuntimeDirectoryTest, CreatesMissingDirectoryPrivate) {
  const fs::path wanted = root_ / "a" / "run";
  Use(wanted);
  EXPECT_EQ(RuntimeDirectory(), wanted.string());
  EXPECT_EQ(fs::status(wanted).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string map = RuntimeSubdirectory("map");
  EXPECT_EQ(map, (wanted / "map").string());
  EXPECT_EQ(fs::status(map).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(RuntimeDirectoryTest, RefusesDirectoriesOthersCouldUse) {
  struct Case {
    const char* name;
    fs::perms mode;
  };
  const Case cases[] = {
      {"open0777", fs::perms::all},
      {"group0750", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec},
      {"others0701", fs::perms::owner_all | fs::perms::others_exec}};
  for (const Case& c : cases) {
    const fs::path dir = root_ / c.name;
    fs::create_directory(dir);
    fs::permissions(dir, c.mode);
    Use(dir);
    EXPECT_EQ(RuntimeDirectory(), "") << c.name;
    // Nothing named may be made there either.
    SetLastError(0);
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, "refused-table");
    EXPECT_EQ(mapping, nullptr) << c.name;
    EXPECT_NE(GetLastError(), 0u) << c.name;
    EXPECT_EQ(CreateEventA(nullptr, FALSE, TRUE, "refused-lock"), nullptr) << c.name;
    EXPECT_FALSE(fs::exists(dir / "map" / "refused-table")) << c.name;
  }

  const fs::path file = root_ / "plain-file";
  testsupport::WriteFile(file, "x");
  Use(file);
  EXPECT_EQ(RuntimeDirectory(), "");

  const fs::path target = root_ / "real";
  fs::create_directory(target);
  fs::permissions(target, fs::perms::owner_all);
  fs::create_directory_symlink(target, root_ / "link");
  Use(root_ / "link");
  EXPECT_EQ(RuntimeDirectory(), "");
}

TEST_F(RuntimeDirectoryTest, RefusesDirectoryOwnedByAnotherUser) {
  const fs::path dir = root_ / "foreign";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms::owner_all);
  // Changing the owner needs privileges; as an ordinary user there is no
  // way to make such a directory here.
  if (!ChangeOwner(dir, "65534")) GTEST_SKIP() << "cannot chown";
  Use(dir);
  EXPECT_EQ(RuntimeDirectory(), "");
}

TEST(EncodeObjectName, EscapesEveryByteOutsideTheSafeSet) {
  const std::pair<std::string, std::string> cases[] = {
      {"GROUP0000001234@NODE-1.a_b", "GROUP0000001234@NODE-1.a_b"},
      {"a b/c\\d", "a%20b%2Fc%5Cd"},
      {"%", "%25"},
      {"\xC3\xA9~", "%C3%A9%7E"},
      {std::string("\x00\xff", 2), "%00%FF"},
  };
  for (const auto& [name, encoded] : cases) EXPECT_EQ(EncodeObjectName(name), encoded);
}

}  // namespace
