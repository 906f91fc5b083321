/*
 * Text label control that stores text, style flags, colors, a font index and text padding. Setters
 * for these invalidate the control so it repaints, and changes that can alter an auto-calculated
 * width call NeedParentUpdate instead. EstimateSize measures the text to size the label, and
 * PaintText draws DisplayText inside the padded item rectangle using CurrentTextColor.
 * ListLabelElementUI overrides both to add selection state. SetAttribute maps markup attribute
 * names onto these setters and passes unknown names to CControlUI.
 */
#include "LabelUI.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Attributes.h"
#include "PaintManagerUI.h"
#include "RenderEngine.h"

namespace DuiLib {

namespace {

// This is a plain substring match, so "vcenter" also contains "center"; SetAttribute has to guard
// against that.
bool Contains(std::u16string_view text, std::u16string_view word) {
  return text.find(word) != std::u16string_view::npos;
}

}  // namespace

CLabelUI::CLabelUI() = default;

LPCTSTR CLabelUI::GetClass() const { return u"LabelUI"; }

LPVOID CLabelUI::GetInterface(LPCTSTR name) {
  if (name && std::u16string_view(name) == DUI_CTR_LABEL) return static_cast<CLabelUI*>(this);
  return CControlUI::GetInterface(name);
}

void CLabelUI::SetText(LPCTSTR text) {
  // A null text counts as empty, and an unchanged text returns early without repaint or relayout.
  if (m_sText == (text ? text : u"")) return;
  CControlUI::SetText(text);
  // With auto width the label's size depends on its text, so the parent must lay out again.
  if (m_bAutoCalcWidth) NeedParentUpdate();
}

void CLabelUI::SetTextStyle(UINT style) {
  m_uTextStyle = style;
  Invalidate();
}
UINT CLabelUI::GetTextStyle() const { return m_uTextStyle; }
void CLabelUI::SetTextColor(DWORD color) {
  m_dwTextColor = color;
  Invalidate();
}
DWORD CLabelUI::GetTextColor() const { return m_dwTextColor; }
void CLabelUI::SetDisabledTextColor(DWORD color) {
  m_dwDisabledTextColor = color;
  Invalidate();
}
DWORD CLabelUI::GetDisabledTextColor() const { return m_dwDisabledTextColor; }
void CLabelUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}
int CLabelUI::GetFont() const { return m_iFont; }
RECT CLabelUI::GetTextPadding() const { return m_rcTextPadding; }
void CLabelUI::SetTextPadding(RECT padding) {
  m_rcTextPadding = RECT{ClampCoordinate(padding.left), ClampCoordinate(padding.top),
                         ClampCoordinate(padding.right), ClampCoordinate(padding.bottom)};
  Invalidate();
}
bool CLabelUI::IsAutoCalcWidth() const { return m_bAutoCalcWidth; }
void CLabelUI::SetAutoCalcWidth(bool autoCalc) {
  m_bAutoCalcWidth = autoCalc;
  NeedParentUpdate();
}

bool CLabelUI::IsWindowTitle() const { return m_bWindowTitle; }
void CLabelUI::SetWindowTitle(bool windowTitle) { m_bWindowTitle = windowTitle; }

void CLabelUI::DoInit() {
  // Only labels flagged as the window title, and attached to a manager with a paint window, copy
  // that window's caption.
  if (!m_bWindowTitle || !m_pManager || !m_pManager->GetPaintWindow()) return;
  const int length = GetWindowTextLengthW(m_pManager->GetPaintWindow());
  // The buffer gets one extra slot for the terminator, and a negative length is treated as 0.
  std::u16string title(static_cast<size_t>(std::max(0, length)) + 1, u'\0');
  const int copied = GetWindowTextW(m_pManager->GetPaintWindow(), title.data(), length + 1);
  // Trimming to the count actually copied drops the terminator and any slack if the title got
  // shorter in between.
  title.resize(static_cast<size_t>(std::max(0, copied)));
  SetText(title.c_str());
}

