/*
 * Implements part of the GDI+ Image and Bitmap classes over a plain pixel array, using cairo to
 * decode PNG files and to draw. Pixels are stored as straight (not premultiplied) ARGB in pixels_,
 * row after row with width_ pixels each, and are converted to and from the 32bpp formats only at
 * the edges. DrawingSurface builds and caches a premultiplied cairo surface, and the write paths
 * (UnlockBits after a write lock, SetPixel) call PixelsChanged to drop it so the next draw
 * rebuilds it. Only one LockBits lock may be held at a time, and the pixel accessors refuse while
 * it is. Every result is also recorded in lastStatus_ through SetStatus.
 */
#include "GdiplusBitmap.h"

#include <cairo.h>

#include <cstring>
#include <limits>
#include <new>

#include "TextConvert.h"

namespace Gdiplus {

namespace {

// Larger than any window or snapshot; keeps width * height * 4 far from
// overflow.
constexpr std::uint64_t kMaxPixels = 1ull << 28;

// Only the three 32-bit formats are accepted, all read and written as 4 bytes per pixel.
bool IsSupportedFormat(PixelFormat format) {
  return format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB ||
         format == PixelFormat32bppRGB;
}

// Rounds each channel as (v * a + 127) / 255. Example: 0x80FF0000 has alpha 128 and red (255 * 128
// + 127) / 255 = 128, giving 0x80800000. Alpha 0 collapses the whole pixel to 0.
std::uint32_t Premultiply(std::uint32_t pixel) {
  const std::uint32_t alpha = pixel >> 24;
  if (alpha == 255) return pixel;
  if (alpha == 0) return 0;
  auto channel = [alpha](std::uint32_t value) { return (value * alpha + 127) / 255; };
  return (alpha << 24) | (channel((pixel >> 16) & 0xFF) << 16) |
         (channel((pixel >> 8) & 0xFF) << 8) | channel(pixel & 0xFF);
}

// Reverses Premultiply with rounding, clamping channels larger than alpha to 255. Example:
// 0x80800000 gives red (128 * 255 + 64) / 128 = 255. Colour under alpha 0 is lost.
std::uint32_t Unpremultiply(std::uint32_t pixel) {
  const std::uint32_t alpha = pixel >> 24;
  if (alpha == 255) return pixel;
  if (alpha == 0) return 0;
  auto channel = [alpha](std::uint32_t value) {
    const std::uint32_t straight = (value * 255 + alpha / 2) / alpha;
    return straight > 255 ? 255u : straight;
  };
  return (alpha << 24) | (channel((pixel >> 16) & 0xFF) << 16) |
         (channel((pixel >> 8) & 0xFF) << 8) | channel(pixel & 0xFF);
}

// From the stored straight ARGB to 'format' and back.
std::uint32_t ToFormat(std::uint32_t pixel, PixelFormat format) {
  // The RGB format forces alpha to opaque in both directions; straight ARGB passes through
  // unchanged.
  if (format == PixelFormat32bppPARGB) return Premultiply(pixel);
  if (format == PixelFormat32bppRGB) return pixel | 0xFF000000u;
  return pixel;
}

std::uint32_t FromFormat(std::uint32_t pixel, PixelFormat format) {
  if (format == PixelFormat32bppPARGB) return Unpremultiply(pixel);
  if (format == PixelFormat32bppRGB) return pixel | 0xFF000000u;
  return pixel;
}

}  // namespace

// ---- Image ----

Image::~Image() {
  // Frees the cached cairo surface, if one was built.
  if (surface_) cairo_surface_destroy(surface_);
}

UINT Image::GetWidth() { return static_cast<UINT>(width_); }
UINT Image::GetHeight() { return static_cast<UINT>(height_); }
// Always ARGB, whatever format the bitmap was made from, because that is how the pixels are
// stored.
PixelFormat Image::GetPixelFormat() { return PixelFormat32bppARGB; }
Status Image::GetLastStatus() const { return lastStatus_; }

// Returns its argument so callers can write return SetStatus(x); it is callable from const
// methods.
Status Image::SetStatus(Status status) const {
  lastStatus_ = status;
  return status;
}

void Image::PixelsChanged() {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
}

// Built lazily and cached until the pixels change; nullptr for an empty image or a failed create,
// and a failure is not cached, so the next call tries again. Cairo needs flush before direct
// writes and mark_dirty after; rows follow cairo's stride, which may exceed width * 4.
_cairo_surface* Image::DrawingSurface() {
  if (surface_) return surface_;
  if (width_ <= 0 || height_ <= 0) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (INT y = 0; y < height_; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    const std::uint32_t* source = pixels_.data() + static_cast<size_t>(y) * width_;
    for (INT x = 0; x < width_; ++x) row[x] = Premultiply(source[x]);
  }
  cairo_surface_mark_dirty(surface);
  surface_ = surface;
  return surface_;
}

// ---- Bitmap ----

bool Bitmap::Allocate(INT width, INT height) {
  // Non-positive sizes and sizes over kMaxPixels fail with a status; the pixels start as
  // transparent black.
  if (width <= 0 || height <= 0) {
    SetStatus(InvalidParameter);
    return false;
  }
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) {
    SetStatus(OutOfMemory);
    return false;
  }
  try {
    pixels_.assign(static_cast<size_t>(width) * height, 0);
  } catch (const std::bad_alloc&) {
    SetStatus(OutOfMemory);
    return false;
  }
  // Width and height are set only on success, so a failed bitmap stays 0 by 0 and LockBits reports
  // the stored failure.
  width_ = width;
  height_ = height;
  return true;
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  // An unsupported format leaves an empty bitmap with InvalidParameter; the format itself is not
  // kept.
  if (!IsSupportedFormat(format)) {
    SetStatus(InvalidParameter);
    return;
  }
  Allocate(width, height);
}

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) {
  // The stride must hold width * 4 bytes per row; negative strides are refused. The caller's
  // buffer is copied and converted to straight ARGB, not kept.
  if (!IsSupportedFormat(format) || !scan0 || stride < 0 ||
      static_cast<std::int64_t>(stride) < static_cast<std::int64_t>(width) * 4) {
    SetStatus(InvalidParameter);
    return;
  }
  if (!Allocate(width, height)) return;
  for (INT y = 0; y < height; ++y) {
    const BYTE* row = scan0 + static_cast<size_t>(y) * stride;
    for (INT x = 0; x < width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
      pixels_[static_cast<size_t>(y) * width + x] = FromFormat(pixel, format);
    }
  }
}

