/*
 * Checks the functions that resize, halve, blur, flip, rotate and convert whole bitmaps, mainly by
 * comparing chosen pixels with values worked out by hand. Many sources carry a pattern in which
 * the channels encode the pixel's own coordinates, so a misplaced pixel shows where it came from.
 * Resizing, quarter turns and conversions write into a destination that the test allocates
 * beforehand with the wanted size and format; blurs, vertical flips and half turns change the
 * bitmap in place. Progress callbacks and the messages for unsuitable layouts are covered as well,
 * the latter by capturing standard output around the call.
 */
#include "imaging/SysBitmapUtils.h"

#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A 32-bit bitmap whose pixel (x, y) is (x, y, 10 x + y, 255 - x).
TRef<TSysBitmap> Numbered(int32_t w, int32_t h, TPixelFormat* format = nullptr) {
  TRef<TSysBitmap> bmp = AllocDirectSysBitmap(w, h, format ? format : PF_BGRA8);
  // The pixel size decides how much of the pattern is stored: PF_BGR8 takes the first three bytes
  // and drops 255 - x. The pattern has four bytes, so a format with larger pixels must not be
  // passed.
  const int32_t bpp = bmp->PixelSize();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // In memory order the bytes are B, G, R, A, so B tells the column and G the row. Values wrap
      // above 255: pixel (26, 0) would have R = 4, which is why the bitmaps built here stay small.
      const uint8_t px[4] = {uint8_t(x), uint8_t(y), uint8_t(10 * x + y), uint8_t(255 - x)};
      std::copy_n(px, bpp, bmp->ScanLines[size_t(y)] + x * bpp);
    }
  return bmp;
}

// Returns a copy, so the result stays comparable after the bitmap changes. The coordinates are not
// checked and must lie inside the bitmap.
std::vector<uint8_t> PixelBytes(const TRef<TSysBitmap>& bmp, int32_t x, int32_t y) {
  const int32_t bpp = bmp->PixelSize();
  const uint8_t* p = bmp->ScanLines[size_t(y)] + x * bpp;
  return std::vector<uint8_t>(p, p + bpp);
}

bool SamePixels(const TRef<TSysBitmap>& a, const TRef<TSysBitmap>& b) {
  // The sizes must be compared first, because the loop uses the bounds of a for both bitmaps.
  // Pixels of different byte size compare as unequal vectors, and bytes beyond the width are not
  // looked at.
  if (a->Width != b->Width || a->Height != b->Height) return false;
  for (int32_t y = 0; y < a->Height; ++y)
    for (int32_t x = 0; x < a->Width; ++x)
      if (PixelBytes(a, x, y) != PixelBytes(b, x, y)) return false;
  return true;
}

TEST(NearestResize, KeepsTruncatedSourcePixels) {
  TRef<TSysBitmap> row = Numbered(4, 1);
  TRef<TSysBitmap> half = AllocDirectSysBitmap(2, 1, PF_BGRA8);
  // Going from 4 to 2 columns advances two source pixels per destination pixel, so column 1 reads
  // source column 2, whose B is 2.
  Bmp32_NearestResize(row.Get(), half.Get());
  EXPECT_EQ(half->Pixels32[0][0].B, 0);
  EXPECT_EQ(half->Pixels32[0][1].B, 2);
  TRef<TSysBitmap> twice = AllocDirectSysBitmap(8, 2, PF_BGRA8);
  Bmp32_NearestResize(row.Get(), twice.Get());
  // Going from 4 to 8 columns advances half a pixel, truncated: columns 0 and 1 read 0, columns 2
  // and 3 read 1. Both destination rows come from the single source row.
  for (int32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(twice->Pixels32[0][x].B, x / 2);
    EXPECT_EQ(twice->Pixels32[1][x].B, x / 2);
  }
  TRef<TSysBitmap> rgb = Numbered(3, 3, PF_BGR8);
  TRef<TSysBitmap> rgbOut = AllocDirectSysBitmap(2, 2, PF_BGR8);
  Bmp24_NearestResize(rgb.Get(), rgbOut.Get());
  EXPECT_EQ(rgbOut->Pixels24[1][1], rgb->Pixels24[1][1]);  // 3 * 65536 / 2 = 1.5: pixel 1
}

