// How requests to a group of URLs use the network and the local cache.
// A plain value; copy freely.
#pragma once

#include <string>

namespace winhttp {

class HttpPolicy {
 public:
  enum class Mode {
    kNetwork = 0,          // "network": always ask the server
    kCache = 1,            // "cache": answer from the cache when it can
    kTimeoutUseCache = 2,  // "timeoutUseCache": the cache answers when the server is late
  };

  static constexpr const char* kDefaultKey = "DEFAULT";
  static constexpr int kDefaultUseCacheTimeout = 3000;  // milliseconds
  static constexpr int kDefaultNetworkTimeout = 30000;  // milliseconds

  // Sets the mode from its name; an unknown name leaves it and returns false.
  bool ParseMode(const std::string& name);

  std::string key = kDefaultKey;  // URL pattern (POSIX extended expression)
  Mode mode = Mode::kNetwork;     // also the mode when the file names none
  int useCacheTimeout = kDefaultUseCacheTimeout;
  int networkTimeout = kDefaultNetworkTimeout;
};

}  // namespace winhttp
