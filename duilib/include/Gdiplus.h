// The GDI+ subset: Bitmap, Graphics and their status codes.
#pragma once

#include "GdiplusBitmap.h"
#include "GdiplusGraphics.h"
#include "GdiplusTypes.h"
