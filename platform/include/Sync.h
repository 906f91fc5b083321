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

// Events keep their state in a futex word: named ones in the file
// R/evt/<encoded name> (see docs/cross-process-contract.md), unnamed ones in
// process memory. Differences from Windows:
// - Security attributes, access masks and inheritance are ignored: every
//   named object is private to the user through the runtime directory.
// - Events and file mappings have separate namespaces (Windows has one).
// - A named event lives while any process holds a handle to it; a file left
//   behind by holders that all died counts as gone.
// - An auto-reset event holds at most one release: SetEvent on an event
//   that is still set changes nothing, even when the waiter it woke has not
//   taken the release yet (Windows would release a second waiter). So an
//   event used as a lock never admits two holders through extra SetEvents,
//   and a thread or process that dies inside a wait leaves nothing behind
//   but, at most, one needless wake-up call.

// The caller owns every handle returned here and closes it with CloseHandle.

// Creates an event, or opens the existing one of that name (last error is
// then ERROR_ALREADY_EXISTS and the manual/initial arguments are ignored).
// Last error is 0 when a new event was made. A null or empty name makes an
// unnamed event. Named objects fail (null) while the runtime directory is
// refused.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCSTR name);
// Opens an existing named event; null with ERROR_FILE_NOT_FOUND when none.
HANDLE OpenEventW(DWORD access, BOOL inheritHandle, LPCWSTR name);
HANDLE OpenEventA(DWORD access, BOOL inheritHandle, LPCSTR name);
// On an auto-reset event, releases one waiter, or with none waiting leaves
// the event set for the next one; an event already set stays as it is. A
// manual-reset event wakes every waiter.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits on an event or a process handle. Returns WAIT_OBJECT_0, WAIT_TIMEOUT
// or WAIT_FAILED (invalid handle, or a mapping or snapshot: they cannot be
// waited on; ERROR_INVALID_HANDLE). Never WAIT_ABANDONED. A holder's death
// does not signal an event: a lock event held by a dead process is broken
// only by a waiter's time-out. Wakes by futex, without polling.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Closes events, file mappings, processes and snapshots. FALSE with
// ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE handle);
