/*
 * Checks bilinear resizing, the TBitmapParams views it works on, byte mixing, and the recovery of
 * alpha from rendered pixels. Bitmaps get a known byte pattern or a few hand-set pixels, go
 * through the routine under test, and are compared with values worked out by hand. Raw routines
 * such as BilinearResize8 take views whose row pointers lead into a caller's buffer, so that
 * buffer has to outlive the view. Several tests rely on newly allocated bitmaps and buffers being
 * zero. Refused input must leave the destination as it was.
 */
#include "imaging/SysBilinearUtils.h"

#include <vector>

#include <gtest/gtest.h>

#include "imaging/SysBitmapAlphaUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A bitmap whose byte b of pixel (x, y) is (x * 7 + y * 13 + b * 29) mod 256.
TRef<TSysBitmap> Patterned(int32_t w, int32_t h, TPixelFormat* format) {
  TRef<TSysBitmap> bmp = AllocDirectSysBitmap(w, h, format);
  const int32_t bpp = bmp->PixelSize();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t b = 0; b < bpp; ++b)
        bmp->ScanLines[size_t(y)][x * bpp + b] = uint8_t(x * 7 + y * 13 + b * 29);
  return bmp;
}

std::vector<uint8_t> Pixel(const TRef<TSysBitmap>& bmp, int32_t x, int32_t y) {
  const int32_t bpp = bmp->PixelSize();
  const uint8_t* p = bmp->ScanLines[size_t(y)] + x * bpp;
  return std::vector<uint8_t>(p, p + bpp);
}

// Walks by Width instead of copying whole scan lines, so bytes that may lie past the last pixel of
// a row never enter a comparison.
std::vector<uint8_t> AllBytes(const TRef<TSysBitmap>& bmp) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < bmp->Height; ++y)
    for (int32_t x = 0; x < bmp->Width; ++x) {
      const std::vector<uint8_t> p = Pixel(bmp, x, y);
      out.insert(out.end(), p.begin(), p.end());
    }
  return out;
}

TPixelFormat* FormatOfBits(int32_t bits) {
  return bits == 8 ? PF_GRAY8 : bits == 24 ? PF_BGR8 : PF_BGRA8;
}

// Ends line up with ends, so column x reads source position x * (2 - 1) / (3 - 1): 0, 0.5 and 1.
// The middle is 255 * 128 / 256 = 127.5, cut to 127. The one source row has to serve both
// destination rows.
TEST(BilinearResize, RowOfTwoToThreeMixesHalfWay) {
  for (int32_t bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    TRef<TSysBitmap> src = AllocDirectSysBitmap(2, 1, FormatOfBits(bits));
    const int32_t bpp = src->PixelSize();
    // Sets only the second pixel, alpha included at 32 bits; the first one counts on the new
    // bitmap being zero.
    std::fill_n(src->ScanLines[0] + bpp, bpp, uint8_t(255));
    TRef<TSysBitmap> dst = AllocDirectSysBitmap(3, 2, FormatOfBits(bits));
    ASSERT_TRUE(BilinearResizeAuto(dst.Get(), src.Get()));
    for (int32_t y = 0; y < 2; ++y) {
      EXPECT_EQ(Pixel(dst, 0, y), std::vector<uint8_t>(size_t(bpp), 0));
      EXPECT_EQ(Pixel(dst, 1, y), std::vector<uint8_t>(size_t(bpp), 127));
      EXPECT_EQ(Pixel(dst, 2, y), std::vector<uint8_t>(size_t(bpp), 255));
    }
  }
}

