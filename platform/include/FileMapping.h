// Named file mappings (shared memory between processes).
//
// Only page-file-backed mappings (file handle INVALID_HANDLE_VALUE) exist.
// A named mapping is the file R/map/<encoded name> of the runtime directory;
// creating one that exists opens it and sets last error ERROR_ALREADY_EXISTS
// (the size asked is then ignored; the view covers the existing size).
// Differences from Windows:
// - A real file handle is refused with ERROR_NOT_SUPPORTED.
// - Security attributes and inheritance are ignored (the runtime directory
//   keeps objects private to the user); mappings and events have separate
//   namespaces.
// - A named mapping lives while a handle or a view of it remains in any
//   process; a file left behind by holders that all died counts as gone.
// - PAGE_READONLY (and PAGE_EXECUTE_READ) give a handle that refuses write
//   views; PAGE_READWRITE, PAGE_WRITECOPY and the execute variants a
//   read-write one. SEC_* bits are ignored.
// - Names that encode to "." or "..", or to more than 240 bytes, are refused
//   with ERROR_INVALID_PARAMETER.
// - The last read-only view of 1 MiB or more that a process unmapped stays
//   mapped (holding the object's memory, not its name) and serves the next
//   read-only view of the same object, offset and size: mapping a large
//   object afresh costs a fault per page, a reader that maps a frame image
//   again and again pays that once. A later MapViewOfFile may therefore
//   return an address unmapped before.
// Any thread may call these. The caller owns the handles and views it gets. A view stays valid, and
// keeps its object alive, until UnmapViewOfFile, even after the mapping handle is closed.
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
// Creation: last error 0 (new, zero-filled, sized as asked) or 183. Size 0
// fails with ERROR_INVALID_PARAMETER. A null or empty name makes an unnamed
// mapping (anonymous shared memory, shared by the views of its handles).
// Null with ERROR_FILE_NOT_FOUND when no mapping of that name exists.
// FILE_MAP_WRITE (or FILE_MAP_ALL_ACCESS) opens read-write, else read-only.
HANDLE OpenFileMappingA(DWORD access, BOOL inheritHandle, LPCSTR name);
HANDLE OpenFileMappingW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// bytes 0 maps the whole object. A read-only view faults on write, as on Windows.
// The offset must be a multiple of the page size (Windows: 64 KiB). A view
// reaching past the object's end fails with ERROR_ACCESS_DENIED, so a short
// mapping is never touched past its end. FILE_MAP_WRITE on a read-only
// handle fails with ERROR_ACCESS_DENIED.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes);
// 'address' must be what MapViewOfFile returned (ERROR_INVALID_PARAMETER
// otherwise).
BOOL UnmapViewOfFile(LPCVOID address);
// Size in bytes of the object behind a mapping handle (0 on a bad handle).
// Not in Win32 (there VirtualQuery answers it); readers of outside tables use
// it to refuse a mapping that is smaller than its header claims.
SIZE_T GetFileMappingSize(HANDLE mapping);
// Copies 'bytes' of the object from 'offset' into 'buffer' without mapping a
// view. Not in Win32: a reader that copies a large object once (a frame
// image) saves mapping and unmapping every page. FALSE with ERROR_HANDLE_EOF
// when the object is shorter.
BOOL ReadFileMapping(HANDLE mapping, ULONGLONG offset, LPVOID buffer, SIZE_T bytes);
