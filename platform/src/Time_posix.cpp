/*
 * Provides Windows time calls on POSIX clocks. Tick counts are CLOCK_MONOTONIC milliseconds, and
 * the 32-bit ones truncate, so they wrap after about 49.7 days. Local time comes from the realtime
 * clock through localtime_r.
 */
#include "Time.h"

#include <time.h>

#include <cerrno>

namespace {

ULONGLONG MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<ULONGLONG>(now.tv_sec) * 1000u +
         static_cast<ULONGLONG>(now.tv_nsec) / 1000000u;
}

}  // namespace

DWORD GetTickCount() { return static_cast<DWORD>(MonotonicMilliseconds()); }

ULONGLONG GetTickCount64() { return MonotonicMilliseconds(); }

DWORD timeGetTime() { return static_cast<DWORD>(MonotonicMilliseconds()); }

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  time->wSecond = static_cast<WORD>(local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

void Sleep(DWORD milliseconds) {
  // Example: 2500 ms becomes {2 s, 500000000 ns}.
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep stores the time still left in 'wait', so a retry after a signal sleeps only the
  // rest.
  while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
  }
}