// The second argument is ignored. Cairo errors map to FileNotFound, OutOfMemory or
// UnknownImageFormat.
Bitmap::Bitmap(const WCHAR* fileName, BOOL) {
  if (!fileName) {
    SetStatus(InvalidParameter);
    return;
  }
  const std::string path = Utf16ToUtf8(fileName);
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  const cairo_status_t status = cairo_surface_status(png);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    SetStatus(status == CAIRO_STATUS_FILE_NOT_FOUND ? FileNotFound
              : status == CAIRO_STATUS_NO_MEMORY    ? OutOfMemory
                                                    : UnknownImageFormat);
    return;
  }
  cairo_surface_flush(png);
  const int width = cairo_image_surface_get_width(png);
  const int height = cairo_image_surface_get_height(png);
  const int stride = cairo_image_surface_get_stride(png);
  const cairo_format_t format = cairo_image_surface_get_format(png);
  if (Allocate(width, height)) {
    const unsigned char* data = cairo_image_surface_get_data(png);
    for (int y = 0; y < height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t pixel =
            format == CAIRO_FORMAT_ARGB32 ? Unpremultiply(row[x]) : (row[x] | 0xFF000000u);
        pixels_[static_cast<size_t>(y) * width + x] = pixel;
      }
    }
  }
  cairo_surface_destroy(png);
}

Bitmap::~Bitmap() = default;

