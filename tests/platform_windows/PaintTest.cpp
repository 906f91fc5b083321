// Invalid areas, WM_PAINT, back buffers and saved images.
#include <gtest/gtest.h>

#include <filesystem>

#include "RecordingWindow.h"
#include "TestSupport.h"
#include "Win32.h"

using windowtest::PixelAt;
using windowtest::Pump;
using windowtest::PumpUntil;
using windowtest::RecordingWindow;

// Both rectangles and the posted message are queued before any pumping, so one WM_PAINT must come
// whose rectangle is their union: left 10, top 5, right 60, bottom 20.
TEST(WindowPaint, InvalidAreasAccumulateIntoOnePaintAfterPostedMessages) {
  RecordingWindow window(RECT{0, 0, 200, 100});
  ShowWindow(window.hwnd(), SW_SHOWNA);
  Pump(50);
  // Drops what the first showing produced so only the paint caused below is counted.
  window.painted.clear();
  window.Clear();
  const RECT a{10, 10, 20, 20};
  const RECT b{50, 5, 60, 15};
  InvalidateRect(window.hwnd(), &a, FALSE);
  InvalidateRect(window.hwnd(), &b, FALSE);
  PostMessageW(window.hwnd(), WM_USER + 1, 0, 0);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(window.hwnd(), &update, FALSE));
  ASSERT_TRUE(PumpUntil([&] { return window.painted.size() == 1; }));
  // Pumping on after the first paint would reveal a second, split paint in the count.
  Pump(30);
  ASSERT_EQ(1u, window.painted.size());
  const RECT expected{10, 5, 60, 20};
  EXPECT_TRUE(EqualRect(&expected, &window.painted[0]));
  // The posted message comes first because WM_PAINT is produced only once nothing else is queued.
  EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_PAINT}),
            window.MessagesAmong({WM_USER + 1, WM_PAINT}));
  EXPECT_FALSE(GetUpdateRect(window.hwnd(), &update, FALSE));

  // A hidden window is not painted.
  ShowWindow(window.hwnd(), SW_HIDE);
  window.painted.clear();
  InvalidateRect(window.hwnd(), nullptr, FALSE);
  Pump(30);
  EXPECT_TRUE(window.painted.empty());
}

TEST(WindowPaint, ChildrenPaintOverTheirParentInTheSavedImage) {
  RecordingWindow top(RECT{0, 0, 120, 80});
  RecordingWindow child(RECT{20, 10, 60, 40}, WS_CHILD | WS_VISIBLE, top.hwnd());
  top.paintColour = 0xFF102030u;
  child.paintColour = 0xFFE0C040u;
  ShowWindow(top.hwnd(), SW_SHOWNA);
  ASSERT_TRUE(PumpUntil([&] { return !top.painted.empty() && !child.painted.empty(); }));
  Pump(50);
  // The child covers {20, 10, 60, 40} of the parent with right and bottom exclusive, so (59, 39)
  // is its last pixel and (60, 40) the parent's.
  EXPECT_EQ(top.paintColour, PixelAt(top.hwnd(), 5, 5));
  EXPECT_EQ(child.paintColour, PixelAt(top.hwnd(), 25, 15));
  EXPECT_EQ(child.paintColour, PixelAt(top.hwnd(), 59, 39));
  EXPECT_EQ(top.paintColour, PixelAt(top.hwnd(), 60, 40));

  // Repainting the parent repaints the child over it.
  child.painted.clear();
  // Only the parent is invalidated, yet the wait below needs the child to be painted too.
  InvalidateRect(top.hwnd(), nullptr, FALSE);
  ASSERT_TRUE(PumpUntil([&] { return !child.painted.empty(); }));
  Pump(30);
  EXPECT_EQ(child.paintColour, PixelAt(top.hwnd(), 25, 15));

  const auto png = testsupport::ImagePath("window-with-child.png");
  ASSERT_TRUE(SaveWindowImage(top.hwnd(), png.c_str()));
  const std::string bytes = testsupport::ReadFile(png);
  // A PNG opens with an 8-byte signature and a 25-byte IHDR chunk, so 33 bytes is the least that
  // holds width and height.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), bytes.substr(0, 8));
  // Width and height in the header.
  EXPECT_EQ(120, static_cast<unsigned char>(bytes[19]));
  // IHDR keeps width in bytes 16 to 19 and height in 20 to 23, big-endian, so bytes 19 and 23 are
  // the low bytes, 120 and 80.
  EXPECT_EQ(80, static_cast<unsigned char>(bytes[23]));
  EXPECT_FALSE(SaveWindowImage(child.hwnd(), png.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
}

TEST(WindowPaint, DeviceContextsReachTheBufferWithOriginAndClip) {
  RecordingWindow top(RECT{0, 0, 100, 100});
  RecordingWindow child(RECT{30, 40, 80, 70}, WS_CHILD | WS_VISIBLE, top.hwnd());
  HDC dc = GetDC(child.hwnd());
  ASSERT_NE(nullptr, dc);
  DCBUFFER buffer{};
  ASSERT_TRUE(GetDCBuffer(dc, &buffer));
  // The child's DC reaches the top window's buffer: width 100 is the top's, the stride is 100
  // pixels of 4 bytes, and origin and clip are the child's rectangle in buffer coordinates.
  EXPECT_EQ(100, buffer.width);
  EXPECT_EQ(400, buffer.stride);
  EXPECT_EQ(30, buffer.origin.x);
  EXPECT_EQ(40, buffer.origin.y);
  const RECT clip{30, 40, 80, 70};
  EXPECT_TRUE(EqualRect(&clip, &buffer.clip));
  EXPECT_EQ(child.hwnd(), WindowFromDC(dc));
  EXPECT_EQ(1, ReleaseDC(child.hwnd(), dc));
  EXPECT_FALSE(GetDCBuffer(dc, &buffer));  // gone
  // GetDC on a handle that names no window returns null.
  EXPECT_EQ(nullptr, GetDC(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7FFFFFF1))));
}
