// Painting, checked on the pixels windows show (saved as PNG): the skins of
// the product, text in any script, images, colours where the skin puts
// them, and repainting only what was invalidated.
#include <gtest/gtest.h>

#include <string>

#include "DuiTestWindow.h"
#include "TestSupport.h"

namespace {

using namespace DuiLib;
using duitest::Picture;
using duitest::TestWindow;

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// Loads the web dialog skin at 960x640, gives it a mixed-script title and samples fixed pixels
// against the colours the skin should produce. The saved PNG is only for looking at; every
// assertion works on the Capture result.
TEST(Paint, WebWindowSkin) {
  TestWindow window(u"web/UIDialog.xml");
  HWND hwnd = window.Open(960, 640);
  ASSERT_NE(nullptr, hwnd);
  // The title is set before pumping so that the skin's title label has taken it over by the time
  // the picture is captured and the label's text is checked.
  SetWindowTextW(hwnd, u"Vistra 欢迎页 — Welcome");
  duitest::Pump();
  duitest::SavePicture(hwnd, "web-window");
  const Picture picture = duitest::Capture(hwnd);
  // The width is asserted first because every coordinate sampled below assumes the 960-pixel
  // layout; at another size the samples would land elsewhere.
  ASSERT_EQ(960, picture.width);
  // The frame, the caption band, its line and the page area.
  EXPECT_EQ(0xFFB8BFC7u, picture.At(0, 300));
  EXPECT_EQ(0xFFB8BFC7u, picture.At(959, 300));
  EXPECT_EQ(0xFFB8BFC7u, picture.At(480, 0));
  EXPECT_EQ(0xFFB8BFC7u, picture.At(480, 639));
  EXPECT_EQ(0xFFF6F7F9u, picture.At(600, 18));
  EXPECT_EQ(0xFFE3E6EAu, picture.At(480, 36));
  EXPECT_EQ(kWhite, picture.At(480, 300));
  EXPECT_EQ(kWhite, picture.At(5, 600));
  // The logo image and the title, Chinese included.
  EXPECT_GT(picture.CountNear(RECT{13, 11, 29, 27}, 0xFF2F6FEB, 24), 60);
  CControlUI* title = window.Find(u"title");
  ASSERT_NE(nullptr, title);
  EXPECT_EQ(std::u16string(u"Vistra 欢迎页 — Welcome"), title->GetText().Str())
      << "the title follows the window";
  const RECT titleArea = title->GetPos();
  // Counting pixels that differ from the caption background by more than 60 detects glyph ink
  // without depending on exact font rasterisation; 150 is only a floor.
  EXPECT_GT(picture.CountDiffering(titleArea, 0xFFF6F7F9, 60), 150) << "the title is drawn";
  // The Chinese characters are taken to start about 50 pixels into the title, after the Latin
  // prefix. The 45-pixel strip checks them apart from the rest of the text.
  const int chineseStart = titleArea.left + 50;
  EXPECT_GT(
      picture.CountDiffering(RECT{chineseStart, titleArea.top, chineseStart + 45, titleArea.bottom},
                             0xFFF6F7F9, 60),
      40)
      << "the Chinese characters are drawn";
  // The caption buttons: glyphs drawn; the close button turns red under the mouse.
  for (const char16_t* name : {u"minbtn", u"maxbtn", u"closebtn"}) {
    // Find's result is used without a null check, so each of these three names must be present in
    // the skin.
    const RECT& rc = window.Find(name)->GetPos();
    EXPECT_GT(picture.CountDiffering(rc, 0xFFF6F7F9, 40), 6) << testsupport::Utf8(name);
  }
  // The skin must contain restorebtn, because its result is dereferenced, but the button must be
  // hidden in the window's opening state.
  EXPECT_FALSE(window.Find(u"restorebtn")->IsVisible());
  const RECT close = window.Find(u"closebtn")->GetPos();
  // The move goes straight to the window procedure at 23,17 inside the close button, so the hot
  // state comes from the toolkit's own hit test. Pump lets the repaint run before the capture.
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, duitest::PointParam(close.left + 23, close.top + 17));
  duitest::Pump();
  duitest::SavePicture(hwnd, "web-window-close-hot");
  const Picture hot = duitest::Capture(hwnd);
  // Pixel 3,3 of the button is background rather than glyph, so it shows the hot fill colour.
  EXPECT_EQ(0xFFE5303Bu, hot.At(close.left + 3, close.top + 3));
  EXPECT_GT(hot.CountNear(close, kWhite, 60), 6) << "the white glyph";
}

