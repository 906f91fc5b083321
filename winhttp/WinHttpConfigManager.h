// Process-wide settings of the HTTP module: where local storage lives.
// Created and destroyed on the module's thread; GetLocalStoragePath may be
// called from any thread.
#pragma once

#include <mutex>
#include <string>

namespace winhttp {

class WinHttpConfigManager {
 public:
  // Creates the instance when there is none.
  static WinHttpConfigManager* Initialize();
  static WinHttpConfigManager* GetInstance();
  static void Destroy();

  // "<executable directory>LocalStorage", created when missing. Remembered
  // once it exists; empty (and asked again next time) when it cannot be made.
  std::u16string GetLocalStoragePath();

 private:
  std::mutex m_lock;
  std::u16string m_localStoragePath;
};

}  // namespace winhttp
