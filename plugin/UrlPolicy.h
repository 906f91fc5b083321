// Which addresses the plugin loads for the module: http, https, file and
// about URLs, and plain file paths. Everything else (javascript:, data:,
// custom schemes ...) is refused.
//
// Stateless; any thread may call it.
#pragma once

#include <string>
#include <string_view>

class UrlPolicy {
 public:
  // The scheme in lower case ("http"), or empty for a plain path.
  static std::string SchemeOf(std::u16string_view url);
  static bool IsAllowed(std::u16string_view url);
};
