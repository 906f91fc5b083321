// GDI+ Graphics: draws images onto a device context (a window's back buffer,
// through GetDCBuffer), onto a Bitmap, or onto the cairo context the toolkit
// paints with. Only what the toolkit's users need: unscaled and scaled
// DrawImage, and Clear.
//
// Threads: the thread that owns the device context or image. The Graphics
// does not own what it draws on; a Graphics over a Bitmap writes its pixels
// back when it is destroyed (or on Flush).
#pragma once

#include "GdiplusBitmap.h"
#include "GdiplusTypes.h"
#include "Paint.h"

struct _cairo;

namespace Gdiplus {

class Graphics {
 public:
  explicit Graphics(HDC dc);
  explicit Graphics(Image* image);
  // Over a cairo context of the caller (the toolkit's painting); the
  // context's state (transform, clip) is used as it stands.
  explicit Graphics(_cairo* context);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  static Graphics* FromHDC(HDC dc);
  static Graphics* FromImage(Image* image);

  // Unscaled: the image's own width and height at (x, y).
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, const Rect& rect);
  // Every pixel of the surface (inside the clip) becomes 'color'.
  Status Clear(const Color& color);
  // Writes what was drawn on a Bitmap back into it.
  void Flush();
  Status GetLastStatus() const;

  // The cairo context drawn on (null when construction failed): the
  // toolkit's painter draws through it.
  _cairo* GetCairoContext() const { return context_; }

 private:
  Status SetStatus(Status status) const;

  _cairo* context_ = nullptr;
  bool ownsContext_ = false;
  Image* target_ = nullptr;  // drawn-on bitmap, written back on Flush
  _cairo_surface* targetSurface_ = nullptr;
  mutable Status lastStatus_ = Ok;
};

}  // namespace Gdiplus