// A 3 x 3 source gives a 2 x 2 level, with destination (x, y) centred on source (2x, 2y). Each of
// the four centres is therefore a corner, and each result depends on how missing neighbours are
// replaced.
TEST(MipLevel, FilterClampsAtTheEdges) {
  TRef<TSysBitmap> src = AllocDirectSysBitmap(3, 3, PF_GRAY8);
  const uint8_t v[3][3] = {{16, 32, 48}, {64, 80, 96}, {112, 128, 144}};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) src->Pixels8[y][x] = v[y][x];
  TRef<TSysBitmap> dst = AllocDirectSysBitmap(2, 2, PF_GRAY8);
  Bmp8_MakeMipLevel(src.Get(), dst.Get());
  // Filter at (0, 0) with row and column -1 read as 0, at (2, 2) with 3 read as 2.
  auto filter = [&](int32_t cx, int32_t cy) {
    // The products of these weights add up to 16, hence the shift by 4 at the end. At a corner the
    // clamped reads give the corner pixel a weight of 9: at (0, 0) the sum is 9 * 16 + 3 * 32 + 3
    // * 64 + 80 = 512, and the result is 32.
    static const int32_t w[3] = {1, 2, 1};
    int32_t sum = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx)
        sum += w[dy + 1] * w[dx + 1] * v[std::clamp(cy + dy, 0, 2)][std::clamp(cx + dx, 0, 2)];
    return sum >> 4;
  };
  EXPECT_EQ(dst->Pixels8[0][0], filter(0, 0));
  // The same sum with its nine terms written out, so the expectation does not rest on the lambda
  // alone.
  EXPECT_EQ(dst->Pixels8[0][0], (4 * 16 + 2 * 32 + 2 * 16 + 2 * 64 + 2 * 16 + 80 + 64 + 32 + 16) >> 4);
  EXPECT_EQ(dst->Pixels8[1][1], filter(2, 2));
  EXPECT_EQ(dst->Pixels8[0][1], filter(2, 0));
  EXPECT_EQ(dst->Pixels8[1][0], filter(0, 2));
}

TEST(MipLevel, UniformStaysUniformAndOneByOneCopies) {
  for (TPixelFormat* f : {PF_BGR8, PF_BGRA8}) {
    TRef<TSysBitmap> src = AllocDirectSysBitmap(7, 5, f);
    // Weights adding up to 16 must give a constant back exactly, for example 16 * 201 >> 4 = 201.
    // The odd size 7 x 5 halves to 4 x 3, rounded up, so the edge handling takes part too.
    src->FillRect(Rect(0, 0, 7, 5), TFColorA{201, 3, 77, 130});
    TRef<TSysBitmap> dst = AllocDirectSysBitmap(4, 3, f);
    if (f == PF_BGR8)
      Bmp24_MakeMipLevel(src.Get(), dst.Get());
    else
      Bmp32_MakeMipLevel(src.Get(), dst.Get());
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(PixelBytes(dst, x, y), PixelBytes(src, 0, 0)) << x << "," << y;
  }
  TRef<TSysBitmap> one = Numbered(1, 1);
  TRef<TSysBitmap> out = AllocDirectSysBitmap(1, 1, PF_BGRA8);
  Bmp32_MakeMipLevel(one.Get(), out.Get());
  EXPECT_EQ(PixelBytes(out, 0, 0), PixelBytes(one, 0, 0));
}

TEST(MipLevel, ProgressCallsAndWrongLayouts) {
  TRef<TSysBitmap> src = Numbered(5, 3);
  TRef<TSysBitmap> dst = AllocDirectSysBitmap(3, 2, PF_BGRA8);
  std::vector<float> calls;
  // The callback belongs to the source, although the step follows the destination height: with two
  // rows it is 1/3, and the third call reports 2/3.
  src->OnProgress = [&](float p) {
    calls.push_back(p);
    return true;
  };
  Bmp32_MakeMipLevel(src.Get(), dst.Get());
  // Step 1 / (destination height + 1): three calls, then the final one.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_FLOAT_EQ(calls[2], 2.0f / 3.0f);
  EXPECT_EQ(calls.back(), 1.0f);
  test::TStdOutCapture out;
  // The size is right and just the format differs, so the message must come from the format. The
  // black pixel checked below shows that nothing was written.
  TRef<TSysBitmap> wrong = AllocDirectSysBitmap(3, 2, PF_BGR8);
  Bmp32_MakeMipLevel(src.Get(), wrong.Get());
  EXPECT_TRUE(out.Contains("Assertion:  at SysBitmapUtils.cpp")) << out.Text();
  EXPECT_EQ(wrong->Pixels24[0][0], (TFColor{0, 0, 0}));
}

