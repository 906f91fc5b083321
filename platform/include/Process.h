// Processes, threads, snapshots and GUIDs.
//
// Processes are started from an argument vector (no shell, no command line
// to re-split): CreateProcessFromArgvW replaces CreateProcessW. A process
// handle stays bound to the process it opened even when its id is reused.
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
DWORD GetCurrentThreadId();

// Starts 'application' (a path; "NAME.exe" is mapped as in Module.h) with
// argv[0] = application and then 'arguments', in 'currentDirectory' when not
// null. The log line of a caller may still show them as a command line.
BOOL CreateProcessFromArgvW(LPCWSTR application, const std::vector<std::u16string>& arguments,
                            LPCWSTR currentDirectory, PROCESS_INFORMATION* information);

// Null with ERROR_INVALID_PARAMETER when no such process runs.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
DWORD GetProcessId(HANDLE process);
// Full path of the process's executable (module must be null).
DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size);

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);

// Returns 0 (S_OK).
LONG CoCreateGuid(GUID* guid);
