// Texts of the HTTP module's result codes. Any thread.
#pragma once

#include <string>

#include "Win32.h"

namespace winhttp {

class WinHttpUtil {
 public:
  // The code's text, "<text>, last error[<error>]" when 'lastError' is not
  // 0, and "other error" for a code without a text.
  static std::string GenerateErrorMessage(DWORD code, DWORD lastError = 0);
};

}  // namespace winhttp
