// The GDI+ bitmap and its painting: LockBits / UnlockBits in the formats and
// modes callers use, status codes, and unscaled DrawImage onto a control's
// paint surface (what the snapshot of a remote browser control does).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DuiTestWindow.h"
#include "TestSupport.h"

namespace {

using namespace Gdiplus;
using duitest::TestWindow;

// Tests a GDI+ style Bitmap and Graphics: the status codes from construction, LockBits and
// UnlockBits over whole and partial rectangles, premultiplied and RGB formats, buffers supplied by
// the caller, and DrawImage onto a bitmap and onto a DuiLib control's paint surface. Each test
// builds its own bitmaps, so the tests share no state. A bitmap stays locked from a successful
// LockBits until its UnlockBits. While it is locked, a second lock, a second unlock or a draw of
// it returns WrongState. So each lock here is unlocked before GetPixel reads the result.
TEST(GdiplusBitmap, ConstructionStatus) {
  Bitmap ok(4, 3, PixelFormat32bppARGB);
  EXPECT_EQ(Ok, ok.GetLastStatus());
  EXPECT_EQ(4u, ok.GetWidth());
  EXPECT_EQ(3u, ok.GetHeight());
  EXPECT_EQ(PixelFormat32bppARGB, ok.GetPixelFormat());
  Color color;
  EXPECT_EQ(Ok, ok.GetPixel(3, 2, &color));
  EXPECT_EQ(0u, color.GetValue()) << "a new bitmap is transparent";
  EXPECT_EQ(InvalidParameter, Bitmap(0, 5).GetLastStatus());
  EXPECT_EQ(InvalidParameter, Bitmap(5, -1).GetLastStatus());
  // A pixel format value the bitmap does not accept is rejected with the same status as a zero or
  // negative size.
  EXPECT_EQ(InvalidParameter, Bitmap(5, 5, 0x12345).GetLastStatus());
  // 100000 × 100000 pixels at 4 bytes each is 4×10^10 bytes, more than a 32-bit count can hold, so
  // the size must be refused instead of wrapping to a small allocation.
  EXPECT_EQ(OutOfMemory, Bitmap(100000, 100000).GetLastStatus())
      << "no overflowing size is allocated";
  // Loads a skin resource from the build output directory; the path is converted to UTF-16 for the
  // wide-path constructor.
  Bitmap png(
      testsupport::Utf16(testsupport::OutDir().string() + "/resources/skin/web/logo.png").c_str());
  EXPECT_EQ(Ok, png.GetLastStatus());
  EXPECT_EQ(16u, png.GetWidth());
  EXPECT_EQ(FileNotFound, Bitmap(u"/no/such/image.png").GetLastStatus());
}

// The snapshot copy: rows of a source with a larger stride into the locked
// bitmap, row by row with each side's own stride.
TEST(GdiplusBitmap, LockForWritingCopiesRowsWithTheirStrides) {
  constexpr int kWidth = 5;
  constexpr int kHeight = 4;
  // Each source row carries 12 bytes of padding, so the source stride is 32 while the locked
  // bitmap's is 20; copying the buffer in one block would shift every row after the first.
  constexpr int kSourceStride = kWidth * 4 + 12;
  // 0xEE fills the padding, so any pad byte copied by mistake shows up in a pixel.
  std::vector<BYTE> source(kSourceStride * kHeight, 0xEE);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Each pixel encodes its own coordinates: x = 3, y = 2 gives 0xFF000000 | 0x20000 | 0x300 |
      // 0x40 = 0xFF020340, the value GetPixel must return after the copy.
      const std::uint32_t pixel = 0xFF000000u | (y << 16) | (x << 8) | 0x40;
      std::memcpy(&source[y * kSourceStride + x * 4], &pixel, 4);
    }
  }
  Bitmap bitmap(kWidth, kHeight, PixelFormat32bppARGB);
  Rect whole(0, 0, kWidth, kHeight);
  BitmapData locked;
  ASSERT_EQ(Ok, bitmap.LockBits(&whole, ImageLockModeWrite, PixelFormat32bppARGB, &locked));
  EXPECT_EQ(static_cast<UINT>(kWidth), locked.Width);
  EXPECT_EQ(static_cast<UINT>(kHeight), locked.Height);
  EXPECT_EQ(kWidth * 4, locked.Stride);
  EXPECT_EQ(PixelFormat32bppARGB, locked.PixelFormat);
  // Copies locked.Stride bytes (5 × 4 = 20) per row, reading each source row at its own 32-byte
  // offset, so the source padding is skipped.
  for (UINT y = 0; y < locked.Height; ++y) {
    std::memcpy(static_cast<BYTE*>(locked.Scan0) + locked.Stride * y, &source[kSourceStride * y],
                locked.Stride);
  }
  // While the write lock is held, a second lock is refused rather than nested.
  EXPECT_EQ(WrongState, bitmap.LockBits(&whole, ImageLockModeRead, PixelFormat32bppARGB, &locked));
  ASSERT_EQ(Ok, bitmap.UnlockBits(&locked));
  EXPECT_EQ(WrongState, bitmap.UnlockBits(&locked));
  Color color;
  ASSERT_EQ(Ok, bitmap.GetPixel(3, 2, &color));
  EXPECT_EQ(0xFF020340u, color.GetValue());
  // The last pixel, x = 4 and y = 3, must be 0xFF030440; a wrong stride on either side would put
  // 0xEE padding bytes here.
  ASSERT_EQ(Ok, bitmap.GetPixel(4, 3, &color));
  EXPECT_EQ(0xFF030440u, color.GetValue()) << "the padding of the source rows was not copied";
}

