// Critical sections, events and waiting on handles.
//
// Events may be named; a named event lives in the runtime directory and is
// shared by every process of the user that opens the same name (see
// docs/cross-process-contract.md). CloseHandle closes events, file mappings,
// processes and snapshots alike. Any thread may call any function here.
#pragma once

#include "WinTypes.h"

// Recursive lock, as on Windows. The storage is opaque to callers.
struct CRITICAL_SECTION {
  alignas(16) unsigned char storage[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu

#define EVENT_ALL_ACCESS 0x1F0003u
#define EVENT_MODIFY_STATE 0x0002u
#define SYNCHRONIZE 0x00100000u

// Creates an event, or opens the existing one of that name (last error is
// then ERROR_ALREADY_EXISTS and the manual/initial arguments are ignored).
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCSTR name);
// Opens an existing named event; null with ERROR_FILE_NOT_FOUND when none.
HANDLE OpenEventW(DWORD access, BOOL inheritHandle, LPCWSTR name);
HANDLE OpenEventA(DWORD access, BOOL inheritHandle, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits on an event or a process handle. Returns WAIT_OBJECT_0, WAIT_TIMEOUT
// or WAIT_FAILED (invalid handle).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

BOOL CloseHandle(HANDLE handle);