TEST(BilinearResize, ColumnOfTwoToThreeMixesRows) {
  TRef<TSysBitmap> src = AllocDirectSysBitmap(2, 2, PF_BGRA8);
  src->FillRect(TRect{0, 1, 2, 2}, FColorA(255, 255, 255, 255));
  TRef<TSysBitmap> dst = AllocDirectSysBitmap(2, 3, PF_BGRA8);
  ASSERT_TRUE(BilinearResizeAuto(dst.Get(), src.Get()));
  EXPECT_EQ(dst->Pixels32[0][1], FColorA(0, 0, 0, 0));
  EXPECT_EQ(dst->Pixels32[1][1], FColorA(127, 127, 127, 127));
  EXPECT_EQ(dst->Pixels32[2][1], FColorA(255, 255, 255, 255));
}

TEST(BilinearResize, SameSizeCopiesEveryByte) {
  for (int32_t bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    TRef<TSysBitmap> src = Patterned(7, 5, FormatOfBits(bits));
    TRef<TSysBitmap> dst = AllocDirectSysBitmap(7, 5, FormatOfBits(bits));
    ASSERT_TRUE(BilinearResizeAuto(dst.Get(), src.Get()));
    EXPECT_EQ(AllBytes(dst), AllBytes(src));
  }
}

TEST(BilinearResize, OnePixelSourceFillsDestination) {
  for (int32_t bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    TRef<TSysBitmap> src = Patterned(1, 1, FormatOfBits(bits));
    std::fill_n(src->ScanLines[0], src->PixelSize(), uint8_t(200));
    // One byte differs from the rest, so mixed-up or spread channels would be caught at 24 and 32
    // bits; at 8 bits this is the whole pixel.
    src->ScanLines[0][0] = 17;
    TRef<TSysBitmap> dst = AllocDirectSysBitmap(5, 4, FormatOfBits(bits));
    ASSERT_TRUE(BilinearResizeAuto(dst.Get(), src.Get()));
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(Pixel(dst, x, y), Pixel(src, 0, 0)) << x << "," << y;
  }
}

// A destination one pixel wide or high has no second end to align, as size - 1 is 0. The expected
// choice is not symmetric: one column takes source column 5, the last, while one row takes row 0.
TEST(BilinearResize, OneColumnKeepsLastColumnAndOneRowFirstRow) {
  for (int32_t bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    TRef<TSysBitmap> src = Patterned(6, 4, FormatOfBits(bits));
    TRef<TSysBitmap> column = AllocDirectSysBitmap(1, 4, FormatOfBits(bits));
    ASSERT_TRUE(BilinearResizeAuto(column.Get(), src.Get()));
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(Pixel(column, 0, y), Pixel(src, 5, y));
    TRef<TSysBitmap> row = AllocDirectSysBitmap(6, 1, FormatOfBits(bits));
    ASSERT_TRUE(BilinearResizeAuto(row.Get(), src.Get()));
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(Pixel(row, x, 0), Pixel(src, x, 0));
  }
}

TEST(BilinearResize, CornersAlignAndInteriorStaysBetweenNeighbours) {
  // A horizontal ramp stays monotone, and the corners are the source corners.
  TRef<TSysBitmap> src = AllocDirectSysBitmap(5, 3, PF_GRAY8);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) src->ScanLines[size_t(y)][x] = uint8_t(x * 60);
  // Both directions step by 1/3: (5 - 1) / (13 - 1) and (3 - 1) / (7 - 1). The source rows are
  // identical ramps, so mixing rows must not change a value.
  TRef<TSysBitmap> dst = AllocDirectSysBitmap(13, 7, PF_GRAY8);
  ASSERT_TRUE(BilinearResizeAuto(dst.Get(), src.Get()));
  for (int32_t y = 0; y < 7; ++y) {
    EXPECT_EQ(dst->ScanLines[size_t(y)][0], 0);
    EXPECT_EQ(dst->ScanLines[size_t(y)][12], 240);
    // Positions 0, 1/3, 2/3, 1 ... of 60-steps: x * 4 / 12 source pixels.
    EXPECT_EQ(dst->ScanLines[size_t(y)][3], 60);
    // A third is held as 85, which is 256 / 3 cut down, so 5100 / 256 = 19.9 ends as 19 and not as
    // the 20 of exact arithmetic.
    EXPECT_EQ(dst->ScanLines[size_t(y)][1], 19);  // 60 * 85 / 256
    for (int32_t x = 1; x < 13; ++x)
      EXPECT_GE(dst->ScanLines[size_t(y)][x], dst->ScanLines[size_t(y)][x - 1]);
  }
}

