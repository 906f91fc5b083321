// Painting: invalid areas, WM_PAINT, device contexts over the window's back
// buffer, and saving what a window shows.
//
// Every top-level window has a back buffer of 32-bit pixels, blue, green,
// red, alpha in memory (the layout of a 32bpp ARGB bitmap; premultiplied
// where alpha is below 255, as cairo draws), one pixel per client pixel. Paint
// code draws into it between BeginPaint and EndPaint (or GetDC/ReleaseDC);
// EndPaint and ReleaseDC present what was painted (X11: only the painted
// rectangle is sent to the server). The buffer keeps its content: an exposed
// window is refreshed from it without WM_PAINT. A child window's device
// context is the same buffer, with its origin at the child's position and
// clipped to it.
//
// Differences from Windows:
// - No GDI drawing calls: paint code reaches the pixels with GetDCBuffer and
//   draws with a library of its own (the toolkit uses cairo).
// - The invalid area is kept as a bounding rectangle per window.
// - Owner thread only, except InvalidateRect and ValidateRect.
#pragma once

#include <cstdint>
#include <vector>

#include "WinTypes.h"
#include "Window.h"

struct HDC__;
using HDC = HDC__*;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;  // the invalid rectangle being painted, client coordinates
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Null rect: the whole client area. Invalidating a window also invalidates
// the parts of its children that lie in the rectangle; WM_PAINT follows when
// the owner's queue has nothing posted.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
// FALSE and an empty rectangle when nothing is invalid.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// Sends WM_PAINT at once when something is invalid (children after parents).
BOOL UpdateWindow(HWND window);
#define RDW_INVALIDATE 0x0001u
#define RDW_ERASE 0x0004u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u
#define RDW_FRAME 0x0400u
BOOL RedrawWindow(HWND window, const RECT* rect, void* region, UINT flags);

// Validates the invalid rectangle and returns a device context clipped to it.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A device context over the whole client area (no validation).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HWND WindowFromDC(HDC dc);

// What a device context reaches: 'bits' is the top-left pixel of the whole
// back buffer (width x height pixels, 'stride' bytes a row); the context's
// (0, 0) lies at 'origin' in it, and drawing is meant to stay inside 'clip'
// (buffer coordinates). Valid until EndPaint / ReleaseDC.
struct DCBUFFER {
  BYTE* bits;
  int width;
  int height;
  int stride;
  POINT origin;
  RECT clip;
};
BOOL GetDCBuffer(HDC dc, DCBUFFER* buffer);

// Saves what the top-level window shows as a PNG file (UTF-8 path), RGBA with
// straight alpha. X11: as the screen shows it, windows of other processes
// inside it included; headless: the back buffer with the window's region
// applied. FALSE with last error set on failure (ERROR_INVALID_WINDOW_HANDLE,
// ERROR_NOT_SUPPORTED for a child or message-only window, ERROR_WRITE_FAULT).
BOOL SaveWindowImage(HWND window, const char* pngPath);
// The same pixels in memory: width * height values 0xAARRGGBB (straight
// alpha), top row first.
BOOL CaptureWindowPixels(HWND window, int* width, int* height, std::vector<std::uint32_t>* pixels);