Bitmap* Bitmap::FromFile(const WCHAR* fileName, BOOL useEmbeddedColorManagement) {
  // Returns null only when allocation fails; a load failure shows through GetLastStatus of the
  // returned bitmap.
  return new (std::nothrow) Bitmap(fileName, useEmbeddedColorManagement);
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (!data || !IsSupportedFormat(format) || !(flags & (ImageLockModeRead | ImageLockModeWrite))) {
    return SetStatus(InvalidParameter);
  }
  // An empty bitmap reports its earlier failure, or InvalidParameter if there was none.
  if (width_ <= 0) return SetStatus(lastStatus_ == Ok ? InvalidParameter : lastStatus_);
  if (lock_) return SetStatus(WrongState);
  // A null rect locks the whole bitmap. The bounds test subtracts instead of adding, so X + Width
  // cannot overflow: with width_ 100, X 90 allows Width 10 but not 11.
  const Rect area = rect ? *rect : Rect(0, 0, width_, height_);
  if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 ||
      area.Width > width_ - area.X || area.Height > height_ - area.Y) {
    return SetStatus(InvalidParameter);
  }
  // With a user buffer the caller supplies Scan0 and Stride; it is filled only for read locks and
  // read back on unlock for write locks.
  const bool userBuffer = (flags & ImageLockModeUserInputBuf) != 0;
  if (userBuffer && (!data->Scan0 || data->Stride < area.Width * 4)) {
    return SetStatus(InvalidParameter);
  }
  auto lock = std::make_unique<Lock>();
  lock->rect = area;
  lock->flags = flags;
  lock->format = format;
  auto source = [&](INT x, INT y) {
    return pixels_[static_cast<size_t>(area.Y + y) * width_ + area.X + x];
  };
  if (userBuffer) {
    lock->userBuffer = data->Scan0;
    lock->userStride = data->Stride;
    if (flags & ImageLockModeRead) {
      for (INT y = 0; y < area.Height; ++y) {
        auto* row = static_cast<BYTE*>(data->Scan0) + static_cast<size_t>(y) * data->Stride;
        for (INT x = 0; x < area.Width; ++x) {
          const std::uint32_t pixel = ToFormat(source(x, y), format);
          std::memcpy(row + static_cast<size_t>(x) * 4, &pixel, 4);
        }
      }
    }
  } else if (format == PixelFormat32bppARGB) {
    // For ARGB without a user buffer the caller gets a pointer straight into pixels_ with a
    // full-row stride, so writes land in place.
    data->Scan0 = &pixels_[static_cast<size_t>(area.Y) * width_ + area.X];
    data->Stride = width_ * 4;
  } else {
    // Other formats get a converted copy owned by the lock and released at unlock.
    try {
      lock->converted.resize(static_cast<size_t>(area.Width) * area.Height);
    } catch (const std::bad_alloc&) {
      return SetStatus(OutOfMemory);
    }
    for (INT y = 0; y < area.Height; ++y) {
      for (INT x = 0; x < area.Width; ++x) {
        lock->converted[static_cast<size_t>(y) * area.Width + x] = ToFormat(source(x, y), format);
      }
    }
    data->Scan0 = lock->converted.data();
    data->Stride = area.Width * 4;
  }
  data->Width = static_cast<UINT>(area.Width);
  data->Height = static_cast<UINT>(area.Height);
  data->PixelFormat = format;
  data->Reserved = 0;
  // The lock is stored only on success, so any failed call leaves the bitmap unlocked.
  lock_ = std::move(lock);
  return SetStatus(Ok);
}

Status Bitmap::UnlockBits(BitmapData* data) {
  if (!data) return SetStatus(InvalidParameter);
  if (!lock_) return SetStatus(WrongState);
  std::unique_ptr<Lock> lock = std::move(lock_);
  // A read-only lock writes nothing back and keeps the cached surface.
  if (!(lock->flags & ImageLockModeWrite)) return SetStatus(Ok);
  const Rect& area = lock->rect;
  // A direct lock already wrote into pixels_, so only the cache is dropped.
  const bool direct = !lock->userBuffer && lock->format == PixelFormat32bppARGB;
  if (!direct) {
    for (INT y = 0; y < area.Height; ++y) {
      for (INT x = 0; x < area.Width; ++x) {
        std::uint32_t pixel;
        if (lock->userBuffer) {
          const auto* row = static_cast<const BYTE*>(lock->userBuffer) +
                            static_cast<size_t>(y) * lock->userStride;
          std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
        } else {
          pixel = lock->converted[static_cast<size_t>(y) * area.Width + x];
        }
        pixels_[static_cast<size_t>(area.Y + y) * width_ + area.X + x] =
            FromFormat(pixel, lock->format);
      }
    }
  }
  PixelsChanged();
  return SetStatus(Ok);
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) {
  if (!color || x < 0 || y < 0 || x >= width_ || y >= height_) return SetStatus(InvalidParameter);
  // Pixel access is refused while a lock is held.
  if (lock_) return SetStatus(WrongState);
  *color = Color(pixels_[static_cast<size_t>(y) * width_ + x]);
  return SetStatus(Ok);
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return SetStatus(InvalidParameter);
  if (lock_) return SetStatus(WrongState);
  // Colour values are stored as straight ARGB, and the cached surface is dropped so the change is
  // drawn.
  pixels_[static_cast<size_t>(y) * width_ + x] = color.GetValue();
  PixelsChanged();
  return SetStatus(Ok);
}

}  // namespace Gdiplus