TEST(GdiplusBitmap, LockRectanglesFormatsAndBuffers) {
  Bitmap bitmap(4, 4);
  bitmap.SetPixel(2, 1, Color(0x80, 0xFF, 0x40, 0x00));
  BitmapData data;
  // Each rectangle breaks the 4 × 4 bounds in one way: a negative X, a width of 5, X + Width = 5,
  // a zero width and a negative height.
  const Rect bad[] = {{-1, 0, 2, 2}, {0, 0, 5, 1}, {3, 3, 2, 1}, {0, 0, 0, 1}, {1, 1, 1, -1}};
  for (const Rect& rect : bad) {
    EXPECT_EQ(InvalidParameter,
              bitmap.LockBits(&rect, ImageLockModeRead, PixelFormat32bppARGB, &data))
        << rect.X << "," << rect.Y << "," << rect.Width << "," << rect.Height;
  }
  EXPECT_EQ(InvalidParameter,
            bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, nullptr));
  // A mode of 0 asks for neither reading nor writing.
  EXPECT_EQ(InvalidParameter, bitmap.LockBits(nullptr, 0, PixelFormat32bppARGB, &data));

  // A part of the bitmap, in its own layout.
  Rect part(2, 1, 2, 2);
  ASSERT_EQ(Ok, bitmap.LockBits(&part, ImageLockModeRead, PixelFormat32bppARGB, &data));
  // The stride stays the bitmap's full row of 4 pixels × 4 bytes = 16, not the 8 bytes of the
  // 2-pixel lock, and Scan0 points at pixel (2, 1), the one set above.
  EXPECT_EQ(16, data.Stride);
  EXPECT_EQ(0x80FF4000u, *static_cast<std::uint32_t*>(data.Scan0));
  ASSERT_EQ(Ok, bitmap.UnlockBits(&data));

  // Premultiplied out and back.
  ASSERT_EQ(Ok, bitmap.LockBits(&part, ImageLockModeRead | ImageLockModeWrite,
                                PixelFormat32bppPARGB, &data));
  auto* premultiplied = static_cast<std::uint32_t*>(data.Scan0);
  // Premultiplying 0x80FF4000 scales each colour by 0x80/0xFF: red 0xFF becomes 0x80 and green
  // 0x40 becomes 0x20, giving 0x80802000.
  EXPECT_EQ(0x80802000u, premultiplied[0]);
  // Writes pixel (3, 1) as alpha 0x40 with each channel at 0x40; un-premultiplied on unlock, each
  // channel becomes 0x40 × 0xFF / 0x40 = 0xFF, hence 0x40FFFFFF.
  premultiplied[1] = 0x40404040u;
  ASSERT_EQ(Ok, bitmap.UnlockBits(&data));
  Color color;
  bitmap.GetPixel(3, 1, &color);
  EXPECT_EQ(0x40FFFFFFu, color.GetValue());

  // Through the caller's buffer.
  std::vector<std::uint32_t> buffer(3 * 4, 0);
  // With ImageLockModeUserInputBuf, Scan0 and Stride are inputs; a 12-byte stride for a lock 2
  // pixels wide leaves one spare pixel at the end of each row.
  data.Scan0 = buffer.data();
  data.Stride = 3 * 4;
  Rect all(0, 0, 2, 4);
  ASSERT_EQ(Ok, bitmap.LockBits(&all, ImageLockModeRead | ImageLockModeUserInputBuf,
                                PixelFormat32bppRGB, &data));
  // Pixel (0, 0) was never set, so it is 0 in ARGB; converting to the RGB format forces its alpha
  // byte to 0xFF.
  EXPECT_EQ(0xFF000000u, buffer[0]) << "opaque in the RGB format";
  EXPECT_EQ(0u, buffer[2]) << "the buffer's own padding is left alone";
  ASSERT_EQ(Ok, bitmap.UnlockBits(&data));
}

// A control that paints a bitmap unscaled at its top-left corner, as the
// remote browser control paints its snapshot.
class SnapshotControl : public DuiLib::CControlUI {
 public:
  // While this is null, DoPaint draws nothing.
  Bitmap* image = nullptr;
  // Status of the last DrawImage; it stays GenericError until a paint reaches the draw, so a paint
  // that never happens fails the test's check for Ok.
  Status drawn = GenericError;
  // Clips the requested area to the control into m_rcPaint and returns when they do not overlap or
  // no image is set; otherwise it draws at the control's top-left with the image's own width and
  // height, so each image pixel lands on one screen pixel.
  void DoPaint(Graphics& graphics, const RECT& paint) override {
    if (!IntersectRect(&m_rcPaint, &paint, &m_rcItem) || !image) return;
    drawn = graphics.DrawImage(image, m_rcItem.left, m_rcItem.top, image->GetWidth(),
                               image->GetHeight());
  }
};

// The inset of 30,20 puts the control's top-left at (30, 20); the 40 × 10 snapshot has 20 blue
// columns and then 20 green, so blue covers x 30..49 and green covers x 50..69 on rows 20..29,
// with white outside.
TEST(GdiplusGraphics, DrawImageUnscaledOnAControlsPaintSurface) {
  TestWindow window(
      u"<Window><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"30,20,0,0\"><Snapshot name=\"snap\"/>"
      u"</VerticalLayout></Window>");
  auto* control = new SnapshotControl;
  // The callback ignores the name it is given and returns this one control.
  window.createControl = [control](LPCTSTR) -> DuiLib::CControlUI* { return control; };
  Bitmap snapshot(40, 10);
  BitmapData data;
  // A null rectangle locks the whole bitmap, so data.Width and data.Height are 40 and 10.
  ASSERT_EQ(Ok, snapshot.LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data));
  for (UINT y = 0; y < data.Height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride);
    for (UINT x = 0; x < data.Width; ++x) row[x] = x < 20 ? 0xFF0000FFu : 0xFF00FF00u;
  }
  snapshot.UnlockBits(&data);
  control->image = &snapshot;
  HWND hwnd = window.Open(200, 100);
  ASSERT_NE(nullptr, hwnd);
  EXPECT_EQ(Ok, control->drawn);
  duitest::SavePicture(hwnd, "gdiplus-snapshot");
  const duitest::Picture picture = duitest::Capture(hwnd);
  EXPECT_EQ(0xFF0000FFu, picture.At(30, 20));
  EXPECT_EQ(0xFF0000FFu, picture.At(49, 29));
  EXPECT_EQ(0xFF00FF00u, picture.At(50, 20));
  EXPECT_EQ(0xFF00FF00u, picture.At(69, 29));
  EXPECT_EQ(0xFFFFFFFFu, picture.At(70, 20)) << "unscaled: nothing past the image";
  EXPECT_EQ(0xFFFFFFFFu, picture.At(30, 30));
  EXPECT_EQ(0xFFFFFFFFu, picture.At(29, 20));

  // A bitmap locked by its writer is not drawn.
  ASSERT_EQ(Ok, snapshot.LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data));
  // Forces a repaint while the write lock is held, so DoPaint's DrawImage meets a locked bitmap.
  InvalidateRect(hwnd, nullptr, FALSE);
  duitest::Pump();
  EXPECT_EQ(WrongState, control->drawn);
  snapshot.UnlockBits(&data);
}

TEST(GdiplusGraphics, DrawsOnABitmapAndScales) {
  Bitmap target(8, 8);
  Bitmap source(2, 2);
  // Fills the 2 × 2 source with opaque (200, 10, 10), which is 0xFFC80A0A.
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) source.SetPixel(x, y, Color(255, 200, 10, 10));
  }
  {
    // The Graphics has its own scope, so it is done with the target before GetPixel reads it back.
    Graphics graphics(&target);
    ASSERT_EQ(Ok, graphics.GetLastStatus());
    EXPECT_EQ(Ok, graphics.Clear(Color(255, 0, 0, 255)));
    // Stretches the 2 × 2 source over pixels 2..5 on both axes, so each source pixel covers 2 × 2
    // target pixels.
    EXPECT_EQ(Ok, graphics.DrawImage(&source, Rect(2, 2, 4, 4)));
    EXPECT_EQ(InvalidParameter, graphics.DrawImage(nullptr, 0, 0));
    EXPECT_EQ(InvalidParameter, graphics.DrawImage(&target, 0, 0)) << "not onto itself";
  }
  Color color;
  target.GetPixel(0, 0, &color);
  EXPECT_EQ(0xFF0000FFu, color.GetValue());
  target.GetPixel(3, 3, &color);
  EXPECT_EQ(0xFFC80A0Au, color.GetValue()) << "scaled up into 4 x 4";
  // (6, 6) lies just past the drawn 2..5 span, so it keeps the clear colour.
  target.GetPixel(6, 6, &color);
  EXPECT_EQ(0xFF0000FFu, color.GetValue());
  // A Graphics made on a null device context reports InvalidParameter.
  EXPECT_EQ(InvalidParameter, Graphics(static_cast<HDC>(nullptr)).GetLastStatus());
}

}  // namespace
