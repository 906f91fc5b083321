// Clocks. GetTickCount/timeGetTime count milliseconds from an arbitrary
// start (a monotonic clock); GetLocalTime is the wall clock in local time.
#pragma once

#include "WinTypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
void GetLocalTime(SYSTEMTIME* time);
void Sleep(DWORD milliseconds);
