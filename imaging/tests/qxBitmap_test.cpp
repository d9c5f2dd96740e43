/*
 * Checks the direct bitmap class: its row tables, bounds checks, fills, clipped copies and format
 * conversions. Most tests start from MakeDirect or from Numbered32, whose colours encode their own
 * position, run one operation and compare pixels, including those that must not have changed.
 * Failed calls print an assertion to standard output and return, so the tests capture that text
 * and also check that the caller's buffer was left alone. Rectangles are half-open throughout, and
 * parts outside the bitmap are cut off without a complaint.
 */
#include "imaging/qxBitmap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TRef<TDirectBitmap> MakeDirect(int32_t w, int32_t h, TPixelFormat* format) {
  // Later tests rely on a new bitmap being all zero bytes: they compare the pixels outside a fill
  // or copy with zero.
  return New<TDirectBitmap>(w, h, format);
}

// A 32-bit bitmap whose pixel (x, y) is (x, y, x + y, 200).
TRef<TDirectBitmap> Numbered32(int32_t w, int32_t h) {
  // The colours reveal which source pixel a copy really took. Alpha 200 is neither 0 nor 255, so a
  // lost or replaced alpha is noticed as well.
  TRef<TDirectBitmap> bmp = MakeDirect(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      bmp->Rows32[size_t(y)][size_t(x)] = TFColorA{uint8_t(x), uint8_t(y), uint8_t(x + y), 200};
  return bmp;
}

// One of the four row tables is filled, chosen by bytes per pixel, and the other three stay empty.
// Sizes of 1, 2, 3 and 4 bytes have a table with one element per pixel; 8-byte pixels are exposed
// as 16-bit words and 5-byte pixels as plain bytes.
TEST(DirectBitmap, RowsFollowThePixelSize) {
  struct TCase {
    TPixelFormat* Format;
    // RowLength counts table elements, not pixels. Five PF_BGRA16 pixels are 5 * 4 = 20 words, and
    // five pixels of 5 bytes are 25 bytes.
    size_t Rows8, Rows16, Rows24, Rows32, RowLength;
  };
  const std::vector<TCase> cases = {
      {PF_GRAY8, 3, 0, 0, 0, 5}, {PF_RGB565, 0, 3, 0, 0, 5},  {PF_BGR8, 0, 0, 3, 0, 5},
      {PF_BGRA8, 0, 0, 0, 3, 5}, {PF_BGRA16, 0, 3, 0, 0, 20}, {GetPixelFormat(u"R8G8B8A8X8"), 3, 0, 0, 0, 25},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format->BytesPerPixel);
    TRef<TDirectBitmap> bmp = MakeDirect(5, 3, c.Format);
    EXPECT_EQ(bmp->Rows8.size(), c.Rows8);
    EXPECT_EQ(bmp->Rows16.size(), c.Rows16);
    EXPECT_EQ(bmp->Rows24.size(), c.Rows24);
    EXPECT_EQ(bmp->Rows32.size(), c.Rows32);
    const size_t len = c.Rows8    ? bmp->Rows8[0].size()
                       : c.Rows16 ? bmp->Rows16[0].size()
                       : c.Rows24 ? bmp->Rows24[0].size()
                                  : bmp->Rows32[0].size();
    EXPECT_EQ(len, c.RowLength);
  }
  test::TStdOutCapture out;
  // A zero width is reported, yet an object still comes back; its Width of 0 is what shows that
  // creation failed.
  TRef<TDirectBitmap> bad = MakeDirect(0, 3, PF_BGRA8);
  EXPECT_TRUE(out.Contains("Assertion: TDirectBitmap.Create - Width<1"));
  EXPECT_EQ(bad->Width, 0);
}

TEST(DirectBitmap, GetPixelsChecksAndClamps) {
  TRef<TDirectBitmap> bmp = Numbered32(4, 2);
  std::vector<uint8_t> buf(64, 0xEE);
  // The offset is in bytes and the count in pixels. From column 2 of a row of four, two pixels
  // remain, so 8 bytes land in buf[4..11]; the 0xEE bytes at 3 and 12 show that nothing was
  // written on either side.
  EXPECT_EQ(bmp->GetPixels(buf, 4, 2, 1, 100), 8);  // clamped to the row's end
  EXPECT_EQ(buf[3], 0xEE);
  EXPECT_EQ(buf[4], 2);
  EXPECT_EQ(buf[6], 3);
  EXPECT_EQ(buf[12], 0xEE);
  struct TCase {
    int32_t Offset, X, Y, Count;
    size_t BufLen;
    const char* Message;
  };
  // In the last case four pixels need 16 bytes and the buffer has 15. The request is refused as a
  // whole, not shortened to the three pixels that would fit.
  const std::vector<TCase> cases = {
      {0, 4, 0, 1, 64, "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size"},
      {0, -1, 0, 1, 64, "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size"},
      {0, 0, 2, 1, 64, "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size"},
      {-1, 0, 0, 1, 64, "TDirectBitmap.GetPixels - Offset out of Bounds"},
      {0, 0, 0, 4, 15, "TDirectBitmap.GetPixels - Not Enought Pixel Buffer Space"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<uint8_t> b(c.BufLen, 0xEE);
    test::TStdOutCapture out;
    EXPECT_EQ(bmp->GetPixels(b, c.Offset, c.X, c.Y, c.Count), 0);
    EXPECT_TRUE(out.Contains(std::string("Assertion: ") + c.Message)) << out.Text();
    EXPECT_EQ(b, std::vector<uint8_t>(c.BufLen, 0xEE));
  }
  std::vector<uint8_t> none(8, 0xEE);
  EXPECT_EQ(bmp->GetPixels(none, 0, 0, 0, 0), 0);
}

TEST(DirectBitmap, TypedGetPixelsChecks) {
  TRef<TDirectBitmap> bmp = Numbered32(4, 2);
  std::vector<TFColorA> buf(6, TFColorA{9, 9, 9, 9});
  {
    test::TStdOutCapture out;
    // Unlike GetPixels, the typed readers don't shorten a run that passes the row's end; they
    // report it and write nothing.
    bmp->GetPixels32(buf, 0, 1, 0, 4);  // X + Count = Width + 1
    EXPECT_TRUE(out.Contains("Assertion: TDirectBitmap.GetPixels32 out of Bitmap.Size")) << out.Text();
    EXPECT_EQ(buf[0], (TFColorA{9, 9, 9, 9}));
  }
  {
    test::TStdOutCapture out;
    // Here the offset counts pixels: 3 + 4 = 7 is more than the six elements of the buffer.
    bmp->GetPixels32(buf, 3, 0, 0, 4);
    EXPECT_TRUE(out.Contains("Assertion: TDirectBitmap.GetPixels32 - Out of Pixel Buffer Bounds"));
    EXPECT_EQ(buf[3], (TFColorA{9, 9, 9, 9}));
  }
  {
    test::TStdOutCapture out;
    std::vector<TFColor> rgb(4);
    // The typed reader must match the bitmap's pixel size; it does not convert 32-bit pixels to
    // 24.
    bmp->GetPixels24(rgb, 0, 0, 0, 1);
    EXPECT_TRUE(out.Contains("Assertion: TDirectBitmap.GetPixels24 - Invalid Pixel Format"));
  }
  // This run fits exactly, since 2 + 4 = 6, and fills the buffer to its last element.
  bmp->GetPixels32(buf, 2, 0, 1, 4);
  EXPECT_EQ(buf[1], (TFColorA{9, 9, 9, 9}));
  EXPECT_EQ(buf[2], (TFColorA{0, 1, 1, 200}));
  EXPECT_EQ(buf[5], (TFColorA{3, 1, 4, 200}));
}

TEST(DirectBitmap, FillRectPerPixelSize) {
  const TFColorA magenta{255, 0, 255, 77};
  struct TCase {
    TPixelFormat* Format;
    std::vector<uint8_t> Pixel;  // bytes of one filled pixel
  };
  // For 565, red 31 << 11 plus blue 31 is 0xF81F, stored low byte first; 555 gives 0x7C1F. The
  // one-byte formats take the mean of the colours, (255 + 0 + 255) / 3 = 170, and that includes
  // PF_ALPHA8, which ignores the alpha of 77.
  const std::vector<TCase> cases = {
      {PF_RGB565, {0x1F, 0xF8}},
      {PF_RGB555, {0x1F, 0x7C}},
      {PF_GRAY8, {170}},
      {PF_ALPHA8, {170}},
      {PF_BGR8, {255, 0, 255}},
      {PF_BGRA8, {255, 0, 255, 77}},
      {PF_BGRA16, {0, 0, 0, 0, 0, 0, 0, 0}},  // other sizes are left alone
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(GetFormatStr(c.Format).size());
    TRef<TDirectBitmap> bmp = MakeDirect(4, 3, c.Format);
    // Clipped to the 4 x 3 bitmap, this leaves columns 0 and 1 of rows 1 and 2.
    bmp->FillRect(Rect(-2, 1, 2, 9), magenta);
    const int32_t bpp = c.Format->BytesPerPixel;
    std::vector<uint8_t> row(size_t(4 * bpp));
    for (int32_t y = 0; y < 3; ++y) {
      // Reading raw bytes lets one comparison serve all pixel sizes, whichever row table the
      // format uses.
      bmp->GetPixels(row, 0, 0, y, 4);
      for (int32_t x = 0; x < 4; ++x) {
        std::vector<uint8_t> px(row.begin() + x * bpp, row.begin() + (x + 1) * bpp);
        const bool inside = y >= 1 && x < 2;
        EXPECT_EQ(px, inside ? c.Pixel : std::vector<uint8_t>(size_t(bpp), 0)) << x << "," << y;
      }
    }
  }
}

TEST(DirectBitmap, FillAlphaOnlyOnStraightBGRA) {
  TRef<TDirectBitmap> straight = Numbered32(3, 3);
  // Just the low byte of the value is used, so 0x1234 stores 0x34.
  straight->FillAlpha(Rect(1, 1, 10, 10), 0x1234);
  EXPECT_EQ(straight->Rows32[0][1].A, 200);
  EXPECT_EQ(straight->Rows32[1][0].A, 200);
  EXPECT_EQ(straight->Rows32[1][1].A, 0x34);
  EXPECT_EQ(straight->Rows32[2][2].A, 0x34);
  TRef<TDirectBitmap> premul = MakeDirect(2, 2, PF_PREMULBGRA8);
  premul->FillRect(Rect(0, 0, 2, 2), TFColorA{1, 2, 3, 4});
  // Premultiplied colours already contain their alpha, so replacing the alpha alone would make the
  // two disagree. The call leaves such a bitmap as it is.
  premul->FillAlpha(Rect(0, 0, 2, 2), 99);
  EXPECT_EQ(premul->Rows32[1][1], (TFColorA{1, 2, 3, 4}));
}

TEST(DirectBitmap, AssignPixelsClipsAndConverts) {
  TRef<TDirectBitmap> src = Numbered32(6, 6);
  TRef<TDirectBitmap> dst = MakeDirect(4, 4, PF_BGRA8);
  dst->AssignPixels(Rect(-3, 1, 2, 3), src.Get(), TPoint{0, 0});
  // The rectangle starts 3 left of the bitmap: the source origin moves right by 3.
  EXPECT_EQ(dst->Rows32[1][0], (TFColorA{3, 0, 3, 200}));
  EXPECT_EQ(dst->Rows32[2][1], (TFColorA{4, 1, 5, 200}));
  EXPECT_EQ(dst->Rows32[1][2], (TFColorA{0, 0, 0, 0}));
  EXPECT_EQ(dst->Rows32[0][0], (TFColorA{0, 0, 0, 0}));

  TRef<TDirectBitmap> rgb = MakeDirect(2, 1, PF_BGR8);
  rgb->Rows24[0][1] = TFColor{10, 20, 30};
  TRef<TDirectBitmap> rgba = MakeDirect(2, 1, PF_BGRA8);
  rgba->Assign(rgb.Get());
  // A source without alpha becomes opaque: black turns into 0, 0, 0, 255 and not into a
  // transparent pixel.
  EXPECT_EQ(rgba->Rows32[0][0], (TFColorA{0, 0, 0, 255}));
  EXPECT_EQ(rgba->Rows32[0][1], (TFColorA{10, 20, 30, 255}));
  TRef<TDirectBitmap> wide = MakeDirect(2, 1, PF_BGRA16);
  wide->Assign(rgba.Get());
  TRef<TDirectBitmap> wideCopy = MakeDirect(2, 1, PF_BGRA16);
  // Source and destination now share the 8-byte format, so this exercises a plain copy. Word 4 is
  // the blue of the second pixel, widened from 10 to 10 * 256 + 255 = 2815, and word 7 is its
  // alpha.
  wideCopy->Assign(wide.Get());
  EXPECT_EQ(wideCopy->Rows16[0][4], (10 << 8) | 255);
  EXPECT_EQ(wideCopy->Rows16[0][7], 0xFFFF);
  TRef<TDirectBitmap> none = MakeDirect(2, 1, PF_BGRA8);
  // The rectangle lies wholly outside the 2 x 1 bitmap, so nothing is copied.
  none->AssignPixels(Rect(5, 5, 9, 9), rgb.Get(), TPoint{0, 0});
  EXPECT_EQ(none->Rows32[0][1], (TFColorA{0, 0, 0, 0}));
}

TEST(DirectBitmap, GetCommonRectCases) {
  struct TCase {
    int32_t X1, Y1, W, H, X2, Y2;
    bool Result;
    int32_t EX1, EY1, EW, EH, EX2, EY2;
  };
  // Cutting one side moves the other by the same amount. In the second case X1 = -3 becomes 0, the
  // width drops from 5 to 2 and X2 rises to 3. A negative source start of (-1, -2) likewise pushes
  // the destination to (1, 2).
  const std::vector<TCase> cases = {
      {0, 0, 4, 4, 0, 0, true, 0, 0, 4, 4, 0, 0},    {-3, 1, 5, 2, 0, 0, true, 0, 1, 2, 2, 3, 0},
      {2, 2, 10, 10, 0, 0, true, 2, 2, 2, 2, 0, 0},  // destination 4 x 4
      {0, 0, 4, 4, -1, -2, true, 1, 2, 3, 2, 0, 0},  // source 6 x 6
      {4, 0, 1, 1, 0, 0, false, 4, 0, 1, 1, 0, 0},   {0, 0, 2, 2, 6, 0, false, 0, 0, 2, 2, 6, 0},
      {-2, 0, 2, 2, 0, 0, false, -2, 0, 2, 2, 0, 0},
  };
  for (const TCase& c : cases) {
    int32_t x1 = c.X1, y1 = c.Y1, w = c.W, h = c.H, x2 = c.X2, y2 = c.Y2;
    EXPECT_EQ(GetCommonRect(x1, y1, w, h, x2, y2, TSize{4, 4}, TSize{6, 6}), c.Result);
    // Without an overlap just the return value is compared, so callers shouldn't rely on the six
    // numbers after a false result.
    if (c.Result) {
      EXPECT_EQ(std::vector<int32_t>({x1, y1, w, h, x2, y2}),
                std::vector<int32_t>({c.EX1, c.EY1, c.EW, c.EH, c.EX2, c.EY2}));
    }
  }
}

TEST(DirectBitmap, DuplicateAndConvertBitmap) {
  TRef<TDirectBitmap> src = Numbered32(3, 2);
  TRef<TBitmap> dup = src->Duplicate();
  ASSERT_TRUE(dup);
  EXPECT_NE(dup.Get(), src.Get());
  auto* d = dynamic_cast<TDirectBitmap*>(dup.Get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Rows32, src->Rows32);
  TRef<TBitmap> rgb = ConvertBitmap(src.Get(), PF_BGR8, ClassOf<TDirectBitmap>());
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->PixelFormat, PF_BGR8);
  EXPECT_EQ(static_cast<TDirectBitmap*>(rgb.Get())->Rows24[1][2], (TFColor{2, 1, 3}));
  // A base class satisfies the class check, and a null format or class places no demand on the
  // bitmap.
  EXPECT_TRUE(CheckBitmapFormat(rgb.Get(), PF_BGR8, ClassOf<TBitmap>()));
  EXPECT_TRUE(CheckBitmapFormat(rgb.Get(), nullptr, nullptr));
  EXPECT_FALSE(CheckBitmapFormat(rgb.Get(), PF_BGRA8, nullptr));
  EXPECT_EQ(AllocDirectBitmapDefault(2, 2, PF_BGRA8, nullptr, nullptr, nullptr), nullptr);
  test::TStdOutCapture out;
  EXPECT_EQ(ConvertBitmap(nullptr, PF_BGR8, nullptr), nullptr);
  EXPECT_TRUE(out.Contains("Assertion: ConvertBitmap - Bitmap not Assigned"));
}

}  // namespace
}  // namespace orv
