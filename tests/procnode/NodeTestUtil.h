// Helpers shared by the node network tests.
#pragma once

#include <string>

#include "Win32.h"

namespace nodetest {

// Watches the lines this process logs from construction (or the last Reset).
class LogCapture {
 public:
  LogCapture();
  void Reset();
  // True when a line logged since then contains 'text'.
  bool Saw(const std::string& text);
  std::string Text();

 private:
  size_t m_offset = 0;
};

// A process id no process can have (beyond the kernel's largest pid).
constexpr DWORD kDeadProcessId = 0x7FFFFFF0;

// Polls 'condition' every 10 ms for up to 'milliseconds'.
template <typename Condition>
bool WaitFor(Condition condition, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start >= milliseconds) return condition();
    Sleep(10);
  }
  return true;
}

}  // namespace nodetest
