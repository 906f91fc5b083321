// GDI+ images: Image and the in-memory Bitmap, 32 bits a pixel.
//
// A Bitmap keeps its pixels in PixelFormat32bppARGB: blue, green, red,
// alpha in memory, straight (not premultiplied) alpha, rows of width * 4
// bytes. LockBits gives them out in that format (directly) or in
// PixelFormat32bppPARGB / PixelFormat32bppRGB (converted, written back by
// UnlockBits when locked for writing). One lock at a time.
//
// Threads: one thread at a time per bitmap. The bitmap owns its pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "GdiplusTypes.h"

struct _cairo_surface;

namespace Gdiplus {

class Graphics;

class Image {
 public:
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  UINT GetWidth();
  UINT GetHeight();
  PixelFormat GetPixelFormat();
  // Ok, or why construction or the last call failed.
  Status GetLastStatus() const;

 protected:
  Image() = default;
  friend class Graphics;

  // Premultiplied copy for drawing, made on demand and dropped when the
  // pixels change. Null for an empty image.
  _cairo_surface* DrawingSurface();
  void PixelsChanged();
  Status SetStatus(Status status) const;
  virtual bool IsLocked() const { return false; }

  INT width_ = 0;
  INT height_ = 0;
  std::vector<std::uint32_t> pixels_;  // 0xAARRGGBB, straight alpha
  mutable Status lastStatus_ = Ok;

 private:
  _cairo_surface* surface_ = nullptr;
};

class Bitmap : public Image {
 public:
  // Transparent black. Sizes of 0 or below, other formats than the three
  // above, or memory that cannot be had leave an empty bitmap whose
  // GetLastStatus says why.
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // A copy of 'scan0' (rows 'stride' bytes apart) in the given format.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
  // A PNG file (UTF-16 path).
  explicit Bitmap(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);
  ~Bitmap() override;

  static Bitmap* FromFile(const WCHAR* fileName, BOOL useEmbeddedColorManagement = FALSE);

  // 'rect' null: the whole bitmap; it must lie inside the bitmap.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedBitmapData);
  Status UnlockBits(BitmapData* lockedBitmapData);
  Status GetPixel(INT x, INT y, Color* color);
  Status SetPixel(INT x, INT y, const Color& color);

 private:
  struct Lock {
    Rect rect;
    UINT flags = 0;
    PixelFormat format = 0;
    std::vector<std::uint32_t> converted;  // other formats than ARGB
    void* userBuffer = nullptr;
    INT userStride = 0;
  };
  bool Allocate(INT width, INT height);
  bool IsLocked() const override { return lock_ != nullptr; }
  std::unique_ptr<Lock> lock_;
};

}  // namespace Gdiplus
