/*
 * Maps the ANSI environment calls onto getenv, setenv and unsetenv.
 */
#include "Environment.h"

#include <cstdlib>
#include <cstring>

#include "LastError.h"

namespace {
constexpr DWORD kErrorEnvVarNotFound = 203;
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char* value = name ? std::getenv(name) : nullptr;
  if (!value) {
    SetLastError(kErrorEnvVarNotFound);
    return 0;
  }
  const DWORD length = static_cast<DWORD>(std::strlen(value));
  // A missing or too small buffer yields the size needed including the terminator. For example,
  // value "abc" with size 3 returns 4 and copies nothing.
  if (!buffer || size <= length) return length + 1;
  std::memcpy(buffer, value, length + 1);
  return length;
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null value removes the variable.
  const int result = value ? ::setenv(name, value, 1) : ::unsetenv(name);
  return result == 0 ? TRUE : FALSE;
}
