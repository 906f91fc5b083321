#include "Process.h"

#include <sys/types.h>
#include <unistd.h>

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// The kernel's thread id, so it matches what other tools show for the thread.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }
