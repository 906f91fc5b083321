/*
 * Resolves the directories of the executable and of this module, each of which a test override
 * held under one mutex can replace, and wraps file reads, existence checks and directory creation.
 * Every path goes through ToFsPath, which turns backslashes into '/' and converts to a UTF-8
 * narrow string before it reaches std::filesystem or std::ifstream.
 */
#include "FileHelper.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "TextConvert.h"
#include "Tracer.h"

namespace {

// Long enough for any path this platform opens; a cut path is refused.
constexpr DWORD kPathBufferSize = 4096;

// Function-local statics, so the lock and the overrides exist on first use whatever the order of
// static initialisation.
std::mutex& OverrideLock() {
  static std::mutex lock;
  return lock;
}
std::u16string& ExecutableOverride() {
  static std::u16string directory;
  return directory;
}
std::u16string& ModuleOverride() {
  static std::u16string directory;
  return directory;
}

// Keeps everything up to and including the last '/' or '\\': "C:\\app\\tool.exe" gives
// "C:\\app\\", and a name with no separator gives an empty string.
std::u16string DirectoryOf(const std::u16string& file) {
  const size_t separator = file.find_last_of(u"/\\");
  return separator == std::u16string::npos ? std::u16string() : file.substr(0, separator + 1);
}

// An empty directory stays empty, which is what lets an empty override restore the real lookup.
std::u16string WithSeparator(std::u16string directory) {
  if (!directory.empty() && directory.back() != u'/' && directory.back() != u'\\') {
    directory.push_back(u'/');
  }
  return directory;
}

std::filesystem::path ToFsPath(const std::u16string& path) {
  return std::filesystem::path(FileHelper::ToUtf8(FileHelper::NativePath(path)));
}

}  // namespace

std::u16string FileHelper::GetExecutablePath() {
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    if (!ExecutableOverride().empty()) return ExecutableOverride();
  }
  WCHAR buffer[kPathBufferSize] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, kPathBufferSize);
  // GetModuleFileNameW returns the buffer size when it cuts the path, so a length of 4096 or more
  // means a truncated path, and it is refused.
  if (length == 0 || length >= kPathBufferSize) return {};
  return DirectoryOf(std::u16string(buffer, length));
}

std::u16string FileHelper::GetModulePath() {
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    if (!ModuleOverride().empty()) return ModuleOverride();
  }
  HMODULE module = nullptr;
  // FROM_ADDRESS with the address of this function finds the binary that contains this code;
  // UNCHANGED_REFCOUNT means the handle needs no FreeLibrary.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&FileHelper::GetModulePath), &module)) {
    LOG_WARN("FileHelper::GetModulePath, module lookup failed, error[%d]\n",
             static_cast<int>(GetLastError()));
    return {};
  }
  WCHAR buffer[kPathBufferSize] = {};
  const DWORD length = GetModuleFileNameW(module, buffer, kPathBufferSize);
  if (length == 0 || length >= kPathBufferSize) return {};
  return DirectoryOf(std::u16string(buffer, length));
}

void FileHelper::SetExecutablePathForTesting(const std::u16string& directory) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  ExecutableOverride() = WithSeparator(directory);
}

void FileHelper::SetModulePathForTesting(const std::u16string& directory) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  ModuleOverride() = WithSeparator(directory);
}

bool FileHelper::ReadFile(const std::u16string& path, char* buffer, DWORD* size) {
  // A null size is refused in both modes.
  if (!size) return false;
  std::ifstream file(ToFsPath(path), std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  // A size above 0xFFFFFFFF cannot be reported in a DWORD, so it fails.
  if (length < 0 || static_cast<unsigned long long>(length) > 0xFFFFFFFFull) return false;
  if (!buffer) {
    *size = static_cast<DWORD>(length);
    return true;
  }
  // The capacity check comes before any read, so a buffer that is too small is left untouched.
  if (static_cast<unsigned long long>(length) > *size) return false;
  file.seekg(0, std::ios::beg);
  // A short read is not a failure: *size takes the count actually read, and only a bad stream
  // fails.
  file.read(buffer, length);
  *size = static_cast<DWORD>(file.gcount());
  return !file.bad();
}

bool FileHelper::CheckFileExist(const std::u16string& path) {
  std::error_code ignored;
  return std::filesystem::exists(ToFsPath(path), ignored);
}

bool FileHelper::CreateDirectoryW(const std::u16string& path) {
  std::error_code error;
  // create_directory returns false without an error when the directory already exists; that case
  // is logged as file_exists so that the log shows a non-zero code.
  if (std::filesystem::create_directory(ToFsPath(path), error)) return true;
  if (!error) error = std::make_error_code(std::errc::file_exists);
  LOG_WARN("FileHelper::CreateDirectory, create directory failed, error[%d]\n", error.value());
  return false;
}

std::u16string FileHelper::NativePath(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return path;
}

std::string FileHelper::ToUtf8(const std::u16string& text) { return Utf16ToUtf8(text); }

std::u16string FileHelper::FromUtf8(const std::string& text) { return Utf8ToUtf16(text); }
