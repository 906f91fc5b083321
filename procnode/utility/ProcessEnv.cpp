/*
 * Writes the banner lines that open the log when the singleton is first built: the local time,
 * then the executable's path converted from UTF-16 to the CP_GBK code page. The destructor writes
 * a closing line when the static is destroyed at exit.
 */
#include "utility/ProcessEnv.h"

#include <string>

#include "Tracer.h"

CProcessEnv& CProcessEnv::Instance() {
  static CProcessEnv environment;  // initialised once, under the runtime's lock
  return environment;
}

CProcessEnv::CProcessEnv() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  // "current system time" in code page 936, as the log files are written.
  static const char kCurrentTime[] = "\xB5\xB1\xC7\xB0\xCF\xB5\xCD\xB3\xCA\xB1\xBC\xE4";
  LOG_WARN("---\tV1.4.6new\t---\t%s:%04u/%02u/%02u %u:%02u:%02u:%03u\t---", kCurrentTime, now.wYear,
           now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  WCHAR path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // The buffer allows three bytes per UTF-16 unit plus one. A failed conversion returns 0, and the
  // log then shows an empty path.
  std::string executable(length * 3 + 1, '\0');
  const int bytes =
      WideCharToMultiByte(CP_GBK, 0, path, static_cast<int>(length), executable.data(),
                          static_cast<int>(executable.size()), nullptr, nullptr);
  executable.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
  LOG_WARN("---\texe:%s\t---", executable.c_str());
}

CProcessEnv::~CProcessEnv() { LOG_WARN("---\t"); }
