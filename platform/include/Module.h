// Loading libraries and naming modules.
//
// Library names keep their Windows form in the callers: "NAME.dll" maps to
// "libNAME.so" and "NAME.exe" to "NAME" (PlatformFileName). A name without a
// directory is searched beside the calling process's modules as the dynamic
// loader does; the system asks for its libraries by full path.
// "sqlite3.dll" falls back to the system's SQLite library when no library of
// that name stands at the given path. A missing library gives null with
// ERROR_MOD_NOT_FOUND, a file that is no loadable library ERROR_BAD_FORMAT.
// Any thread may call these. An HMODULE is the loader's handle: each
// LoadLibrary (and GetModuleHandleExW without UNCHANGED_REFCOUNT) counts a
// reference that FreeLibrary gives back.
#pragma once

#include <string>

#include "WinTypes.h"

HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

// Null module: the executable of the process. The path is the file itself,
// symbolic links resolved, so the folder beside it holds the module's files
// however the module was reached. Returns the number of characters copied
// (without the terminator); truncates and sets ERROR_INSUFFICIENT_BUFFER
// like Windows.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u
// With FLAG_FROM_ADDRESS, 'name' is an address inside the module wanted.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);

// "NAME.dll" -> "libNAME.so", "NAME.exe" -> "NAME", directory kept; any
// other name unchanged. UTF-8 in and out.
std::string PlatformFileName(const std::string& windowsName);

// Cast a FARPROC to the function type the caller knows it has.
template <typename Function>
Function ProcAs(FARPROC proc) {
  return reinterpret_cast<Function>(proc);
}