TEST(Paint, OnlyTheInvalidatedAreaIsRepainted) {
  TestWindow window(
      u"<Window><VerticalLayout bkcolor=\"#FFFFFFFF\"><Label name=\"label\" height=\"30\" "
      u"text=\"before\"/>"
      u"<Control/></VerticalLayout></Window>");
  HWND hwnd = window.Open(300, 200);
  ASSERT_NE(nullptr, hwnd);
  // A mark drawn straight into the back buffer, away from the label.
  HDC dc = GetDC(hwnd);
  // GetDCBuffer exposes the window's back buffer. The offset y * stride is taken on the byte
  // pointer before the cast, so stride counts bytes per row. The 10x10 block at 100..109 can only
  // be overwritten by a repaint.
  DCBUFFER buffer{};
  ASSERT_TRUE(GetDCBuffer(dc, &buffer));
  for (int y = 100; y < 110; ++y) {
    for (int x = 100; x < 110; ++x) {
      reinterpret_cast<std::uint32_t*>(buffer.bits + y * buffer.stride)[x] = 0xFFFF00FF;
    }
  }
  ReleaseDC(hwnd, dc);
  // SetText only invalidates. Nothing is painted until messages are pumped, which is why the
  // update rectangle can still be read here.
  window.Find(u"label")->SetText(u"after, and longer");
  RECT invalid{};
  ASSERT_TRUE(GetUpdateRect(hwnd, &invalid, FALSE));
  const RECT& label = window.Find(u"label")->GetPos();
  // The label's position is read after the text change, and the invalid rectangle must equal it
  // exactly, not just contain it.
  EXPECT_TRUE(EqualRect(&invalid, &label)) << "a text change invalidates its control only";
  duitest::Pump();
  const Picture picture = duitest::Capture(hwnd);
  // The mark survives the pump, which shows that painting was limited to the invalid rectangle.
  EXPECT_EQ(0xFFFF00FFu, picture.At(105, 105)) << "the rest of the window was not painted again";
  EXPECT_GT(picture.CountDiffering(label, kWhite), 80);
  // Invalidating the whole client area must cover the mark with the layout's white background, so
  // the mark existed only in the buffer.
  InvalidateRect(hwnd, nullptr, FALSE);
  duitest::Pump();
  EXPECT_EQ(kWhite, duitest::Capture(hwnd).At(105, 105));
}

// A black layout with inset 10 and child padding 10 stacks four 40-pixel controls. Their positions
// are read back through GetPos rather than computed here.
TEST(Paint, ColoursBordersGradientsAndRoundCorners) {
  TestWindow window(
      u"<Window><VerticalLayout bkcolor=\"#FF000000\" inset=\"10,10,10,10\" childpadding=\"10\">"
      u"<Control name=\"solid\" height=\"40\" bkcolor=\"#FF3366CC\" bordersize=\"2\" "
      u"bordercolor=\"#FFFF0000\"/>"
      u"<Control name=\"gradient\" height=\"40\" bkcolor=\"#FFFFFFFF\" bkcolor2=\"#FF0000FF\"/>"
      u"<Control name=\"round\" height=\"40\" bkcolor=\"#FF00FF00\" borderround=\"20,20\"/>"
      u"<Control name=\"blend\" height=\"40\" bkcolor=\"#80FFFFFF\"/>"
      u"</VerticalLayout></Window>");
  HWND hwnd = window.Open(200, 220);
  ASSERT_NE(nullptr, hwnd);
  duitest::SavePicture(hwnd, "colours");
  const Picture picture = duitest::Capture(hwnd);
  const RECT solid = window.Find(u"solid")->GetPos();
  // With bordersize 2, columns left and left+1 must be border red and left+2 the fill, which pins
  // the border at exactly two pixels.
  EXPECT_EQ(0xFFFF0000u, picture.At(solid.left, solid.top + 20)) << "border";
  EXPECT_EQ(0xFFFF0000u, picture.At(solid.left + 1, solid.top + 20)) << "two pixels wide";
  EXPECT_EQ(0xFF3366CCu, picture.At(solid.left + 2, solid.top + 20)) << "fill inside";
  const RECT gradient = window.Find(u"gradient")->GetPos();
  // x=100 is mid-window. The gradient runs from bkcolor at the top to bkcolor2 at the bottom, so
  // the red byte (bits 16..23) falls from about 0xFF to about 0. The margins allow for
  // interpolation not reaching either end exactly.
  const std::uint32_t top = picture.At(100, gradient.top);
  const std::uint32_t bottom = picture.At(100, gradient.bottom - 1);
  EXPECT_GT((top >> 16) & 0xFF, 0xF0u) << "white at the top";
  EXPECT_LT((bottom >> 16) & 0xFF, 0x10u) << "blue at the bottom";
  const RECT round = window.Find(u"round")->GetPos();
  // With borderround 20,20 the top-left corner pixel lies outside the rounded shape, so the
  // parent's black shows through.
  EXPECT_EQ(0xFF000000u, picture.At(round.left, round.top)) << "the corner is cut";
  EXPECT_EQ(0xFF00FF00u, picture.At(100, round.top + 20));
  const RECT blend = window.Find(u"blend")->GetPos();
  // Alpha 0x80 white over opaque black gives a green byte of about 0x80. The tolerance of 2 allows
  // for rounding in the blend.
  const std::uint32_t mixed = picture.At(100, blend.top + 20);
  EXPECT_NEAR(static_cast<int>((mixed >> 8) & 0xFF), 0x80, 2) << "half white over black";
}

