// Named file mappings (shared memory between processes).
//
// Only page-file-backed mappings (file handle INVALID_HANDLE_VALUE) exist.
// A named mapping is the file R/map/<encoded name> of the runtime directory;
// creating one that exists opens it and sets last error ERROR_ALREADY_EXISTS
// (the size asked is then ignored; the view covers the existing size).
#pragma once

#include "WinTypes.h"

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u

#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
// Null with ERROR_FILE_NOT_FOUND when no mapping of that name exists.
HANDLE OpenFileMappingA(DWORD access, BOOL inheritHandle, LPCSTR name);
HANDLE OpenFileMappingW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// bytes 0 maps the whole object. A read-only view faults on write, as on Windows.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID address);
// Size in bytes of the object behind a mapping handle (0 on a bad handle).
// Not in Win32 (there VirtualQuery answers it); readers of outside tables use
// it to refuse a mapping that is smaller than its header claims.
SIZE_T GetFileMappingSize(HANDLE mapping);
