// Code page conversion between narrow text and UTF-16.
// Supported code pages: CP_UTF8 (65001; the conversion of TextConvert.h) and
// 936 (GBK). CP_ACP is taken as 936, the system code page the log files are
// written in. As on Windows, a length of -1 means "zero-terminated, terminator
// included"; an output size of 0 asks for the needed size. Invalid input bytes
// become U+FFFD / '?'.
// Flags are ignored (MB_ERR_INVALID_CHARS does not make bad input fail), and
// for CP_UTF8 'defaultChar' is ignored instead of refused. Any thread may
// call these; the caller owns both buffers.
#pragma once

#include "WinTypes.h"

#define CP_ACP 0
#define CP_GBK 936
#define CP_UTF8 65001

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR input, int inputLength, LPWSTR output,
                        int outputLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR input, int inputLength, LPSTR output,
                        int outputLength, LPCSTR defaultChar, LPBOOL usedDefaultChar);
