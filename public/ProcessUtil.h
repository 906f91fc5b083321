// Process helpers: liveness, executable path, termination.
//
// Stateless; any thread may call any function.
#pragma once

#include "Win32.h"

class CProcessUtil {
 public:
  // Quick test: a 2 ms wait on the process handle; falls back to a process
  // snapshot walk when no handle can be had.
  static bool IsProcessAlive3(DWORD processId);
  // Snapshot walk; a failed snapshot counts as alive (never clean on doubt).
  static bool IsProcessAlive(DWORD processId);

  // The parent of 'processId' from a process snapshot; 0 when not found.
  static DWORD GetParentProcessId(DWORD processId);

  static HANDLE GetProcessHandleFromPID(DWORD processId, DWORD access);
  // Full path of the process's executable into 'buffer' of 'size' characters.
  static bool GetProcessFullNameFromPID(DWORD processId, WCHAR* buffer, DWORD size);
  // There are no privilege tokens on this platform: opening another process
  // of the same user needs none, so this reports that nothing was enabled.
  static bool EnableCurrentProcessPriv(DWORD tokenAccess, bool enable);
  static bool KillProcessByPID(DWORD processId);
  // Kills the process only while it still runs 'executablePath': process ids
  // are reused, and a stale id must never take down a stranger.
  static bool KillProcessIfRunning(DWORD processId, const WCHAR* executablePath);
};