TEST(SimpleBlur, BoxFilterInsideTheRectangle) {
  TRef<TSysBitmap> bmp = Numbered(4, 3);
  TRef<TSysBitmap> before = Numbered(4, 3);
  Bmp32_SimpleBlur(bmp.Get(), Rect(1, 1, 2, 2));  // 1 x 1: nothing changes
  EXPECT_TRUE(SamePixels(bmp, before));
  // The R values in column 1 are 10, 11 and 12. Each is averaged with the value below it before
  // that one changes, giving 10 and 11 after truncation; the last row has nothing below it and
  // keeps 12.
  Bmp32_SimpleBlur(bmp.Get(), Rect(1, 0, 2, 3));  // one column: only the vertical pass
  EXPECT_EQ(bmp->Pixels32[0][1].R, (10 + 11) >> 1);
  EXPECT_EQ(bmp->Pixels32[1][1].R, (11 + 12) >> 1);
  EXPECT_EQ(bmp->Pixels32[2][1].R, 12);
  EXPECT_EQ(bmp->Pixels32[0][0], before->Pixels32[0][0]);
  TRef<TSysBitmap> rgb = Numbered(3, 2, PF_BGR8);
  // The rectangle reaches beyond the bitmap on all sides and is cut to 3 x 2.
  Bmp24_SimpleBlur(rgb.Get(), Rect(-5, -5, 50, 50));
  // Horizontal then vertical, each truncated.
  const int32_t h00 = (0 + 10) >> 1, h10 = (1 + 11) >> 1;
  // The horizontal pass leaves 5 and 6 in column 0, and the vertical pass turns them into (5 + 6)
  // >> 1 = 5.
  EXPECT_EQ(rgb->Pixels24[0][0].R, (h00 + h10) >> 1);
  EXPECT_EQ(rgb->Pixels24[0][2].R, (20 + 21) >> 1);  // last column keeps its horizontal value
  // The bottom right pixel has neither a right nor a lower neighbour, so both passes leave it
  // alone.
  EXPECT_EQ(rgb->Pixels24[1][2].R, 21);
}

TEST(HorSimpleBlur, AmountMovesTowardTheRightNeighbour) {
  struct TCase {
    int32_t Amount;
    uint8_t First, Last;
  };
  // Amount is a weight out of 256: the first R is 0 and its neighbour 10, so 128 gives 5 and 256
  // takes over the neighbour completely. The last column has no right neighbour and keeps 20.
  for (const TCase& c : std::vector<TCase>{{0, 0, 20}, {256, 10, 20}, {128, 5, 20}}) {
    TRef<TSysBitmap> bmp = Numbered(3, 2, PF_BGR8);
    Bmp24_HorSimpleBlur(bmp.Get(), c.Amount);
    EXPECT_EQ(bmp->Pixels24[0][0].R, c.First) << c.Amount;
    EXPECT_EQ(bmp->Pixels24[0][2].R, c.Last) << c.Amount;
  }
}

TEST(Flips, RevertYAndRotations) {
  TRef<TSysBitmap> odd = Numbered(2, 3);
  // This copy of the row table is compared after the flip: the contents of the rows must be
  // exchanged, not the row pointers, so pointers held by others keep their row index.
  const TScanLines table = odd->ScanLines;
  Bmp32RevertY(odd.Get());
  EXPECT_EQ(odd->Pixels32[0][1].G, 2);
  EXPECT_EQ(odd->Pixels32[1][1].G, 1);  // the middle row stays
  EXPECT_EQ(odd->Pixels32[2][1].G, 0);
  EXPECT_EQ(odd->ScanLines, table);
  TRef<TSysBitmap> rgb = Numbered(2, 2, PF_BGR8);
  Bmp24RevertY(rgb.Get());
  EXPECT_EQ(rgb->Pixels24[0][0].G, 1);

  for (TPixelFormat* f : {PF_BGRA8, PF_BGR8}) {
    const bool is32 = f == PF_BGRA8;
    TRef<TSysBitmap> src = Numbered(5, 3, f);
    // A quarter turn needs a destination with width and height exchanged. Applying it twice gives
    // the original size back, which allows the comparison with the in-place half turn.
    TRef<TSysBitmap> quarter = AllocDirectSysBitmap(3, 5, f);
    TRef<TSysBitmap> half = AllocDirectSysBitmap(5, 3, f);
    (is32 ? Bmp32_Rotate90CW : Bmp24_Rotate90CW)(src.Get(), quarter.Get());
    // Destination (i, j) is source (j, H - 1 - i).
    EXPECT_EQ(PixelBytes(quarter, 0, 4), PixelBytes(src, 4, 2));
    EXPECT_EQ(PixelBytes(quarter, 2, 0), PixelBytes(src, 0, 0));
    (is32 ? Bmp32_Rotate90CW : Bmp24_Rotate90CW)(quarter.Get(), half.Get());
    TRef<TSysBitmap> turned = Numbered(5, 3, f);
    (is32 ? Bmp32_Rotate180 : Bmp24_Rotate180)(turned.Get());
    EXPECT_TRUE(SamePixels(half, turned));
    EXPECT_EQ(PixelBytes(turned, 0, 0), PixelBytes(src, 4, 2));
    EXPECT_EQ(PixelBytes(turned, 1, 1), PixelBytes(src, 3, 1));  // the middle row reversed
    TRef<TSysBitmap> back = AllocDirectSysBitmap(5, 3, f);
    TRef<TSysBitmap> ccw = AllocDirectSysBitmap(3, 5, f);
    (is32 ? Bmp32_Rotate90CCW : Bmp24_Rotate90CCW)(src.Get(), ccw.Get());
    // The counterclockwise turn takes destination (i, j) from source (W - 1 - j, i), so (0, 4) is
    // source (0, 0). Turning the result clockwise must restore the source.
    EXPECT_EQ(PixelBytes(ccw, 0, 4), PixelBytes(src, 0, 0));
    (is32 ? Bmp32_Rotate90CW : Bmp24_Rotate90CW)(ccw.Get(), back.Get());
    EXPECT_TRUE(SamePixels(back, src));
  }
  test::TStdOutCapture out;
  TRef<TSysBitmap> src = Numbered(5, 3);
  // This has the source's own size instead of 3 x 5, so the turn is refused with a message and the
  // destination stays zero.
  TRef<TSysBitmap> wrongSize = AllocDirectSysBitmap(5, 3, PF_BGRA8);
  Bmp32_Rotate90CW(src.Get(), wrongSize.Get());
  EXPECT_TRUE(out.Contains("Assertion: "));
  EXPECT_EQ(wrongSize->Pixels32[0][0], (TFColorA{0, 0, 0, 0}));
}

