/*
 * Lays out UTF-16 text with Pango for measuring, caret placement, hit testing and drawing on
 * cairo. Each thread gets one Pango context, created on first use. Each TextLayout builds its font
 * description from a TFontInfo, falling back to a default family list and size. The constructor
 * converts the text to UTF-8 and keeps the table of UTF-16 index to byte offset, which CaretX and
 * IndexFromX use to translate between the caller's indexes and Pango's byte indexes. DT_ style
 * flags choose wrapping, ellipsis and alignment.
 */
#include "TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "PaintManagerUI.h"
#include "TextConvert.h"

namespace DuiLib {

namespace {

// Pango tries the comma-separated families in order, falling back to the next when one is missing.
constexpr const char* kDefaultFamily = "Noto Sans CJK SC,Noto Sans,DejaVu Sans,sans-serif";
constexpr int kDefaultSize = 13;

// The calling thread's Pango context: 96 dpi, grey anti-aliasing, unhinted
// metrics so that sizes measured here match what is drawn.
class ThreadTextContext {
 public:
  ThreadTextContext() {
    context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(context_, 96.0);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
  }
  // The thread's font map (and the fonts it holds) goes with the thread.
  ~ThreadTextContext() {
    g_object_unref(context_);
    pango_cairo_font_map_set_default(nullptr);
  }
  PangoContext* Get() const { return context_; }

 private:
  PangoContext* context_ = nullptr;
};

PangoContext* TextContext() {
  // thread_local gives each thread its own context, destroyed when that thread ends.
  thread_local ThreadTextContext context;
  return context.Get();
}

PangoFontDescription* Describe(const TFontInfo* font) {
  PangoFontDescription* description = pango_font_description_new();
  // A named font is tried first, with the default list appended as fallbacks.
  const std::string family = (font && !font->sFontName.IsEmpty())
                                 ? Utf16ToUtf8(font->sFontName.Str()) + "," + kDefaultFamily
                                 : std::string(kDefaultFamily);
  pango_font_description_set_family(description, family.c_str());
  // Sizes above 512 are clamped, and zero or negative sizes take the default. The absolute size is
  // in device pixels times PANGO_SCALE.
  const int size = (font && font->iSize > 0) ? std::min(font->iSize, 512) : kDefaultSize;
  pango_font_description_set_absolute_size(description, static_cast<double>(size) * PANGO_SCALE);
  if (font && font->bBold) pango_font_description_set_weight(description, PANGO_WEIGHT_BOLD);
  if (font && font->bItalic) pango_font_description_set_style(description, PANGO_STYLE_ITALIC);
  return description;
}

}  // namespace

const char* TextLayout::DefaultFamily() { return kDefaultFamily; }
int TextLayout::DefaultSize() { return kDefaultSize; }

TextLayout::TextLayout(const TFontInfo* font, std::u16string_view text, UINT style, int width)
    : style_(style) {
  layout_ = pango_layout_new(TextContext());
  PangoFontDescription* description = Describe(font);
  pango_layout_set_font_description(layout_, description);
  pango_font_description_free(description);
  if (font && font->bUnderline) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout_, attributes);
    pango_attr_list_unref(attributes);
  }
  const std::string utf8 = Utf16ToUtf8WithOffsets(text, &byteOffsets_);
  const bool singleLine = (style & DT_SINGLELINE) != 0;
  pango_layout_set_single_paragraph_mode(layout_, singleLine);
  // Wrapping takes precedence over ellipsis. Both need a positive width, and wrapping also needs
  // multi-line text.
  if (width > 0 && (style & DT_WORDBREAK) && !singleLine) {
    pango_layout_set_width(layout_, width * PANGO_SCALE);
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  } else if (width > 0 && (style & DT_END_ELLIPSIS)) {
    pango_layout_set_width(layout_, width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
  }
  // Alignment is set only for multi-line text with a positive width. Draw positions single-line
  // text itself.
  if (width > 0 && !singleLine) {
    pango_layout_set_alignment(layout_, (style & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                        : (style & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT);
  }
  pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
}

TextLayout::~TextLayout() { g_object_unref(layout_); }

SIZE TextLayout::Size() const {
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout_, nullptr, &logical);
  return SIZE{logical.width, logical.height};
}

int TextLayout::CaretX(int index) const {
  // The index is clamped into 0..text length, where the last table entry is the end offset.
  index = std::clamp(index, 0, static_cast<int>(byteOffsets_.size()) - 1);
  PangoRectangle strong{};
  pango_layout_get_cursor_pos(layout_, byteOffsets_[index], &strong, nullptr);
  return PANGO_PIXELS(strong.x);
}

int TextLayout::IndexFromX(int x) const {
  int byteIndex = 0;
  int trailing = 0;
  pango_layout_xy_to_index(layout_, x * PANGO_SCALE, 0, &byteIndex, &trailing);
  const auto found = std::lower_bound(byteOffsets_.begin(), byteOffsets_.end(), byteIndex);
  int index = static_cast<int>(found - byteOffsets_.begin());
  const int last = static_cast<int>(byteOffsets_.size()) - 1;
  // 'trailing' counts characters past the one hit: step over whole pairs.
  for (int step = 0; step < trailing && index < last; ++step) {
    // Example: with offsets 0,1,5,5 for "a" and a pair, index 1 with trailing 1 steps to 2, then
    // skips the shared offset to 3, the end.
    ++index;
    while (index < last && byteOffsets_[index] == byteOffsets_[index + 1]) ++index;
  }
  return std::clamp(index, 0, last);
}

void TextLayout::Draw(_cairo* context, const RECT& box, DWORD argb) const {
  if (!context || box.right <= box.left || box.bottom <= box.top) return;
  const SIZE size = Size();
  const int boxWidth = box.right - box.left;
  const int boxHeight = box.bottom - box.top;
  int x = box.left;
  // A wrapped layout aligns its lines itself within the box width.
  if (pango_layout_get_width(layout_) < 0 || (style_ & DT_SINGLELINE)) {
    // Example: a 40-pixel line centered in a 100-pixel box starts 30 pixels in.
    if (style_ & DT_CENTER) x += (boxWidth - size.cx) / 2;
    if (style_ & DT_RIGHT) x += boxWidth - size.cx;
  }
  int y = box.top;
  // Vertical placement is always computed here. A layout taller than the box gets a negative
  // offset and is clipped by the box.
  if (style_ & DT_VCENTER) y += (boxHeight - size.cy) / 2;
  if (style_ & DT_BOTTOM) y += boxHeight - size.cy;
  cairo_save(context);
  cairo_rectangle(context, box.left, box.top, boxWidth, boxHeight);
  // The clip keeps any overflowing text inside the box.
  cairo_clip(context);
  cairo_set_source_rgba(context, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
  cairo_move_to(context, x, y);
  pango_cairo_show_layout(context, layout_);
  cairo_restore(context);
}

}  // namespace DuiLib
