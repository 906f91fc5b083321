// The few HTTP session calls the module makes. The module opens and closes
// one session and sends no requests, so this layer only hands out and takes
// back session handles; any thread.
#pragma once

#include "Win32.h"

namespace winhttp {

using HINTERNET = void*;

constexpr DWORD kAccessTypeDefaultProxy = 0;  // WINHTTP_ACCESS_TYPE_DEFAULT_PROXY
constexpr DWORD kFlagAsync = 0x10000000;      // WINHTTP_FLAG_ASYNC

// Null with ERROR_INVALID_PARAMETER when the user agent is null.
HINTERNET OpenSessionHandle(LPCWSTR userAgent, DWORD accessType, LPCWSTR proxyName,
                            LPCWSTR proxyBypass, DWORD flags);
// False with ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseSessionHandle(HINTERNET handle);
// Number of session handles open in the process (for shutdown checks).
size_t OpenSessionHandleCount();

}  // namespace winhttp
