/*
 * Tests the module loader. It maps Windows library names to shared-object file names, loads
 * libraries and looks up their exports, and names a loaded module by its canonical file. It also
 * checks the last-error codes for missing files, non-library files and absent exports. ModuleName
 * turns a handle back into a path, so each test can compare it with the file it expects to have
 * been loaded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "Win32.h"

namespace {

// The string is sized by the returned length, not by a terminator, so a zero length gives an empty
// string.
std::string ModuleName(HMODULE module) {
  char buffer[4096] = {};
  const DWORD length = GetModuleFileNameA(module, buffer, sizeof buffer);
  return std::string(buffer, length);
}

TEST(Module, MapsWindowsFileNames) {
  // A trailing .dll in any case becomes lib<name>.so in the same folder, and a trailing .exe is
  // dropped. Names that carry .dll elsewhere, or consist of it alone, pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"evclient.dll", "libevclient.so"},
      {"/opt/app/regex2.DLL", "/opt/app/libregex2.so"},
      {"C:\\dir\\zellplugin.exe", "C:\\dir\\zellplugin"},
      {"libz.so.1", "libz.so.1"},
      {".dll", ".dll"},
      {"dir.dll/file", "dir.dll/file"},
  };
  for (const auto& [windows, mapped] : cases) EXPECT_EQ(mapped, PlatformFileName(windows));
}

TEST(Module, LoadsLibraryByWindowsNameAndNamesIt) {
  const std::filesystem::path dir = VISTRA_TEST_LIBRARY_DIR;
  const auto windowsName = (dir / "vistratestmodule.dll").string();

  HMODULE module = LoadLibraryW(testsupport::Utf16(windowsName).c_str());
  ASSERT_NE(nullptr, module) << GetLastError();
  auto answer = ProcAs<int (*)()>(GetProcAddress(module, "VistraTestModuleAnswer"));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(42, answer());
  // The loaded module is named by the mapped .so path, not by the .dll name it was asked for.
  EXPECT_EQ((dir / "libvistratestmodule.so").string(), ModuleName(module));

  // An address inside the library leads back to the same file.
  auto address = ProcAs<const void* (*)()>(GetProcAddress(module, "VistraTestModuleAddress"));
  ASSERT_NE(nullptr, address);
  HMODULE found = nullptr;
  // FROM_ADDRESS reads the pointer as an address inside a module rather than as a name.
  // UNCHANGED_REFCOUNT keeps the single FreeLibrary below balanced.
  ASSERT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<LPCWSTR>(address()), &found));
  EXPECT_EQ(ModuleName(module), ModuleName(found));
  EXPECT_NE(nullptr, GetProcAddress(found, "VistraTestModuleAnswer"));

  SetLastError(0);
  EXPECT_EQ(nullptr, GetProcAddress(module, "NoSuchEntry"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
  EXPECT_TRUE(FreeLibrary(module));
}

// An installed prefix reaches the toolkit through lib/libduilib.so, a link
// into lib/vistra/, whose skins lie beside the real file.
TEST(Module, LibraryReachedThroughALinkIsNamedByItsFile) {
  const std::filesystem::path real =
      std::filesystem::path(VISTRA_TEST_LIBRARY_DIR) / "libvistratestmodule.so";
  const auto linkDir = testsupport::TempDir() / "lib";
  std::filesystem::create_directories(linkDir);
  std::filesystem::create_symlink(real, linkDir / "libvistratestmodule.so");

  HMODULE module = LoadLibraryA((linkDir / "vistratestmodule.dll").string().c_str());
  ASSERT_NE(nullptr, module) << GetLastError();
  // The module is named by the canonical path of the real file, not by the link in the temp
  // folder.
  EXPECT_EQ(std::filesystem::canonical(real).string(), ModuleName(module));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(Module, MissingLibraryGivesNullAndLastError) {
  SetLastError(0);
  const auto missing = (testsupport::TempDir() / "absent.dll").string();
  EXPECT_EQ(nullptr, LoadLibraryA(missing.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());

  // A file that exists but is no library is reported as such.
  const auto bogus = testsupport::TempDir() / "libbogus.so";
  // libbogus.so is the name bogus.dll maps to, so the load finds a file and fails on its contents.
  testsupport::WriteFile(bogus, "not an ELF file");
  SetLastError(0);
  EXPECT_EQ(nullptr, LoadLibraryA((testsupport::TempDir() / "bogus.dll").string().c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_FORMAT), GetLastError());
}

TEST(Module, SqliteFallsBackToSystemLibrary) {
  const auto path = (testsupport::TempDir() / "sqlite3.dll").string();
  HMODULE module = LoadLibraryA(path.c_str());
  // Success depends on a system libsqlite3.so.0; the name check below confirms that library is the
  // one that was loaded.
  if (!module) GTEST_SKIP() << "no system libsqlite3.so.0 on this machine";
  EXPECT_NE(nullptr, GetProcAddress(module, "sqlite3_open_v2"));
  EXPECT_NE(std::string::npos, ModuleName(module).find("libsqlite3.so"));
  FreeLibrary(module);
}

TEST(Module, NullModuleIsTheExecutableAndTruncates) {
  char self[4096] = {};
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::filesystem::canonical("/proc/self/exe").string(), std::string(self, length));

  HMODULE executable = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ModuleName), &executable));
  EXPECT_EQ(std::string(self, length), ModuleName(executable));

  WCHAR small[5];
  SetLastError(0);
  // With room for five units, the call writes four characters and a terminator, and returns the
  // buffer size, 5.
  EXPECT_EQ(5u, GetModuleFileNameW(nullptr, small, 5));
  EXPECT_EQ(u'\0', small[4]);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

}  // namespace
