/*
 * Finds the directory of the binary that holds this code, unless a test set an override, and
 * returns it with a trailing slash in UTF-8 or UTF-16. CurrentModule looks the module up by this
 * function's own address without changing its reference count.
 */
#include "ModuleDirectory.h"
#include "TextConvert.h"

HMODULE CurrentModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&CurrentModule), &module);
  return module;
}

namespace {
std::string& DirectoryOverride() {
  static std::string directory;
  return directory;
}
}  // namespace

void SetModuleDirectoryForTesting(const std::string& directory) {
  // "dir" becomes "dir/", and "dir/" stays as it is; an empty string stays empty and so clears the
  // override.
  DirectoryOverride() = directory.empty() || directory.back() == '/' ? directory : directory + "/";
}

std::string ModuleDirectory() {
  if (!DirectoryOverride().empty()) return DirectoryOverride();
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(CurrentModule(), path, sizeof path);
  std::string directory(path, length);
  const size_t slash = directory.find_last_of("/\\");
  // "C:\m\x.dll" keeps "C:\m\"; a name with no separator yields an empty string.
  directory.resize(slash == std::string::npos ? 0 : slash + 1);
  return directory;
}

std::u16string ModuleDirectoryW() { return Utf8ToUtf16(ModuleDirectory()); }
