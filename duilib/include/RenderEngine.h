// CRenderEngine: the painter controls draw with during a paint pass. It
// draws through a Gdiplus::Graphics (its cairo context) with the fonts and
// images of a paint manager, in the window's client coordinates: fills,
// gradients, borders and rounded shapes, lines, skin images and text.
// Anti-aliased; images are PNG files under the skin folder (an unreadable
// image draws nothing).
//
// A painter is cheap: make one where needed during painting. It borrows the
// graphics and the manager. Threads: the thread painting the window.
#pragma once

#include "GdiplusGraphics.h"
#include "UIDefine.h"

namespace DuiLib {

class CPaintManagerUI;

class CRenderEngine {
 public:
  // 'manager' may be null: the default font, no images.
  CRenderEngine(Gdiplus::Graphics& graphics, CPaintManagerUI* manager);
  ~CRenderEngine();
  CRenderEngine(const CRenderEngine&) = delete;
  CRenderEngine& operator=(const CRenderEngine&) = delete;

  bool IsValid() const;
  CPaintManagerUI* GetManager() const { return manager_; }

  // Colours are 0xAARRGGBB; alpha below 255 blends.
  void FillRect(const RECT& rc, DWORD argb);
  // 'round' is the corner ellipse (as in skins); (0, 0) is square.
  void FillRoundRect(const RECT& rc, SIZE round, DWORD argb);
  // Top to bottom (or left to right): 'from', then 'to'; with 'middle'
  // non-zero, from -> middle -> to.
  void FillGradient(const RECT& rc, SIZE round, DWORD from, DWORD middle, DWORD to, bool vertical);
  // Per-side widths; a rounded border takes the left width for all sides.
  void DrawBorder(const RECT& rc, const RECT& widths, SIZE round, DWORD argb);
  // A polyline of 'count' points, 'width' pixels wide with round joins.
  void DrawLines(const POINT* points, int count, double width, DWORD argb);

  // A skin image descriptor (see CControlUI::SetBkImage) over 'item',
  // drawn only where it meets 'paint'. False when nothing could be drawn.
  bool DrawImageString(const RECT& item, const RECT& paint, LPCTSTR descriptor);

  // 'font' is an index of the manager's fonts (-1: default); 'style' DT_*.
  void DrawText(const RECT& rc, LPCTSTR text, DWORD argb, int font, UINT style);
  // The size 'text' takes in 'font' (word-broken at 'width' with
  // DT_WORDBREAK, width 0: unbounded).
  static SIZE MeasureText(CPaintManagerUI* manager, LPCTSTR text, int font, UINT style, int width);

  // Clips what follows to 'rc' (rounded with a non-zero 'round') until the
  // matching PopClip.
  void PushClip(const RECT& rc, SIZE round = SIZE{0, 0});
  void PopClip();

 private:
  void RoundRectPath(const RECT& rc, SIZE round, double inset);
  void SetColor(DWORD argb);

  _cairo* context_ = nullptr;
  CPaintManagerUI* manager_ = nullptr;
  int clipDepth_ = 0;
};

}  // namespace DuiLib