TEST(BilinearResize, RefusesOtherDepthsAndMixedFormats) {
  struct Case {
    TPixelFormat* Dst;
    TPixelFormat* Src;
  };
  // The first two pairs agree in format but have depths other than 8, 24 and 32. The last two
  // differ in format; PF_BGRA8 against PF_PREMULBGRA8 shows that equal pixel size is not enough.
  for (const Case& c : {Case{PF_RGB565, PF_RGB565}, Case{PF_BGRA16, PF_BGRA16}, Case{PF_BGRA8, PF_BGR8},
                        Case{PF_BGRA8, PF_PREMULBGRA8}}) {
    TRef<TSysBitmap> src = Patterned(4, 4, c.Src);
    TRef<TSysBitmap> dst = Patterned(3, 3, c.Dst);
    const std::vector<uint8_t> before = AllBytes(dst);
    EXPECT_FALSE(BilinearResizeAuto(dst.Get(), src.Get()));
    EXPECT_EQ(AllBytes(dst), before);
  }
  EXPECT_FALSE(BilinearResizeAuto(nullptr, nullptr));
}

// Goes from a TDirectBitmap to a TSysBitmap and back, so both argument orders are covered.
// Shrinking 3 to 2 reads position x * 2 / 1, so column 1 comes straight from source column 2 and
// is 255 again.
TEST(BilinearResize, DirectAndSystemBitmapsMix) {
  TRef<TDirectBitmap> src = New<TDirectBitmap>(2, 1, PF_BGR8);
  src->Rows24[0][1] = TFColor{255, 255, 255};
  TRef<TSysBitmap> dst = AllocDirectSysBitmap(3, 1, PF_BGR8);
  ASSERT_TRUE(BilinearResizeAuto(dst.Get(), src.Get()));
  EXPECT_EQ(dst->Pixels24[0][1], (TFColor{127, 127, 127}));
  TRef<TDirectBitmap> back = New<TDirectBitmap>(2, 1, PF_BGR8);
  ASSERT_TRUE(BilinearResizeAuto(back.Get(), dst.Get()));
  EXPECT_EQ(back->Rows24[0][1], (TFColor{255, 255, 255}));
}

TEST(BilinearResize, SourcesWiderThanSixteenBitIndexes) {
  // Column 70000 would wrap to 4464 with a 16-bit index.
  constexpr int32_t w = 70001;
  TByteDynArray srcBuf, dstBuf;
  const TBitmapParams src = AllocMemBitmap(w, 2, 8, srcBuf);
  // Rows are packed without gaps, so row 1 starts at srcBuf[w]. The period 251 exposes a wrapped
  // index: 70000 % 251 is 222, while 4464 % 251 is 197.
  for (int32_t x = 0; x < w; ++x) srcBuf[size_t(x)] = srcBuf[size_t(w + x)] = uint8_t(x % 251);
  const TBitmapParams dst = AllocMemBitmap(3, 2, 8, dstBuf);
  BilinearResize8(dst, src);
  EXPECT_EQ(dstBuf[0], 0);
  EXPECT_EQ(dstBuf[1], 35000 % 251);
  EXPECT_EQ(dstBuf[2], 70000 % 251);
}

