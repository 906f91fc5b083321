// Owns one HTTP handle and closes it on destruction. Single owner thread.
#pragma once

#include "WinHttpApi.h"

namespace winhttp {

class WinHttpHandle {
 public:
  WinHttpHandle();
  ~WinHttpHandle();
  WinHttpHandle(const WinHttpHandle&) = delete;
  WinHttpHandle& operator=(const WinHttpHandle&) = delete;

  // Takes ownership of 'handle', closing the one held before.
  void Attach(HINTERNET handle);
  // True when nothing was open or the close succeeded.
  bool Close();
  HINTERNET Get() const { return m_handle; }

 private:
  HINTERNET m_handle = nullptr;
};

}  // namespace winhttp