SIZE CLabelUI::EstimateSize(SIZE available) {
  SIZE size = m_cxyFixed;
  const int verticalPadding = m_rcTextPadding.top + m_rcTextPadding.bottom;
  const int horizontalPadding = m_rcTextPadding.left + m_rcTextPadding.right;
  // Text is measured only when no fixed width is set, on a single line whatever the style.
  if (m_bAutoCalcWidth && size.cx == 0) {
    const SIZE text = CRenderEngine::MeasureText(m_pManager, DisplayText(), m_iFont,
                                                 m_uTextStyle | DT_SINGLELINE, 0);
    size.cx = text.cx + horizontalPadding;
    // A positive available width caps the result. For example, text 180 wide plus padding 10 is
    // 190, which is cut to 150 when only 150 is available.
    if (available.cx > 0 && size.cx > available.cx) size.cx = available.cx;
  }
  if (size.cy == 0) {
    // The height is the font's line height measured on empty text, plus 4, plus vertical padding.
    // For example, a 16-pixel line with padding 2 and 2 gives 24.
    size.cy = CRenderEngine::MeasureText(m_pManager, u"", m_iFont, DT_SINGLELINE, 0).cy + 4 +
              verticalPadding;
  }
  return size;
}

CStdString CLabelUI::DisplayText() const { return m_sText; }

DWORD CLabelUI::CurrentTextColor() const {
  if (!IsEnabled()) {
    // A color of 0 means unset, so the manager's default is used, or a built-in color when there
    // is no manager.
    if (m_dwDisabledTextColor) return m_dwDisabledTextColor;
    return m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA0A6AE;
  }
  if (m_dwTextColor) return m_dwTextColor;
  return m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF1F2328;
}

void CLabelUI::PaintText(CRenderEngine& painter) {
  const CStdString text = DisplayText();
  if (text.IsEmpty()) return;
  const RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  painter.DrawText(rc, text, CurrentTextColor(), m_iFont, m_uTextStyle);
}

void CLabelUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::u16string_view key(name ? name : u"");
  const std::u16string_view text(value ? value : u"");
  DWORD color = 0;
  RECT rect{};
  int number = 0;
  // align and valign share one parser. Each keyword clears the conflicting bits on its axis and
  // later checks win, so "left right" ends up right-aligned.
  if (key == u"align" || key == u"valign") {
    UINT style = m_uTextStyle;
    if (Contains(text, u"left")) style = (style & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
    // Text containing "vcenter" never sets horizontal centering.
    if (Contains(text, u"center") && !Contains(text, u"vcenter")) {
      style = (style & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER;
    }
    if (Contains(text, u"right")) style = (style & ~(DT_LEFT | DT_CENTER)) | DT_RIGHT;
    if (Contains(text, u"top")) style = (style & ~(DT_BOTTOM | DT_VCENTER)) | DT_TOP;
    if (Contains(text, u"vcenter")) style = (style & ~(DT_TOP | DT_BOTTOM)) | DT_VCENTER;
    if (Contains(text, u"bottom")) style = (style & ~(DT_TOP | DT_VCENTER)) | DT_BOTTOM;
    SetTextStyle(style);
  } else if (key == u"endellipsis") {
    SetTextStyle(ParseBool(value) ? (m_uTextStyle | DT_END_ELLIPSIS)
                                  : (m_uTextStyle & ~DT_END_ELLIPSIS));
  } else if (key == u"multiline" || key == u"wordbreak") {
    // Word break and single line are kept mutually exclusive: turning one on clears the other.
    SetTextStyle(ParseBool(value) ? ((m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK)
                                  : ((m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE));
  } else if (key == u"font") {
    if (ReadInt(name, value, &number)) SetFont(number);
  } else if (key == u"textcolor") {
    if (ReadColor(name, value, &color)) SetTextColor(color);
  } else if (key == u"disabledtextcolor") {
    if (ReadColor(name, value, &color)) SetDisabledTextColor(color);
  } else if (key == u"textpadding") {
    if (ReadRect(name, value, &rect)) SetTextPadding(rect);
  } else if (key == u"autocalcwidth") {
    SetAutoCalcWidth(ParseBool(value));
  } else if (key == u"windowtitle") {
    SetWindowTitle(ParseBool(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