// What happens to the fourth destination byte depends on the source: with two rows it keeps its 9,
// with a single row it is set to 0.
TEST(BilinearResize, TwentyFourToThirtyTwoKeepsOrClearsFourthByte) {
  TByteDynArray srcBuf, dstBuf;
  const TBitmapParams src = AllocMemBitmap(2, 2, 24, srcBuf);
  std::fill(srcBuf.begin(), srcBuf.end(), uint8_t(100));
  const TBitmapParams dst = AllocMemBitmap(3, 2, 32, dstBuf);
  std::fill(dstBuf.begin(), dstBuf.end(), uint8_t(9));
  BilinearResize24To32(dst, src);
  for (size_t i = 0; i < dstBuf.size(); ++i) EXPECT_EQ(dstBuf[i], i % 4 == 3 ? 9 : 100) << i;

  const TBitmapParams row = AllocMemBitmap(2, 1, 24, srcBuf);
  // Exactly the 2 * 3 bytes AllocMemBitmap has just sized. The row pointers lead into this buffer,
  // so a longer list could move the storage and leave them dangling.
  srcBuf = {0, 0, 0, 255, 255, 255};
  std::fill(dstBuf.begin(), dstBuf.end(), uint8_t(9));
  BilinearResize24To32(dst, row);
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 127, 127, 127, 0, 255, 255, 255, 0};
  EXPECT_EQ(std::vector<uint8_t>(dstBuf.begin(), dstBuf.begin() + 12), expected);
  EXPECT_EQ(std::vector<uint8_t>(dstBuf.begin() + 12, dstBuf.end()), expected);
}

TEST(BilinearResize, WrongDepthIsReportedAndWritesNothing) {
  TByteDynArray srcBuf, dstBuf;
  const TBitmapParams src = AllocMemBitmap(2, 2, 24, srcBuf);
  const TBitmapParams dst = AllocMemBitmap(3, 3, 8, dstBuf);
  std::fill(srcBuf.begin(), srcBuf.end(), uint8_t(50));
  // Must exist before the call, since the assertion text is looked for on standard output; the
  // call is expected to return instead of ending the program.
  test::TStdOutCapture out;
  BilinearResize32(dst, src);
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_EQ(dstBuf, TByteDynArray(9, 0));
}

TEST(BitmapParams, ViewsOfSubRectangles) {
  TRef<TSysBitmap> bmp = Patterned(4, 3, PF_BGR8);
  // The rectangle is cut to 4 x 3. As it then covers the whole bitmap, the view shares the
  // bitmap's own ScanLines table instead of building one.
  const TBitmapParams whole = SysBitmap2BitmapParamsEx(bmp.Get(), TRect{0, 0, 10, 10});
  EXPECT_EQ(whole.Rows, bmp->ScanLines.data());
  EXPECT_EQ(whole.Width, 4);
  EXPECT_EQ(whole.Height, 3);
  EXPECT_EQ(whole.BitsPerPixel, 24);
  const TBitmapParams inner = SysBitmap2BitmapParamsEx(bmp.Get(), TRect{1, 1, 4, 3});
  EXPECT_NE(inner.Rows, bmp->ScanLines.data());
  EXPECT_EQ(inner.Width, 3);
  EXPECT_EQ(inner.Height, 2);
  EXPECT_EQ(inner.Rows[0], bmp->ScanLines[1] + 3);
  EXPECT_EQ(inner.Rows[1], bmp->ScanLines[2] + 3);
  const TBitmapParams outside = SysBitmap2BitmapParamsEx(bmp.Get(), TRect{5, 5, 8, 8});
  EXPECT_EQ(outside.Width, 0);
  EXPECT_EQ(outside.Height, 0);

  TRef<TDirectBitmap> direct = New<TDirectBitmap>(4, 3, PF_BGRA8);
  const TBitmapParams d = DirectBitmap2BitmapParamsEx(direct.Get(), TRect{2, 1, 4, 3});
  EXPECT_EQ(d.Width, 2);
  EXPECT_EQ(d.Rows[0], reinterpret_cast<uint8_t*>(direct->Rows32[1].data() + 2));
  TRef<TDirectBitmap> gray = New<TDirectBitmap>(4, 3, PF_GRAY8);
  EXPECT_EQ(DirectBitmap2BitmapParams(gray.Get()).Rows[2], gray->Rows8[2].data());
}

