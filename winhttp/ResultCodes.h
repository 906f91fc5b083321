// Result codes of the HTTP module and its local cache. 0 is success; the
// texts of the first group come from WinHttpUtil::GenerateErrorMessage.
#pragma once

#include "Win32.h"

namespace winhttp {

constexpr DWORD kOperationSuccess = 0;
constexpr DWORD kWrongParameters = 0xFF62DEFF;
constexpr DWORD kAlreadyInitialized = 0xFF62DEFE;
constexpr DWORD kOpenSessionFailed = 0xFF62DEFD;
constexpr DWORD kConnectServerFailed = 0xFF62DEFC;
constexpr DWORD kOpenRequestFailed = 0xFF62DEFB;
constexpr DWORD kSendRequestFailed = 0xFF62DEFA;
constexpr DWORD kClientInternalError = 0xFF62DEF9;
constexpr DWORD kServerInternalError = 0xFF62DEF8;
constexpr DWORD kOtherInternalError = 0xFF62DEF7;
constexpr DWORD kQueryLocalCacheFailed = 0xFF62DEF6;
constexpr DWORD kRequestTimeout = 0xFF62DEF5;
constexpr DWORD kStartThreadFailed = 0xFF62DEEC;
constexpr DWORD kSaveFileFailed = 0xFF62DEEB;
constexpr DWORD kUnzipDataFailed = 0xFF62DEEA;

// Local cache codes (no text of their own).
constexpr DWORD kSqliteUnavailable = 0xFF62DECE;  // sqlite3.dll or an entry point missing
constexpr DWORD kDatabaseOpenFailed = 0xFF62DECD;
constexpr DWORD kCacheTableFailed = 0xFF62DEC9;

}  // namespace winhttp
