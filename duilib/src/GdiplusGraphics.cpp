/*
 * Implements a Graphics drawing object on cairo that can target one of three things. From an HDC
 * it draws straight into that device buffer's pixels, clipped to the buffer's clip rectangle and
 * shifted by its origin. From an Image it draws on a premultiplied copy, which Flush converts back
 * into the image's straight-alpha pixel array. From a bare cairo context it borrows that context
 * without owning it. Every operation records its result through SetStatus for GetLastStatus, and a
 * failed constructor leaves context_ null so later calls fail. The destructor flushes before
 * destroying owned objects, so edits reach the image when the Graphics is deleted.
 */
#include "GdiplusGraphics.h"

#include <cairo.h>

#include <cstring>
#include <new>

namespace Gdiplus {

Graphics::Graphics(HDC dc) {
  DCBUFFER buffer{};
  if (!dc || !GetDCBuffer(dc, &buffer) || !buffer.bits || buffer.width <= 0 || buffer.height <= 0) {
    SetStatus(InvalidParameter);
    return;
  }
  // The surface wraps the buffer's bits without copying them, so drawing lands directly in the
  // device buffer.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      buffer.bits, CAIRO_FORMAT_ARGB32, buffer.width, buffer.height, buffer.stride);
  context_ = cairo_create(surface);
  // The context holds its own reference to the surface, so dropping ours here keeps the surface
  // alive until context_ is destroyed.
  cairo_surface_destroy(surface);
  if (cairo_status(context_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(context_);
    context_ = nullptr;
    SetStatus(GenericError);
    return;
  }
  ownsContext_ = true;
  // The clip is set before the translation, so the clip rectangle is in buffer pixels while later
  // drawing is offset by the origin.
  cairo_rectangle(context_, buffer.clip.left, buffer.clip.top, buffer.clip.right - buffer.clip.left,
                  buffer.clip.bottom - buffer.clip.top);
  cairo_clip(context_);
  cairo_translate(context_, buffer.origin.x, buffer.origin.y);
}

Graphics::Graphics(Image* image) {
  if (!image || image->width_ <= 0 || image->height_ <= 0) {
    SetStatus(InvalidParameter);
    return;
  }
  if (image->IsLocked()) {
    SetStatus(WrongState);
    return;
  }
  cairo_surface_t* source = image->DrawingSurface();
  if (!source) {
    SetStatus(OutOfMemory);
    return;
  }
  // Drawn on a copy, written back by Flush: the image keeps straight alpha.
  targetSurface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image->width_, image->height_);
  context_ = cairo_create(targetSurface_);
  if (cairo_status(context_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(context_);
    cairo_surface_destroy(targetSurface_);
    context_ = nullptr;
    targetSurface_ = nullptr;
    SetStatus(OutOfMemory);
    return;
  }
  // The SOURCE operator replaces the copy's pixels with the image's, and OVER is restored so later
  // drawing blends normally.
  cairo_set_source_surface(context_, source, 0, 0);
  cairo_set_operator(context_, CAIRO_OPERATOR_SOURCE);
  cairo_paint(context_);
  cairo_set_operator(context_, CAIRO_OPERATOR_OVER);
  ownsContext_ = true;
  target_ = image;
}

// ownsContext_ stays false, so the destructor leaves a borrowed context alive.
Graphics::Graphics(_cairo* context) : context_(context) {
  if (!context) SetStatus(InvalidParameter);
}

Graphics::~Graphics() {
  Flush();
  if (ownsContext_ && context_) cairo_destroy(context_);
  if (targetSurface_) cairo_surface_destroy(targetSurface_);
}

Graphics* Graphics::FromHDC(HDC dc) { return new (std::nothrow) Graphics(dc); }
Graphics* Graphics::FromImage(Image* image) { return new (std::nothrow) Graphics(image); }

Status Graphics::GetLastStatus() const { return lastStatus_; }

Status Graphics::SetStatus(Status status) const {
  lastStatus_ = status;
  return status;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image) return SetStatus(InvalidParameter);
  return DrawImage(image, x, y, image->width_, image->height_);
}

Status Graphics::DrawImage(Image* image, const Rect& rect) {
  return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  // A Graphics whose constructor failed reports that earlier status, such as OutOfMemory, rather
  // than a generic InvalidParameter.
  if (!context_) return SetStatus(lastStatus_ == Ok ? InvalidParameter : lastStatus_);
  // Drawing the target image onto its own Graphics is refused, since it would read the pixels it
  // is writing.
  if (!image || image == target_) return SetStatus(InvalidParameter);
  if (image->IsLocked()) return SetStatus(WrongState);
  if (image->width_ <= 0 || image->height_ <= 0 || width <= 0 || height <= 0) {
    return SetStatus(InvalidParameter);
  }
  cairo_surface_t* surface = image->DrawingSurface();
  if (!surface) return SetStatus(OutOfMemory);
  cairo_save(context_);
  // Clipping to the destination and then translating and scaling maps image pixel (0,0) to (x,y).
  // For example, a 50x20 image drawn 100 wide and 20 high scales by 2.0 and 1.0.
  cairo_rectangle(context_, x, y, width, height);
  cairo_clip(context_);
  cairo_translate(context_, x, y);
  if (width != image->width_ || height != image->height_) {
    cairo_scale(context_, static_cast<double>(width) / image->width_,
                static_cast<double>(height) / image->height_);
  }
  cairo_set_source_surface(context_, surface, 0, 0);
  // Nearest filtering applies only to unscaled draws, so pixels copy one-to-one without resampling
  // blur. Scaled draws keep cairo's default filter.
  if (width == image->width_ && height == image->height_) {
    cairo_pattern_set_filter(cairo_get_source(context_), CAIRO_FILTER_NEAREST);
  }
  cairo_paint(context_);
  cairo_restore(context_);
  return SetStatus(Ok);
}

Status Graphics::Clear(const Color& color) {
  if (!context_) return SetStatus(InvalidParameter);
  cairo_save(context_);
  // SOURCE overwrites alpha as well, so clearing to a transparent color erases the target. Save
  // and restore keep the caller's operator and source.
  cairo_set_operator(context_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(context_, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0,
                        color.GetA() / 255.0);
  cairo_paint(context_);
  cairo_restore(context_);
  return SetStatus(Ok);
}

void Graphics::Flush() {
  if (!target_ || !targetSurface_) return;
  // Pending cairo drawing must be flushed before the raw pixel data is read.
  cairo_surface_flush(targetSurface_);
  const unsigned char* data = cairo_image_surface_get_data(targetSurface_);
  const int stride = cairo_image_surface_get_stride(targetSurface_);
  for (INT y = 0; y < target_->height_; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    std::uint32_t* out = target_->pixels_.data() + static_cast<size_t>(y) * target_->width_;
    for (INT x = 0; x < target_->width_; ++x) {
      const std::uint32_t pixel = row[x];
      const std::uint32_t alpha = pixel >> 24;
      // cairo stores premultiplied ARGB32, so fully opaque pixels copy as is and fully transparent
      // ones become 0.
      if (alpha == 255 || alpha == 0) {
        out[x] = alpha ? pixel : 0;
        continue;
      }
      auto channel = [alpha](std::uint32_t value) {
        // Each channel is unpremultiplied with rounding and clamped. For example, alpha 128 with
        // stored red 64 gives (64*255+64)/128 = 128.
        const std::uint32_t straight = (value * 255 + alpha / 2) / alpha;
        return straight > 255 ? 255u : straight;
      };
      out[x] = (alpha << 24) | (channel((pixel >> 16) & 0xFF) << 16) |
               (channel((pixel >> 8) & 0xFF) << 8) | channel(pixel & 0xFF);
    }
  }
  target_->PixelsChanged();
}

}  // namespace Gdiplus
