/*
 * Maps the three exact, case-sensitive mode names onto HttpPolicy::Mode; "Cache" or an empty name
 * returns false.
 */
#include "HttpPolicy.h"

namespace winhttp {

bool HttpPolicy::ParseMode(const std::string& name) {
  if (name == "cache") {
    mode = Mode::kCache;
  } else if (name == "timeoutUseCache") {
    mode = Mode::kTimeoutUseCache;
  } else if (name == "network") {
    mode = Mode::kNetwork;
  } else {
    return false;
  }
  return true;
}

}  // namespace winhttp
