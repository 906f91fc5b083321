/*
 * Queries and ends processes by id through Win32 and Tool Help calls. IsProcessAlive3 tries a
 * cheap handle and a zero-time wait first, then falls back to IsProcessAlive's full process
 * snapshot. GetProcessHandleFromPID retries a failed open after EnableCurrentProcessPriv, and the
 * kill functions open with full access before terminating. Each function closes every handle it
 * opens before returning, except the handle GetProcessHandleFromPID returns to its caller.
 */
#include "ProcessUtil.h"

#include <string>

#include "Tracer.h"

namespace {

constexpr DWORD kErrorProcessInTransition = 999;
constexpr DWORD kTokenAdjustPrivileges = 0x0020;
constexpr DWORD kTokenAllAccess = 0xF01FF;

}  // namespace

bool CProcessUtil::IsProcessAlive3(DWORD processId) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  if (process != nullptr) {
    // A zero-time wait answers "still running?" as well as a short one would,
    // without holding every send to the plugin for the length of the wait.
    const DWORD result = WaitForSingleObject(process, 0);
    CloseHandle(process);
    // WAIT_TIMEOUT means the process object is not signaled, so the process is still running; a
    // signaled or failed wait is checked against the snapshot rather than taken as death.
    if (result == WAIT_TIMEOUT) return true;
    TLOG(kTraceWarning, "[!P-PU-GPHFP!] pid = %u,ret = %d", processId, static_cast<int>(result));
    return IsProcessAlive(processId);
  }
  const DWORD code = GetLastError();
  TLOG(kTraceDebug, "[!P-PU-GPHFP!] all,pid = %u,code = %u", processId, code);
  // An open that fails with kErrorProcessInTransition counts as alive without a snapshot; any
  // other error, access denied included, is settled by IsProcessAlive.
  if (code == kErrorProcessInTransition) return true;
  TLOG(kTraceWarning, "[!P-PU-GPHFP!] pid = %u,code = %u", processId, code);
  return IsProcessAlive(processId);
}

DWORD CProcessUtil::GetParentProcessId(DWORD processId) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == nullptr || snapshot == INVALID_HANDLE_VALUE) {
    TLOG(kTraceError, "[!PPU-EPD!] CreateToolhelp32Snapshot Failed,code = %u\n", GetLastError());
    return 0;
  }
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  // Stays 0 when the id is not in the snapshot, which is the same value returned when the snapshot
  // fails.
  DWORD parent = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == processId) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

bool CProcessUtil::IsProcessAlive(DWORD processId) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == nullptr || snapshot == INVALID_HANDLE_VALUE) {
    TLOG(kTraceError, "[!PPU-IPA!] CreateToolhelp32Snapshot Failed,code = %u\n", GetLastError());
    // A failed snapshot answers true, so callers treat an unknown state as alive.
    return true;
  }
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  bool found = false;
  // The loop stops at the first matching id, and found then holds the answer.
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    found = entry.th32ProcessID == processId;
  }
  CloseHandle(snapshot);
  if (!found) TLOG(kTraceWarning, "[!PPU-IPA!] Dead,%u\n", processId);
  return found;
}

HANDLE CProcessUtil::GetProcessHandleFromPID(DWORD processId, DWORD access) {
  HANDLE process = OpenProcess(access, FALSE, processId);
  // A null handle means failure; the caller owns any returned handle and must close it.
  if (process != nullptr) return process;
  EnableCurrentProcessPriv(kTokenAdjustPrivileges, true);
  process = OpenProcess(access, FALSE, processId);
  if (process == nullptr) {
    LOG_WARN("[!P-PU-GPHFP!] pid = %u,code = %u", processId, GetLastError());
  }
  return process;
}

bool CProcessUtil::GetProcessFullNameFromPID(DWORD processId, WCHAR* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return false;
  HANDLE process = GetProcessHandleFromPID(processId, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
  DWORD length = 0;
  if (process != nullptr) {
    length = GetModuleFileNameExW(process, nullptr, buffer, size);
    CloseHandle(process);
  }
  // A path that fills the buffer may have been cut: never act on a cut path.
  if (length == 0 || length + 1 >= size) {
    // Reached for a failed open, a failed query, or a path that reaches the buffer's end. With
    // size 260, a length of 259 gives 259 + 1 >= 260 and fails, so at most 258 characters succeed.
    LOG_WARN("[!P-PU-KPBP!] pid = %u,code = %u", processId, GetLastError());
    return false;
  }
  return true;
}

bool CProcessUtil::EnableCurrentProcessPriv(DWORD, bool) { return false; }

bool CProcessUtil::KillProcessByPID(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
  if (process == nullptr) {
    LOG_WARN("[!P-PU-KPBP!] default,pid = %u,code = %u", processId, GetLastError());
    // A second open is tried only when EnableCurrentProcessPriv reports success.
    if (!EnableCurrentProcessPriv(kTokenAllAccess, true)) return false;
    process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
  }
  if (process == nullptr) {
    LOG_WARN("[!P-PU-KPBP!] pid = %u,code = %u", processId, GetLastError());
    return false;
  }
  // TerminateProcess's result is not checked, so true means only that a handle was opened.
  TerminateProcess(process, 0);
  CloseHandle(process);
  return true;
}

bool CProcessUtil::KillProcessIfRunning(DWORD processId, const WCHAR* executablePath) {
  if (processId == 0 || executablePath == nullptr) return false;
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
  if (process == nullptr) return false;
  // The check and the kill use one handle, which stays bound to the process
  // it opened even if the id is reused meanwhile.
  constexpr DWORD kPathCapacity = 4096;
  WCHAR current[kPathCapacity] = {};
  const DWORD length = GetModuleFileNameExW(process, nullptr, current, kPathCapacity);
  // A path that fills the buffer may have been cut and then match a stranger.
  const bool same =
      length > 0 && length + 1 < kPathCapacity && std::u16string(current) == executablePath;
  // The whole path must match executablePath character for character, case included.
  if (same) {
    TerminateProcess(process, 0);
  } else {
    LOG_WARN("[!P-PU-KPBP!] not the protected executable,pid = %u", processId);
  }
  CloseHandle(process);
  // True only when the path matched and TerminateProcess was called; its result is not checked.
  return same;
}
