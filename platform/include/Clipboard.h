// The clipboard (Unicode text) and the movable memory it is handed in.
//
// X11: the CLIPBOARD selection, shared with every program on the display;
// while this process owns it, the thread that set it serves other programs'
// requests inside its message loop. Reading another program's clipboard waits
// up to one second for it to answer. Headless: a clipboard inside the process.
//
// Differences from Windows: only CF_UNICODETEXT (CF_TEXT is refused); text
// larger than 4 MiB is refused; one thread at a time holds the clipboard
// open (others fail with ERROR_ACCESS_DENIED).
#pragma once

#include "WinTypes.h"
#include "Window.h"

#define CF_TEXT 1u
#define CF_UNICODETEXT 13u

using HGLOBAL = HANDLE;
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
// Null on success, as on Windows.
HGLOBAL GlobalFree(HGLOBAL memory);

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes ownership of 'memory' (UTF-16 text with its terminator) on success.
HANDLE SetClipboardData(UINT format, HANDLE memory);
// The clipboard keeps ownership of the returned memory.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
