// One piece of text laid out with Pango in a font of the toolkit: its size,
// caret positions and painting. UTF-16 in; text of any length and content is
// laid out (invalid units show as U+FFFD) and drawn clipped to its box.
// Fonts come from the calling thread's Pango font map; a layout is used on
// the thread that made it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "UIDefine.h"

struct _cairo;
struct _PangoLayout;

namespace DuiLib {

struct TFontInfo;

class TextLayout {
 public:
  // 'style': DT_* flags. 'width' is the box width for word breaking and
  // ellipsis (0 or less: none). 'font' null: the toolkit's default font.
  TextLayout(const TFontInfo* font, std::u16string_view text, UINT style, int width);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // Logical size in pixels (an empty text is one line high).
  SIZE Size() const;
  // Single-line caret positions: x of the caret before UTF-16 index 'index'
  // (clamped), and the index nearest to 'x'.
  int CaretX(int index) const;
  int IndexFromX(int x) const;
  // Draws aligned in 'box' as the style says, clipped to it.
  void Draw(_cairo* context, const RECT& box, DWORD argb) const;

  // The default font of the toolkit (family list and pixel size).
  static const char* DefaultFamily();
  static int DefaultSize();

 private:
  _PangoLayout* layout_ = nullptr;
  std::vector<int> byteOffsets_;  // UTF-16 index -> UTF-8 byte offset
  UINT style_ = 0;
};

}  // namespace DuiLib