TEST(BitmapParams, MemoryBitmapPacksZeroedRows) {
  // Starts with five bytes of 7 to show that old content is dropped: 3 * 2 * 3 = 18 zero bytes
  // remain, with row 1 at offset 9.
  TByteDynArray buf(5, 7);
  const TBitmapParams p = AllocMemBitmap(3, 2, 24, buf);
  EXPECT_EQ(buf, TByteDynArray(18, 0));
  EXPECT_EQ(p.Rows[1], buf.data() + 9);
  const TBitmapParams none = AllocMemBitmap(-2, 4, 0, buf);
  EXPECT_EQ(none.Width, 0);
  EXPECT_EQ(none.BitsPerPixel, 1);
  EXPECT_TRUE(buf.empty());
}

TEST(MixBytesAlpha, LanesStayWithinOneOfTheByteFormula) {
  std::vector<uint8_t> a(23), b(23), out(23);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = uint8_t(i * 37 + 5);
    b[i] = uint8_t(250 - i * 11);
  }
  for (int32_t alpha : {0, 1, 77, 128, 255, 256}) {
    MixBytesAlpha(out.data(), b.data(), a.data(), int32_t(out.size()), alpha);
    for (size_t i = 0; i < out.size(); ++i) {
      // Division cuts toward zero, so a falling value rounds up toward a. At i = 20, a is 233 and
      // b is 30; alpha 77 gives 77 * -203 / 256 = -61 and thus 172, where a shift would give 171.
      const int32_t exact = a[i] + alpha * (int32_t(b[i]) - a[i]) / 256;
      if (i >= 20)  // the tail bytes use the exact formula
        EXPECT_EQ(out[i], exact) << alpha << " " << i;
      else
        EXPECT_NEAR(out[i], exact, 1) << alpha << " " << i;
    }
    // At both ends the tolerance of one no longer applies: 0 must return a and 256 must return b,
    // lanes included.
    if (alpha == 0) {
      EXPECT_EQ(out, a);
    }
    if (alpha == 256) {
      EXPECT_EQ(out, b);
    }
  }
}

// Alpha is the blue on black minus the blue on white plus 255. In the third case 64 - 191 + 255 =
// 128; the straight form then divides, 64 * 255 / 128 = 127, while the premultiplied form keeps
// 64. The alpha already stored in OnBlack plays no part.
TEST(RestoreAlpha, AlphaFromBlackAndWhiteRenderings) {
  const TFColorA back = FColorA(1, 2, 3, 4);
  struct Case {
    TFColorA OnBlack;
    TFColor OnWhite;
    TFColorA Straight;
    TFColorA Premul;
  };
  const Case cases[] = {
      {FColorA(0, 0, 0, 9), TFColor{255, 255, 255}, back, CLA_TRANSPARENT},
      {FColorA(10, 20, 30, 9), TFColor{30, 20, 10}, FColorA(10, 20, 30, 255), FColorA(10, 20, 30, 255)},
      {FColorA(64, 64, 64, 9), TFColor{191, 191, 191}, FColorA(127, 127, 127, 128), FColorA(64, 64, 64, 128)},
      // Blue decides: 100 - 100 + 255.
      {FColorA(0, 0, 100, 0), TFColor{100, 255, 255}, FColorA(0, 0, 100, 255), FColorA(0, 0, 100, 255)},
  };
  TRef<TSysBitmap> black = AllocDirectSysBitmap(4, 1, PF_BGRA8);
  TRef<TSysBitmap> white = AllocDirectSysBitmap(4, 1, PF_BGR8);
  for (int32_t i = 0; i < 4; ++i) {
    black->Pixels32[0][i] = cases[i].OnBlack;
    white->Pixels24[0][i] = cases[i].OnWhite;
  }
  // RestoreAlpha overwrites its first bitmap, so the premultiplied run needs a copy taken before
  // that call.
  TRef<TSysBitmap> black2 = AllocDirectSysBitmap(4, 1, PF_PREMULBGRA8);
  std::copy_n(black->Pixels32[0], 4, black2->Pixels32[0]);
  RestoreAlpha(black.Get(), white.Get(), back);
  RestoreAlphaPremul(black2.Get(), white.Get());
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(black->Pixels32[0][i], cases[i].Straight) << i;
    EXPECT_EQ(black2->Pixels32[0][i], cases[i].Premul) << i;
  }
}