TEST(Paint, AnyTextIsDrawnOrClippedAndBadImagesDrawNothing) {
  // The capture lasts for the whole test, so it also collects the image warnings that are checked
  // at the end.
  duitest::LogCapture log;
  TestWindow window(
      u"<Window><VerticalLayout bkcolor=\"#FFFFFFFF\">"
      u"<Label name=\"long\" height=\"30\" width=\"200\"/>"
      u"<Label name=\"odd\" height=\"30\" width=\"200\"/>"
      u"<Text name=\"para\" height=\"60\" width=\"200\"/>"
      u"<Control name=\"image\" height=\"40\" bkcolor=\"#FF102030\" bkimage=\"no/such.png\"/>"
      u"<Control name=\"badimage\" height=\"40\" bkimage=\"file='web/logo.png' source='x'\"/>"
      u"<Control/></VerticalLayout></Window>");
  HWND hwnd = window.Open(300, 300);
  ASSERT_NE(nullptr, hwnd);
  std::u16string longText;
  while (longText.size() < 200000) longText += u"很长的文字 long text ";
  window.Find(u"long")->SetText(longText.c_str());
  // A lone high surrogate, a lone low surrogate, the noncharacter U+FFFF, a tab, the control
  // U+0001 and a right-to-left override U+202E, mixed with letters and ending in the terminator.
  const char16_t odd[] = {u'A', 0xD800, u'B', 0xDC00, 0xFFFF, u'\t', 0x0001, 0x202E, u'C', 0};
  window.Find(u"odd")->SetText(odd);
  // 5000 units is far more than a 200x60 Text control can show, so the text must wrap and be
  // clipped.
  window.Find(u"para")->SetText(longText.substr(0, 5000).c_str());
  duitest::Pump();
  duitest::SavePicture(hwnd, "text-edge-cases");
  const Picture picture = duitest::Capture(hwnd);
  for (const char16_t* name : {u"long", u"odd", u"para"}) {
    const RECT& rc = window.Find(name)->GetPos();
    EXPECT_GT(picture.CountDiffering(rc, kWhite), 30) << testsupport::Utf8(name);
    // Each control needs at least 30 inked pixels inside it, and the strip from its right edge to
    // the window edge at 300, in the same rows, must stay pure white.
    EXPECT_EQ(0, picture.CountDiffering(RECT{rc.right, rc.top, 300, rc.bottom}, kWhite))
        << testsupport::Utf8(name) << " stays inside its control";
  }
  const RECT image = window.Find(u"image")->GetPos();
  // A tolerance of 0 means every pixel of the control must be exactly its bkcolor, so the
  // unreadable image left the background untouched.
  EXPECT_EQ(static_cast<int>((image.right - image.left) * (image.bottom - image.top)),
            picture.CountNear(image, 0xFF102030, 0));
  EXPECT_TRUE(log.Contains("no/such.png cannot be read")) << log.All();
  // This is the second warning the test expects, given for badimage's attribute string.
  EXPECT_TRUE(log.Contains("does not parse")) << log.All();
}

