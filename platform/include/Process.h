// Processes, threads, snapshots and GUIDs.
//
// Processes are started from an argument vector (no shell, no command line
// to re-split): CreateProcessFromArgvW replaces CreateProcessW. A process
// handle stays bound to the process it opened even when its id is reused.
// Processes we start are reaped by the platform layer (one waiter thread per
// child), which keeps their exit code; nothing else in the process may reap
// children (no waitpid(-1), no SIGCHLD set to SIG_IGN). Access masks and
// inheritance flags are ignored. Any thread may call any function here; the
// caller owns every handle returned and closes it with CloseHandle.
#pragma once

#include <string>
#include <vector>

#include "WinTypes.h"

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_ALL_ACCESS 0x1FFFFFu
#define STILL_ACTIVE 259u

#define TH32CS_SNAPPROCESS 0x00000002u

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // always null here: threads are not handed out
  DWORD dwProcessId;
  DWORD dwThreadId;
};

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];  // file name only, as on Windows
};

DWORD GetCurrentProcessId();
// The kernel's thread id (what ps and /proc show).
DWORD GetCurrentThreadId();

// Starts 'application' (a path; "NAME.exe" is mapped as in Module.h) with
// argv[0] = application and then 'arguments', in 'currentDirectory' when not
// null. The log line of a caller may still show them as a command line.
// Backslashes in both paths become '/'. The child inherits the environment
// and standard input, output and error only (no other handles, as with
// bInheritHandles FALSE). hThread is null; dwThreadId is the process id (the
// main thread's id). Failures: ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
// 193 (not an executable), 267 (bad directory).
BOOL CreateProcessFromArgvW(LPCWSTR application, const std::vector<std::u16string>& arguments,
                            LPCWSTR currentDirectory, PROCESS_INFORMATION* information);

// Null with ERROR_INVALID_PARAMETER when no such process runs (never 999).
// Works for any process of the machine; what may then be done with it is
// the kernel's permission check (TerminateProcess of another user's process
// fails with ERROR_ACCESS_DENIED).
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// Kills the process (SIGKILL). A child of ours then reports 'exitCode', as
// on Windows. TRUE also when it had already ended.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// STILL_ACTIVE while running. For children we started: the exit status
// (0..255), the TerminateProcess code, or 128 + N when signal N ended it.
// For other processes the exit status is not ours to read: after their end
// the call fails with ERROR_NOT_SUPPORTED.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
DWORD GetProcessId(HANDLE process);
// Full path of the process's executable (module must be null), from
// /proc/<pid>/exe. Truncates to size - 1 characters (ERROR_INSUFFICIENT_BUFFER)
// like GetModuleFileNameW. Fails for a process that has ended.
DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size);

// Only TH32CS_SNAPPROCESS (else INVALID_HANDLE_VALUE, ERROR_NOT_SUPPORTED);
// processId is ignored. Entries carry th32ProcessID, th32ParentProcessID,
// cntThreads and szExeFile: this platform's executable file name ("NAME",
// not "NAME.exe"), or the kernel's command name when the executable cannot be
// read (another user's process). There is no "[System Process]" entry.
// entry->dwSize must be at least sizeof(PROCESSENTRY32W) (else error 24).
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);

// A random (version 4) GUID. Returns 0 (S_OK).
LONG CoCreateGuid(GUID* guid);
