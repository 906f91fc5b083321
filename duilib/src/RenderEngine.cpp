/*
 * Draws the toolkit's fills, gradients, borders, lines, images and text onto the cairo context
 * taken from a Graphics object, with colors given as ARGB words. The constructor saves the context
 * state. The destructor pops any clip still pushed and then restores that state, so the caller
 * gets the context back as it was. Rounded shapes share one path builder. Images come from the
 * paint manager's cache and are drawn as one piece or nine, and text goes through TextLayout. Each
 * drawing and clip call returns without effect when the context is null.
 */
#include "RenderEngine.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "Attributes.h"
#include "PaintManagerUI.h"
#include "TextLayout.h"
#include "UILog.h"

namespace DuiLib {

namespace {

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

// Draws 'source' (a part of 'surface') stretched over 'dest'.
void DrawPiece(cairo_t* context, cairo_surface_t* surface, const RECT& source, const RECT& dest,
               double alpha) {
  // Empty or inverted rectangles draw nothing. This also skips the zero-size pieces of a
  // nine-piece image whose corner is zero on some side.
  if (Width(source) <= 0 || Height(source) <= 0 || Width(dest) <= 0 || Height(dest) <= 0) return;
  // The sub-surface shares the image's pixels and puts the source's top-left at its origin. After
  // the translate below, painting it at 0,0 therefore lands on dest's top-left.
  cairo_surface_t* piece = cairo_surface_create_for_rectangle(surface, source.left, source.top,
                                                              Width(source), Height(source));
  cairo_save(context);
  cairo_rectangle(context, dest.left, dest.top, Width(dest), Height(dest));
  cairo_clip(context);
  cairo_translate(context, dest.left, dest.top);
  const bool scaled = Width(dest) != Width(source) || Height(dest) != Height(source);
  if (scaled) {
    // Example: a 10x10 source on a 40x20 dest scales by 4 across and 2 down.
    cairo_scale(context, static_cast<double>(Width(dest)) / Width(source),
                static_cast<double>(Height(dest)) / Height(source));
  }
  cairo_set_source_surface(context, piece, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(context);
  // Pad repeats the edge pixels past the piece. Without it, a scaled or filtered piece would blend
  // with transparency along its borders.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  // Nearest keeps 1:1 copies pixel-exact. The smoother filter is used only when stretching.
  cairo_pattern_set_filter(pattern, scaled ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  if (alpha < 1.0) {
    cairo_paint_with_alpha(context, alpha);
  } else {
    cairo_paint(context);
  }
  // Restore undoes the clip, translate, scale and source set above.
  cairo_restore(context);
  cairo_surface_destroy(piece);
}

}  // namespace

// This save is paired with the restore in the destructor.
CRenderEngine::CRenderEngine(Gdiplus::Graphics& graphics, CPaintManagerUI* manager)
    : context_(graphics.GetCairoContext()), manager_(manager) {
  if (context_) cairo_save(context_);
}

CRenderEngine::~CRenderEngine() {
  if (!context_) return;
  while (clipDepth_ > 0) PopClip();
  cairo_restore(context_);
}

bool CRenderEngine::IsValid() const { return context_ != nullptr; }

void CRenderEngine::SetColor(DWORD argb) {
  // Example: 0x80FF0000 gives red 1.0, green and blue 0, and alpha 128/255, about 0.5.
  cairo_set_source_rgba(context_, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

// Only adds a rounded-rectangle path inside rc, shrunk by 'inset' on every side. The caller fills
// or strokes it.
void CRenderEngine::RoundRectPath(const RECT& rc, SIZE round, double inset) {
  const double left = rc.left + inset;
  const double top = rc.top + inset;
  const double width = Width(rc) - 2 * inset;
  const double height = Height(rc) - 2 * inset;
  if (width <= 0 || height <= 0) return;
  // The radius is half the smaller round size, less the inset, capped at half the inner width and
  // height. Example: rc 100x40, round 10x10 and inset 1 give a 98x38 box with radius 4.
  double radius = std::min(round.cx, round.cy) / 2.0 - inset;
  radius = std::min({radius, width / 2, height / 2});
  // A radius of zero or less falls back to a plain rectangle.
  if (radius <= 0) {
    cairo_rectangle(context_, left, top, width, height);
    return;
  }
  // Starting a new sub-path keeps the first arc from being joined by a line to any current point.
  // The arcs run clockwise from the top-right corner.
  cairo_new_sub_path(context_);
  cairo_arc(context_, left + width - radius, top + radius, radius, -M_PI / 2, 0);
  cairo_arc(context_, left + width - radius, top + height - radius, radius, 0, M_PI / 2);
  cairo_arc(context_, left + radius, top + height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(context_, left + radius, top + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(context_);
}

void CRenderEngine::FillRect(const RECT& rc, DWORD argb) {
  // A zero alpha byte is fully transparent, so nothing is drawn.
  if (!context_ || (argb >> 24) == 0 || Width(rc) <= 0 || Height(rc) <= 0) return;
  SetColor(argb);
  cairo_rectangle(context_, rc.left, rc.top, Width(rc), Height(rc));
  cairo_fill(context_);
}

void CRenderEngine::FillRoundRect(const RECT& rc, SIZE round, DWORD argb) {
  if (!context_ || (argb >> 24) == 0) return;
  SetColor(argb);
  RoundRectPath(rc, round, 0);
  cairo_fill(context_);
}

void CRenderEngine::FillGradient(const RECT& rc, SIZE round, DWORD from, DWORD middle, DWORD to,
                                 bool vertical) {
  if (!context_ || Width(rc) <= 0 || Height(rc) <= 0) return;
  // The gradient runs in device space across rc, top to bottom or left to right.
  cairo_pattern_t* gradient = vertical ? cairo_pattern_create_linear(0, rc.top, 0, rc.bottom)
                                       : cairo_pattern_create_linear(rc.left, 0, rc.right, 0);
  auto stop = [gradient](double offset, DWORD argb) {
    cairo_pattern_add_color_stop_rgba(gradient, offset, ((argb >> 16) & 0xFF) / 255.0,
                                      ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                                      ((argb >> 24) & 0xFF) / 255.0);
  };
  stop(0, from);
  // A middle of zero adds no middle stop, so a fully transparent black middle cannot be requested.
  if (middle) stop(0.5, middle);
  stop(1, to);
  cairo_set_source(context_, gradient);
  RoundRectPath(rc, round, 0);
  cairo_fill(context_);
  cairo_pattern_destroy(gradient);
}

void CRenderEngine::DrawBorder(const RECT& rc, const RECT& widths, SIZE round, DWORD argb) {
  if (!context_ || (argb >> 24) == 0) return;
  SetColor(argb);
  const bool uniform =
      widths.left == widths.top && widths.left == widths.right && widths.left == widths.bottom;
  // Rounded or equal-width borders are stroked along a path inset by half the line width, which
  // keeps the whole stroke inside rc. This branch uses only widths.left.
  if ((round.cx > 0 && round.cy > 0 && widths.left > 0) || (uniform && widths.left > 0)) {
    const double width = widths.left;
    cairo_set_line_width(context_, width);
    RoundRectPath(rc, round, width / 2);
    cairo_stroke(context_);
    return;
  }
  // Sides of different widths: one band each.
  if (widths.left > 0) cairo_rectangle(context_, rc.left, rc.top, widths.left, Height(rc));
  if (widths.right > 0)
    cairo_rectangle(context_, rc.right - widths.right, rc.top, widths.right, Height(rc));
  if (widths.top > 0) cairo_rectangle(context_, rc.left, rc.top, Width(rc), widths.top);
  if (widths.bottom > 0)
    cairo_rectangle(context_, rc.left, rc.bottom - widths.bottom, Width(rc), widths.bottom);
  // The side bands overlap at the corners, but one fill of the combined path paints each pixel
  // once, so translucent colors stay even.
  cairo_fill(context_);
}

void CRenderEngine::DrawLines(const POINT* points, int count, double width, DWORD argb) {
  if (!context_ || !points || count < 2 || (argb >> 24) == 0) return;
  SetColor(argb);
  cairo_set_line_width(context_, width);
  cairo_set_line_cap(context_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(context_, CAIRO_LINE_JOIN_ROUND);
  // The half-pixel offset puts points on pixel centers, so a one-pixel line covers whole pixels
  // instead of two half-lit rows.
  cairo_move_to(context_, points[0].x + 0.5, points[0].y + 0.5);
  for (int i = 1; i < count; ++i) cairo_line_to(context_, points[i].x + 0.5, points[i].y + 0.5);
  cairo_stroke(context_);
}

// Returns false when the descriptor is empty, fails to parse or names no loaded image. Otherwise
// it returns true, even when no part of the image falls inside 'paint'.
bool CRenderEngine::DrawImageString(const RECT& item, const RECT& paint, LPCTSTR descriptor) {
  if (!context_ || !manager_ || !descriptor || !*descriptor) return false;
  ImageDescriptor image;
  if (!ParseImageDescriptor(descriptor, &image)) {
    UILog(UILOG_WARNING, "image descriptor \"%s\" does not parse", Narrow(descriptor).c_str());
    return false;
  }
  const TImageInfo* info = manager_->GetImage(image.file.c_str());
  if (!info || !info->surface) return false;
  RECT dest = item;
  // A dest in the descriptor is an offset from item's top-left. Only its right and bottom are cut
  // back to item.
  if (image.hasDest) {
    dest = RECT{item.left + image.dest.left, item.top + image.dest.top,
                item.left + image.dest.right, item.top + image.dest.bottom};
    dest.right = std::min(dest.right, item.right);
    dest.bottom = std::min(dest.bottom, item.bottom);
  }
  RECT visible;
  if (!IntersectRect(&visible, &dest, &paint)) return true;
  RECT source{0, 0, info->nX, info->nY};
  if (image.hasSource) {
    // Each source edge is clamped into the image, so a source reaching past the image is cut to
    // its bounds.
    source = RECT{std::clamp<LONG>(image.source.left, 0, info->nX),
                  std::clamp<LONG>(image.source.top, 0, info->nY),
                  std::clamp<LONG>(image.source.right, 0, info->nX),
                  std::clamp<LONG>(image.source.bottom, 0, info->nY)};
  }
  // fade is read on a 0..255 scale, and 255 gives a plain opaque paint.
  const double alpha = image.fade / 255.0;
  const RECT& corner = image.corner;
  cairo_save(context_);
  cairo_rectangle(context_, visible.left, visible.top, Width(visible), Height(visible));
  cairo_clip(context_);
  if (corner.left <= 0 && corner.top <= 0 && corner.right <= 0 && corner.bottom <= 0) {
    DrawPiece(context_, info->surface, source, dest, alpha);
  } else {
    // Nine pieces: corners keep their size, edges and middle stretch.
    const LONG sx[4] = {source.left, source.left + corner.left, source.right - corner.right,
                        source.right};
    const LONG sy[4] = {source.top, source.top + corner.top, source.bottom - corner.bottom,
                        source.bottom};
    const LONG dx[4] = {dest.left, dest.left + corner.left, dest.right - corner.right, dest.right};
    const LONG dy[4] = {dest.top, dest.top + corner.top, dest.bottom - corner.bottom, dest.bottom};
    // Example: a 30x30 source with corners of 5 drawn on a 100x40 dest gives sx 0,5,25,30 and dx
    // offsets 0,5,95,100. The four 5x5 corners copy 1:1, the top and bottom edges stretch from 20
    // to 90 wide, and the middle stretches from 20x20 to 90x30.
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        DrawPiece(context_, info->surface, RECT{sx[column], sy[row], sx[column + 1], sy[row + 1]},
                  RECT{dx[column], dy[row], dx[column + 1], dy[row + 1]}, alpha);
      }
    }
  }
  cairo_restore(context_);
  return true;
}

void CRenderEngine::DrawText(const RECT& rc, LPCTSTR text, DWORD argb, int font, UINT style) {
  if (!context_ || !text || !*text || Width(rc) <= 0 || Height(rc) <= 0) return;
  // Without a manager the font info is null, and TextLayout falls back to its default family and
  // size.
  const TFontInfo* info = manager_ ? manager_->GetFontInfo(font) : nullptr;
  // The box width is passed so that wrapping and ellipsis fit the box.
  TextLayout layout(info, text, style, Width(rc));
  layout.Draw(context_, rc, argb);
}

// Needs no drawing context. A null text is measured as empty, and 'width' limits wrapping or
// ellipsis as in DrawText.
SIZE CRenderEngine::MeasureText(CPaintManagerUI* manager, LPCTSTR text, int font, UINT style,
                                int width) {
  const TFontInfo* info = manager ? manager->GetFontInfo(font) : nullptr;
  TextLayout layout(info, text ? text : u"", style, width);
  return layout.Size();
}

void CRenderEngine::PushClip(const RECT& rc, SIZE round) {
  if (!context_) return;
  // Each push adds one saved state and intersects the current clip, so nested clips only narrow.
  // clipDepth_ counts these saves for PopClip and the destructor.
  cairo_save(context_);
  ++clipDepth_;
  if (round.cx > 0 && round.cy > 0) {
    RoundRectPath(rc, round, 0);
  } else {
    // Negative sizes are raised to zero, giving an empty clip that hides later drawing until the
    // matching pop.
    cairo_rectangle(context_, rc.left, rc.top, std::max(0, Width(rc)), std::max(0, Height(rc)));
  }
  cairo_clip(context_);
}

void CRenderEngine::PopClip() {
  // At depth zero nothing is restored, so the constructor's save stays in place for the
  // destructor.
  if (!context_ || clipDepth_ == 0) return;
  cairo_restore(context_);
  --clipDepth_;
}

}  // namespace DuiLib