TEST(Paint, PopupSkinsTooltipContextMenuAndComboDropDown) {
  TestWindow menu(u"contextmenu/UIDialog.xml");
  HWND menuWindow = menu.Open(10, 10);
  ASSERT_NE(nullptr, menuWindow);
  RECT menuRect{};
  GetWindowRect(menuWindow, &menuRect);
  // Open is asked for 10x10, but the skin's own size wins, giving an outer rectangle of 188x139.
  EXPECT_EQ(188, menuRect.right - menuRect.left) << "the skin sizes the menu";
  EXPECT_EQ(139, menuRect.bottom - menuRect.top);
  for (const char16_t* name : {u"MenuCut", u"MenuCopy", u"MenuPaste", u"MenuSelect"}) {
    ASSERT_NE(nullptr, menu.Find(name)) << testsupport::Utf8(name);
  }
  // Disabling Cut before the mouse move lets the one pump paint both the disabled and the hot
  // state into the same capture.
  menu.Find(u"MenuCut")->SetEnabled(false);
  SendMessageW(menuWindow, WM_MOUSEMOVE, 0,
               duitest::PointParam(40, menu.Find(u"MenuCopy")->GetY() + 10));
  duitest::Pump();
  duitest::SavePicture(menuWindow, "context-menu");
  const Picture picture = duitest::Capture(menuWindow);
  // The lambda returns the lowest low byte (blue channel) over the rectangle, which serves as a
  // darkness measure for grey text. An empty rectangle gives 255.
  auto darkest = [&picture](const RECT& rc) {
    int best = 255;
    for (int y = rc.top; y < rc.bottom; ++y) {
      for (int x = rc.left; x < rc.right; ++x) best = std::min<int>(best, picture.At(x, y) & 0xFF);
    }
    return best;
  };
  const RECT cut = menu.Find(u"MenuCut")->GetPos();
  const RECT copy = menu.Find(u"MenuCopy")->GetPos();
  const RECT paste = menu.Find(u"MenuPaste")->GetPos();
  EXPECT_LT(darkest(paste), 0x60) << "item text is dark";
  EXPECT_GT(darkest(cut), 0x90) << "a disabled item is greyed";
  EXPECT_EQ(0xFFEDF1F6u, picture.At(copy.left + 3, copy.top + 15))
      << "the item under the mouse is lit";
  EXPECT_EQ(kWhite, picture.At(paste.left + 3, paste.top + 15));
  // The rightmost 60 pixels of the Paste item are where its shortcut hint is expected to be drawn.
  EXPECT_GT(
      picture.CountDiffering(RECT{paste.right - 60, paste.top, paste.right, paste.bottom}, kWhite),
      20)
      << "the shortcut hint";

  TestWindow tooltip(u"tooltip/UIDialog.xml");
  HWND tipWindow = tooltip.Open(10, 10);
  ASSERT_NE(nullptr, tipWindow);
  tooltip.Find(u"ToolTipHint")->SetText(u"保存 — Save the page");
  // Estimating the root's size with the width capped at kMaxToolTipWidth gives the tooltip's
  // needed size. The window is resized to it so that the capture covers exactly the content.
  const SIZE size = tooltip.Manager().GetRoot()->EstimateSize(SIZE{kMaxToolTipWidth, 1000});
  SetWindowPos(tipWindow, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
  duitest::Pump();
  duitest::SavePicture(tipWindow, "tooltip");
  const Picture tip = duitest::Capture(tipWindow);
  EXPECT_EQ(0xFF2B3036u, tip.At(5, size.cy / 2)) << "dark frame";
  EXPECT_GT(tip.CountNear(RECT{0, 0, size.cx, size.cy}, 0xFFF3F4F6, 40), 40) << "light text";

  TestWindow drop(u"combo/UIDialog.xml");
  HWND dropWindow = drop.Open(200, 10);
  ASSERT_NE(nullptr, dropWindow);
  auto* list = static_cast<CContainerUI*>(drop.Find(u"ComboDropList"));
  ASSERT_NE(nullptr, list);
  for (const char16_t* text : {u"第一项", u"Second", u"Third"}) {
    // Items made in code first take the skin's default ListLabelElement attributes, so they are
    // styled like items written in markup.
    auto* item = new CListLabelElementUI;
    item->ApplyAttributeList(drop.Manager().GetDefaultAttributeList(u"ListLabelElement"));
    item->SetText(text);
    list->Add(item);
  }
  static_cast<CListLabelElementUI*>(list->GetItemAt(1))->Select();
  const SIZE dropSize = drop.Manager().GetRoot()->EstimateSize(SIZE{200, 400});
  // Three 30-pixel items, plus the 8 pixels the skin adds around them, give 98.
  EXPECT_EQ(3 * 30 + 8, dropSize.cy) << "the drop-down is as tall as its items";
  SetWindowPos(dropWindow, nullptr, 0, 0, 200, dropSize.cy, SWP_NOMOVE | SWP_NOZORDER);
  duitest::Pump();
  duitest::SavePicture(dropWindow, "combo-skin");
  const Picture dropPicture = duitest::Capture(dropWindow);
  const RECT second = list->GetItemAt(1)->GetPos();
  // Pixel 3,15 of the selected item is background, so it must show the selection fill.
  EXPECT_EQ(0xFFE2ECFCu, dropPicture.At(second.left + 3, second.top + 15)) << "the selected item";
  EXPECT_GT(dropPicture.CountNear(second, 0xFF1A5FC8, 60), 20) << "in the selected text colour";
}

}  // namespace
