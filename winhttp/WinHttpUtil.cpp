/*
 * Maps the module's result codes to fixed English texts and appends a Win32 last error when one is
 * given.
 */
#include "WinHttpUtil.h"

#include <cstdio>

#include "ResultCodes.h"

namespace winhttp {

namespace {

// Any code without a case falls to "other error"; every text is a string literal, so the returned
// pointer stays valid.
const char* CodeText(DWORD code) {
  switch (code) {
    case kOperationSuccess:
      return "operation success";
    case kWrongParameters:
      return "wrong parameters";
    case kAlreadyInitialized:
      return "already initialized";
    case kOpenSessionFailed:
      return "failed to open session";
    case kConnectServerFailed:
      return "failed to connect server";
    case kOpenRequestFailed:
      return "failed to open request";
    case kSendRequestFailed:
      return "failed to send request";
    case kClientInternalError:
      return "client internal error";
    case kServerInternalError:
      return "server internal error";
    case kOtherInternalError:
      return "other interal error";
    case kQueryLocalCacheFailed:
      return "failed to query local cache";
    case kRequestTimeout:
      return "request timeout";
    case kStartThreadFailed:
      return "failed to start thread";
    case kSaveFileFailed:
      return "failed to save file";
    case kUnzipDataFailed:
      return "failed to unzip data";
    default:
      return "other error";
  }
}

}  // namespace

std::string WinHttpUtil::GenerateErrorMessage(DWORD code, DWORD lastError) {
  const char* text = CodeText(code);
  // With no last error the text alone comes back, e.g. kRequestTimeout gives "request timeout".
  if (lastError == 0) return text;
  char buffer[128];
  // The 128-byte buffer holds the longest text plus any long value; since long is 32 bits on
  // Windows, a last error above 0x7FFFFFFF prints as negative.
  std::snprintf(buffer, sizeof buffer, "%s, last error[%ld]", text, static_cast<long>(lastError));
  return buffer;
}

}  // namespace winhttp
