// Reading skin attribute values: numbers, rectangles, sizes, colours,
// booleans and image descriptors. Readers return false on a value that does
// not parse and leave the output alone (the attribute keeps its default);
// the Read* forms also log the attribute. Any thread.
#pragma once

#include <string>

#include "UIDefine.h"

namespace DuiLib {

// Coordinates and sizes from skins stay within this (either sign), so that
// layout arithmetic never overflows.
constexpr int kMaxCoordinate = 32767;
int ClampCoordinate(int value);

bool ParseInt(LPCTSTR text, int* out);
// "l,t,r,b" / "cx,cy" / "x,y", each clamped to kMaxCoordinate.
bool ParseRect(LPCTSTR text, RECT* out);
bool ParseSize(LPCTSTR text, SIZE* out);
// "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB".
bool ParseColor(LPCTSTR text, DWORD* out);
// DuiLib's rule: exactly "true".
bool ParseBool(LPCTSTR text);

bool ReadInt(LPCTSTR name, LPCTSTR value, int* out);
bool ReadRect(LPCTSTR name, LPCTSTR value, RECT* out);
bool ReadSize(LPCTSTR name, LPCTSTR value, SIZE* out);
bool ReadColor(LPCTSTR name, LPCTSTR value, DWORD* out);

// UTF-8 for log lines.
std::string Narrow(LPCTSTR text);
void LogUnknownAttribute(LPCTSTR owner, LPCTSTR name, LPCTSTR value);

// One image descriptor: "file.png" or "file='...' source='l,t,r,b'
// dest='l,t,r,b' corner='l,t,r,b' fade='0..255'" (other keys are ignored).
struct ImageDescriptor {
  std::u16string file;
  RECT source{};
  bool hasSource = false;
  RECT dest{};
  bool hasDest = false;
  RECT corner{};
  int fade = 255;
};
bool ParseImageDescriptor(LPCTSTR text, ImageDescriptor* out);

}  // namespace DuiLib
