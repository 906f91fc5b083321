// Process environment variables (UTF-8 names and values).
#pragma once

#include "WinTypes.h"

// Returns the length copied (without terminator), the size needed when the
// buffer is too small, or 0 with ERROR_ENVVAR_NOT_FOUND (203) when unset.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// A null value removes the variable.
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