TEST(RestoreAlpha, SizedFormStaysInsideBothBitmapsAndRefusesWrongFormats) {
  TRef<TSysBitmap> black = AllocDirectSysBitmap(3, 2, PF_BGRA8);
  TRef<TSysBitmap> white = AllocDirectSysBitmap(2, 2, PF_BGR8);
  white->FillRect(TRect{0, 0, 2, 2}, FColorA(255, 255, 255, 255));
  // Asks for 1 x 5 on bitmaps two rows high, so the height is cut to 2. Zero on black against 255
  // on white gives alpha 0, so column 0 takes the back colour and column 1 stays as it was.
  RestoreAlpha(black.Get(), white.Get(), 1, 5, FColorA(9, 9, 9, 9));
  EXPECT_EQ(black->Pixels32[1][0], FColorA(9, 9, 9, 9));
  EXPECT_EQ(black->Pixels32[1][1], CLA_TRANSPARENT);
  RestoreAlpha(black.Get(), white.Get(), FColorA(8, 8, 8, 8));
  EXPECT_EQ(black->Pixels32[0][1], FColorA(8, 8, 8, 8));
  EXPECT_EQ(black->Pixels32[0][2], CLA_TRANSPARENT);  // outside the white rendering

  test::TStdOutCapture out;
  RestoreAlpha(white.Get(), black.Get(), FColorA(8, 8, 8, 8));
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_EQ(white->Pixels24[0][0], (TFColor{255, 255, 255}));
}

TEST(PremulAlpha, CorrectionByContent) {
  const TFColorA back = FColorA(10, 20, 30, 40);
  struct Case {
    TFColorA Pixel;
    bool Answer;
    bool AllZero;
    TFColorA After;
  };
  // Red 5 with alpha 0 cannot be premultiplied, as a channel would exceed its alpha, so that
  // bitmap is refused. 64 at alpha 128 is straightened to 64 * 255 / 128 = 127; at alpha 255
  // nothing changes.
  const Case cases[] = {
      {CLA_TRANSPARENT, true, true, back},
      {FColorA(5, 0, 0, 0), false, false, FColorA(5, 0, 0, 0)},
      {FColorA(64, 64, 64, 128), true, false, FColorA(127, 127, 127, 128)},
      {FColorA(64, 64, 64, 255), true, false, FColorA(64, 64, 64, 255)},
  };
  for (const Case& c : cases) {
    TRef<TSysBitmap> bmp = AllocDirectSysBitmap(2, 2, PF_BGRA8);
    bmp->Pixels32[1][1] = c.Pixel;
    bool allZero = false;
    // Has to run before IsPremulCorrected, which rewrites the pixels. The two answers differ only
    // for the all-zero bitmap: it has no alpha in use, yet its correction succeeds.
    EXPECT_EQ(IsAlphaEnabled(bmp.Get(), allZero), c.Answer && c.Pixel.A != 0);
    EXPECT_EQ(allZero, c.AllZero);
    EXPECT_EQ(IsPremulCorrected(bmp.Get(), back), c.Answer);
    EXPECT_EQ(bmp->Pixels32[1][1], c.After);
    // The other pixels were zero: straightened to the back colour, or left alone when refused.
    EXPECT_EQ(bmp->Pixels32[0][0], c.Answer ? back : CLA_TRANSPARENT);
  }
}

}  // namespace
}  // namespace orv