TEST(Flips, RotationProgressStopStillEndsWithTheFinalCall) {
  TRef<TSysBitmap> bmp = Numbered(2, 4);
  std::vector<float> calls;
  // Returning false on the second call stops the work. Four rows make two pairs, so the step is
  // 0.5 and the stop falls between rows 0 and 3, already exchanged, and rows 1 and 2.
  bmp->OnProgress = [&](float p) {
    calls.push_back(p);
    return calls.size() < 2;
  };
  Bmp32_Rotate180(bmp.Get());
  EXPECT_EQ(calls, (std::vector<float>{0.0f, 0.5f, 1.0f}));
  EXPECT_EQ(bmp->Pixels32[0][0].G, 3);  // the first pair was exchanged
  EXPECT_EQ(bmp->Pixels32[1][0].G, 1);  // the second was not
}

TEST(FormatConversions, WidenAndLookUp) {
  TRef<TSysBitmap> white = AllocDirectSysBitmap(2, 1, PF_RGB565);
  white->FillRect(Rect(0, 0, 2, 1), TFColorA{255, 255, 255, 255});
  TRef<TSysBitmap> rgb = AllocDirectSysBitmap(2, 1, PF_BGR8);
  Bmp565_To_Bmp24(white.Get(), rgb.Get());
  // Channels are widened by shifting, without filling the low bits: 31 << 3 = 248 for five bits
  // and 63 << 2 = 252 for six. White therefore does not become 255.
  EXPECT_EQ(rgb->Pixels24[0][1], (TFColor{248, 252, 248}));
  TRef<TSysBitmap> rgba = AllocDirectSysBitmap(2, 1, PF_BGRA8);
  BGR8_To_BGRA8(rgb.Get(), rgba.Get());
  EXPECT_EQ(rgba->Pixels32[0][0], (TFColorA{248, 252, 248, 255}));
  TRef<TSysBitmap> alpha = AllocDirectSysBitmap(2, 1, PF_ALPHA8);
  // The 8-bit value is an index into the palette: 7 gives 7 * 3 + 1000 = 1021, while the untouched
  // pixel gives entry 0, which is 1000.
  alpha->Pixels8[0][1] = 7;
  std::vector<uint16_t> palette(256);
  for (size_t i = 0; i < 256; ++i) palette[i] = uint16_t(i * 3 + 1000);
  TRef<TSysBitmap> out = AllocDirectSysBitmap(2, 1, PF_RGB565);
  BmpY8_ToR5G6B5(alpha.Get(), out.Get(), palette);
  EXPECT_EQ(out->Pixels16[0][0], 1000);
  EXPECT_EQ(out->Pixels16[0][1], 1021);
  test::TStdOutCapture capture;
  // Two refused calls, each expected to print one line: the first has source and destination
  // formats exchanged, the second a palette of 10 entries instead of 256.
  BGR8_To_BGRA8(rgba.Get(), rgb.Get());
  BmpY8_ToR5G6B5(alpha.Get(), out.Get(), std::span<const uint16_t>(palette).first(10));
  EXPECT_EQ(capture.Lines().size(), 2u);
}

}  // namespace
}  // namespace orv
