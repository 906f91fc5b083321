// File and directory helpers of the HTTP module. Paths are UTF-16 and may use
// '/' or '\\'; directories returned end with a separator. Any thread.
#pragma once

#include <string>

#include "Win32.h"

class FileHelper {
 public:
  // Directory of the process's executable, with its trailing separator;
  // empty when the path has no separator.
  static std::u16string GetExecutablePath();
  // Directory of the binary this code is linked into (the module file).
  static std::u16string GetModulePath();

  // Tests point these at a scratch folder so that parallel test processes do
  // not share LocalStorage or libraries; an empty string restores the lookup.
  static void SetExecutablePathForTesting(const std::u16string& directory);
  static void SetModulePathForTesting(const std::u16string& directory);

  // With a null buffer, *size receives the file size. Otherwise reads the
  // whole file into buffer (capacity *size) and sets *size to the bytes read.
  // Fails for a missing file, a file of 4 GiB or more, or a small buffer.
  static bool ReadFile(const std::u16string& path, char* buffer, DWORD* size);
  static bool CheckFileExist(const std::u16string& path);
  // Creates one directory level; logs on failure.
  static bool CreateDirectoryW(const std::u16string& path);

  // '\\' becomes '/', which both platforms accept.
  static std::u16string NativePath(std::u16string path);
  static std::string ToUtf8(const std::u16string& text);
  static std::u16string FromUtf8(const std::string& text);
};
