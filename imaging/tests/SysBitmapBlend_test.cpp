/*
 * Checks alpha blits, brush fills and texture fills on bitmaps of a few pixels. Filled and Brush
 * build the inputs, the routine draws, and At reads pixels back as bytes in memory order. Expected
 * values follow the integer arithmetic of the routine concerned, rounding included, so two
 * routines given the same pixels may rightly differ by one. The clipping, tiling and texture tests
 * use source pixels whose values encode their coordinates, which shows what landed where.
 * Destinations of a wrong pixel size must stay untouched.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/SysBitmapUtils.h"
#include "imaging/qxImage.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// px must hold at least one pixel's bytes in memory order, blue first for the 24 and 32-bit
// formats. Only PixelSize bytes are read, so PF_RGB565 needs two.
TRef<TSysBitmap> Filled(int32_t w, int32_t h, TPixelFormat* format, std::vector<uint8_t> px) {
  TRef<TSysBitmap> bmp = AllocDirectSysBitmap(w, h, format);
  const int32_t bpp = bmp->PixelSize();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) std::copy_n(px.begin(), bpp, bmp->ScanLines[size_t(y)] + x * bpp);
  return bmp;
}

std::vector<uint8_t> At(const TRef<TSysBitmap>& bmp, int32_t x, int32_t y) {
  const int32_t bpp = bmp->PixelSize();
  const uint8_t* p = bmp->ScanLines[size_t(y)] + x * bpp;
  return std::vector<uint8_t>(p, p + bpp);
}

using Px = std::vector<uint8_t>;

TEST(AlphaBlits, PerPixelRulesOfEachRoutine) {
  struct Case {
    const char* name;
    Px dst;
    Px src;
    Px expected;
  };
  // 32-bit onto 32-bit through the table.
  const Case table32[] = {
      {"white 128 over opaque white stays white",
       {255, 255, 255, 255},
       {255, 255, 255, 128},
       {255, 255, 255, 255}},
      {"alpha 0 leaves the destination", {10, 20, 30, 40}, {200, 200, 200, 0}, {10, 20, 30, 40}},
      {"over transparent copies", {10, 20, 30, 0}, {1, 2, 3, 77}, {1, 2, 3, 77}},
      {"opaque source copies", {10, 20, 30, 90}, {1, 2, 3, 255}, {1, 2, 3, 255}},
      // i = 128, j = 128: alpha 255 - 127 * 127 / 255 = 192, weight 127 * 128 / 255 = 63,
      // multiplier round(1048576 / 192) = 5461; (200 * 63 + 100 * 128) * 5461 >> 20 = 132.
      {"half over half", {200, 0, 0, 128}, {100, 0, 0, 128}, {132, 0, 0, 192}},
  };
  // The four pixels are alike and the last one is checked, so the blit has to reach the end of
  // both loops.
  for (const Case& c : table32) {
    TRef<TSysBitmap> dst = Filled(2, 2, PF_BGRA8, c.dst);
    TRef<TSysBitmap> src = Filled(2, 2, PF_BGRA8, c.src);
    EXPECT_TRUE(AlphaBmpTo32Bmp(dst.Get(), 0, 0, 2, 2, src.Get(), 0, 0)) << c.name;
    EXPECT_EQ(At(dst, 1, 1), c.expected) << c.name;
  }
  // 32-bit onto 32-bit, straight alpha with the 16.16 reciprocal.
  const Case over32[] = {
      {"black 128 over white", {255, 255, 255, 255}, {0, 0, 0, 128}, {127, 127, 127, 255}},
      {"white 128 over black", {0, 0, 0, 255}, {255, 255, 255, 128}, {127, 127, 127, 255}},
      {"alpha 0 keeps", {5, 6, 7, 8}, {90, 90, 90, 0}, {5, 6, 7, 8}},
      {"over transparent copies", {5, 6, 7, 0}, {90, 91, 92, 93}, {90, 91, 92, 93}},
      // R = 128 + 128 - 64 = 192, f = 341; t = 200 * 128; ((100 - 100) * 128 + 25600) * 341 >> 16 = 133.
      {"general rule", {200, 0, 0, 128}, {100, 0, 0, 128}, {133, 0, 0, 192}},
      // R = 254 + 254 - 252 = 256: alpha saturates at 255.
      {"result alpha 256", {0, 0, 0, 254}, {0, 0, 0, 254}, {0, 0, 0, 255}},
  };
  // The same half-over-half input gives 133 here and 132 through the table, so expected values
  // cannot be shared between the two routines.
  for (const Case& c : over32) {
    TRef<TSysBitmap> dst = Filled(1, 1, PF_BGRA8, c.dst);
    TRef<TSysBitmap> src = Filled(1, 1, PF_BGRA8, c.src);
    BGRA8_To_BGRA8_AlphaDraw(dst.Get(), src.Get(), TRect{0, 0, 1, 1}, TPoint{0, 0});
    EXPECT_EQ(At(dst, 0, 0), c.expected) << c.name;
  }
  // 32-bit onto 24-bit.
  struct Case24 {
    const char* name;
    // A plain function pointer lets routines with different parameters share one table; the
    // lambdas must therefore capture nothing.
    void (*draw)(TSysBitmap*, TSysBitmap*);
    Px dst;
    Px src;
    Px expected;
  };
  auto plain = [](TSysBitmap* d, TSysBitmap* s) {
    BGRA8_To_BGR8_AlphaDraw(d, s, TRect{0, 0, 1, 1}, TPoint{0, 0});
  };
  auto premul = [](TSysBitmap* d, TSysBitmap* s) {
    BGRA8_To_BGR8_PremulAlphaDraw(d, s, TRect{0, 0, 1, 1}, TPoint{0, 0});
  };
  auto half = [](TSysBitmap* d, TSysBitmap* s) {
    BGRA8_To_BGR8_AlphaDrawAlpha(d, s, TRect{0, 0, 1, 1}, TPoint{0, 0}, 128);
  };
  // Opacity 256 leaves the pixel's alpha whole: k = 255 * 256 / 256 = 255, and 255 * 255 / 256 =
  // 254, the same as the plain draw. Cut to 255 first, k would be 254 and the result 253.
  auto over255 = [](TSysBitmap* d, TSysBitmap* s) {
    BGRA8_To_BGR8_AlphaDrawAlpha(d, s, TRect{0, 0, 1, 1}, TPoint{0, 0}, 256);
  };
  // Without a lower limit k would be 255 * -300 / 256 = -298 and would push the destination away
  // from the source colour.
  auto negative = [](TSysBitmap* d, TSysBitmap* s) {
    BGRA8_To_BGR8_AlphaDrawAlpha(d, s, TRect{0, 0, 1, 1}, TPoint{0, 0}, -300);
  };
  auto lt = [](TSysBitmap* d, TSysBitmap* s) { EXPECT_TRUE(AlphaBmpTo24Bmp_LT(d, 0, 0, 1, 1, s, 0, 0)); };
  // Rounding sets the routines apart. The plain one cuts toward zero, so (0 - 255) * 1 / 256 = 0
  // leaves 255. LT floors: 128 * -255 = -32640 shifted by 8 is -128, and 255 becomes 127. The
  // premultiplied one adds the source unscaled: 255 * 127 / 256 + 255 = 381, held at 255.
  const Case24 draw24[] = {
      {"alpha 255 stops one short", plain, {0, 0, 0}, {255, 255, 255, 255}, {254, 254, 254}},
      {"alpha 0 still runs the rule", plain, {9, 9, 9}, {255, 255, 255, 0}, {9, 9, 9}},
      {"toward a smaller value truncates to zero", plain, {255, 0, 0}, {0, 0, 0, 1}, {255, 0, 0}},
      {"premultiplied 255 copies", premul, {9, 9, 9}, {1, 2, 3, 255}, {1, 2, 3}},
      {"premultiplied 0 keeps", premul, {9, 9, 9}, {100, 2, 3, 0}, {9, 9, 9}},
      {"premultiplied half", premul, {200, 0, 0}, {50, 0, 0, 128}, {200 * 127 / 256 + 50, 0, 0}},
      {"premultiplied overflow saturates", premul, {255, 0, 0}, {255, 0, 0, 128}, {255, 0, 0}},
      // k = 255 * 128 / 256 = 127; 0 + 255 * 127 / 256 = 126.
      {"opacity 128", half, {0, 0, 0}, {255, 255, 255, 255}, {126, 126, 126}},
      {"opacity above 255", over255, {0, 0, 0}, {255, 255, 255, 255}, {254, 254, 254}},
      {"negative opacity draws nothing", negative, {40, 40, 40}, {255, 255, 255, 255}, {40, 40, 40}},
      {"LT opaque copies", lt, {0, 0, 0}, {255, 255, 255, 255}, {255, 255, 255}},
      {"LT floors toward black", lt, {255, 255, 255}, {0, 0, 0, 128}, {127, 127, 127}},
      {"LT alpha 0 keeps", lt, {7, 7, 7}, {0, 0, 0, 0}, {7, 7, 7}},
  };
  for (const Case24& c : draw24) {
    TRef<TSysBitmap> dst = Filled(1, 1, PF_BGR8, c.dst);
    TRef<TSysBitmap> src = Filled(1, 1, PF_BGRA8, c.src);
    c.draw(dst.Get(), src.Get());
    EXPECT_EQ(At(dst, 0, 0), c.expected) << c.name;
  }
}

TEST(AlphaBlits, ClippingPairsRowsAndRejectsWhatIsOutside) {
  TRef<TSysBitmap> dst = Filled(4, 4, PF_BGRA8, {0, 0, 0, 0});
  TRef<TSysBitmap> src = AllocDirectSysBitmap(3, 3, PF_BGRA8);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) src->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), 9, 255};
  // Destination (-1, 2) with source (0, 0): column 0 and row 2 of the destination get source (1, 0).
  EXPECT_TRUE(AlphaBmpTo32Bmp(dst.Get(), -1, 2, 3, 3, src.Get(), 0, 0));
  EXPECT_EQ(At(dst, 0, 2), (Px{1, 0, 9, 255}));
  EXPECT_EQ(At(dst, 1, 3), (Px{2, 1, 9, 255}));
  // Column 2 would need source column 3, which a bitmap three pixels wide does not have, so it
  // stays zero.
  EXPECT_EQ(At(dst, 2, 2), (Px{0, 0, 0, 0}));
  const Px before = At(dst, 0, 0);
  // In turn: just past the right edge, wholly left of the bitmap, and zero width. An empty
  // intersection answers false.
  for (const TRect& r : {TRect{4, 0, 6, 2}, TRect{-3, 0, -1, 2}, TRect{0, 0, 0, 3}}) {
    EXPECT_FALSE(
        AlphaBmpTo32Bmp(dst.Get(), r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, src.Get(), 0, 0));
  }
  EXPECT_FALSE(AlphaBmpTo32Bmp(dst.Get(), 0, 0, 2, 2, src.Get(), 3, 0));  // outside the source
  EXPECT_EQ(At(dst, 0, 0), before);
  // Wrong pixel sizes: the 32-bit routine answers false, the checked blits report and draw nothing.
  TRef<TSysBitmap> rgb = Filled(2, 2, PF_BGR8, {1, 1, 1});
  EXPECT_FALSE(AlphaBmpTo32Bmp(rgb.Get(), 0, 0, 2, 2, src.Get(), 0, 0));
  EXPECT_FALSE(AlphaBmpTo24Bmp_LT(dst.Get(), 0, 0, 2, 2, src.Get(), 0, 0));
  // Starts after the two calls that answer false, so the text found below comes from the checked
  // blits.
  test::TStdOutCapture out;
  BGRA8_To_BGRA8_AlphaDraw(rgb.Get(), src.Get(), TRect{0, 0, 2, 2}, TPoint{0, 0});
  BGRA8_To_BGR8_AlphaDraw(dst.Get(), src.Get(), TRect{0, 0, 2, 2}, TPoint{0, 0});
  EXPECT_TRUE(out.Contains("Assertion:  at SysBitmapUtils.cpp")) << out.Text();
  EXPECT_EQ(At(rgb, 0, 0), (Px{1, 1, 1}));
}

TEST(AlphaBlits, FirstCallsOnTwoThreadsBuildOneTable) {
  // Each thread blends its own bitmaps, so only the shared table's first build can race.
  auto run = [](std::vector<uint8_t>& result) {
    TRef<TSysBitmap> dst = Filled(8, 8, PF_BGRA8, {200, 100, 50, 128});
    TRef<TSysBitmap> src = Filled(8, 8, PF_BGRA8, {100, 0, 250, 128});
    AlphaBmpTo32Bmp(dst.Get(), 0, 0, 8, 8, src.Get(), 0, 0);
    result = At(dst, 7, 7);
  };
  std::vector<uint8_t> a, b;
  // std::thread copies its arguments, so the results are handed over by std::ref. Both joins must
  // come before a and b are read.
  std::thread t1(run, std::ref(a)), t2(run, std::ref(b));
  t1.join();
  t2.join();
  // (200 * 63 + 100 * 128) * 5461 >> 20 = 132; green 63 * 100 * 5461 >> 20 = 32; red
  // (50 * 63 + 250 * 128) * 5461 >> 20 = 183.
  EXPECT_EQ(a, (Px{132, 32, 183, 192}));
  EXPECT_EQ(b, a);
}

// A brush image of W x H whose pixel (x, y) has blue 10 x + y + 1.
TRef<TImage> Brush(int32_t w, int32_t h, TPixelFormat* format, uint8_t alpha) {
  TRef<TSysBitmap> bmp = AllocDirectSysBitmap(w, h, format);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = bmp->ScanLines[size_t(y)] + x * bmp->PixelSize();
      // The + 1 keeps brush pixels from being 0, which is the value of an undrawn destination
      // pixel in the tiling and frame tests.
      p[0] = uint8_t(10 * x + y + 1);
      p[1] = 0;
      p[2] = 0;
      if (bmp->PixelSize() == 4) p[3] = alpha;
    }
  return AllocImageFromBitmap(TRef<TBitmap>(bmp.Get()), u"brush");
}

TEST(Brushes, TilesAnchorAtTheOriginAndStayInsideTheRectangle) {
  TRef<TImage> brush = Brush(3, 2, PF_BGR8, 255);
  ASSERT_TRUE(brush);
  for (TPoint origin : {TPoint{0, 0}, TPoint{1, 1}, TPoint{-4, 5}, TPoint{7, -3}}) {
    TRef<TSysBitmap> dst = Filled(9, 7, PF_BGR8, {0, 0, 0});
    // For the origins used, this corner does not fall on a tile corner, so tiling from the
    // rectangle instead of from the origin would fail.
    const TRect rect{1, 2, 8, 6};
    FillBrush(dst.Get(), rect, brush.Get(), origin, false);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        const bool inside = x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
        // In C++ the remainder of a negative number is negative, hence the second step: with x = 2
        // and origin 7, -5 % 3 is -2, and (-2 + 3) % 3 = 1.
        const int32_t bx = ((x - origin.X) % 3 + 3) % 3, by = ((y - origin.Y) % 2 + 2) % 2;
        EXPECT_EQ(At(dst, x, y)[0], inside ? 10 * bx + by + 1 : 0)
            << "origin " << origin.X << "," << origin.Y << " at " << x << "," << y;
      }
  }
}

TEST(Brushes, AlphaBrushBlendsAndGoesThroughATemporaryForOtherFormats) {
  TRef<TImage> brush = Brush(2, 2, PF_BGRA8, 128);
  // A 16-bit destination: the pixels go to 24 bits, are blended and come back, so a white 565
  // bitmap under a blue-channel brush keeps full green and red.
  TRef<TSysBitmap> wide = Filled(4, 4, PF_RGB565, {0xFF, 0xFF});
  FillBrush(wide.Get(), TRect{0, 0, 4, 4}, brush.Get(), TPoint{0, 0}, false);
  TRef<TBitmap> back = ConvertBitmap(wide.Get(), PF_BGR8, nullptr);
  auto* back24 = static_cast<TSysBitmap*>(back.Get());
  ASSERT_TRUE(back24 && back24->PixelFormat == PF_BGR8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const TFColor c = back24->Pixels24[y][x];
      const int32_t brushBlue = 10 * (x % 2) + y % 2 + 1;
      // 248 + (brushBlue - 248) * 128 / 256 before the return to five bits of blue.
      const int32_t blended = 248 + (brushBlue - 248) * 128 / 256;
      // At (0, 0) the brush blue is 1: 248 - 247 * 128 / 256 = 248 - 123 = 125, and keeping five
      // bits makes it 120. Red is blended too, toward the brush's 0: 248 - 124 = 124, again 120.
      EXPECT_EQ(c.B, blended & 0xF8) << x << "," << y;
      EXPECT_EQ(c.R, (248 + (0 - 248) * 128 / 256) & 0xF8);
    }
  // A 32-bit destination blends with the straight-alpha rule; NoAlpha copies the tile instead.
  TRef<TSysBitmap> dst = Filled(2, 1, PF_BGRA8, {255, 255, 255, 255});
  FillBrush(dst.Get(), TRect{0, 0, 2, 1}, brush.Get(), TPoint{0, 0}, false);
  // 128 * (11 - 255) = -31232, which shifted by 8 is -122, so blue becomes 133. Green and red drop
  // by 128 to 127, and the opaque destination keeps alpha 255.
  EXPECT_EQ(At(dst, 1, 0), (Px{uint8_t(255 + ((128 * (11 - 255)) >> 8)), 127, 127, 255}));
  // With NoAlpha set the brush's alpha 128 is copied as well and replaces the 255.
  FillBrush(dst.Get(), TRect{0, 0, 2, 1}, brush.Get(), TPoint{0, 0}, true);
  EXPECT_EQ(At(dst, 1, 0), (Px{11, 0, 0, 128}));
  FillBrush(dst.Get(), TRect{0, 0, 2, 1}, nullptr, TPoint{0, 0}, true);  // nil brush: nothing
  EXPECT_EQ(At(dst, 1, 0), (Px{11, 0, 0, 128}));
}

TEST(Brushes, BrushedRectDrawsTheOneFrameInsideTheClip) {
  TRef<TImage> brush = Brush(1, 1, PF_BGR8, 255);
  TRef<TSysBitmap> dst = Filled(6, 5, PF_BGR8, {0, 0, 0});
  DrawBrushedRect(dst.Get(), TRect{0, 0, 5, 4}, brush.Get(), TRect{0, 0, 6, 5});
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      // Right and bottom are exclusive, so the frame lies on columns 0 and 4 and rows 0 and 3, one
      // pixel thick.
      const bool frame = x < 5 && y < 4 && (x == 0 || x == 4 || y == 0 || y == 3);
      EXPECT_EQ(At(dst, x, y)[0], frame ? 1 : 0) << x << "," << y;
    }
  TRef<TSysBitmap> clipped = Filled(6, 5, PF_BGR8, {0, 0, 0});
  // This clip hides columns 0 and 1: the left side disappears, while the other three sides stay
  // where they were instead of moving to the clip's edge.
  DrawBrushedRect(clipped.Get(), TRect{0, 0, 5, 4}, brush.Get(), TRect{2, 0, 6, 5});
  EXPECT_EQ(At(clipped, 0, 0)[0], 0);
  EXPECT_EQ(At(clipped, 0, 2)[0], 0);
  EXPECT_EQ(At(clipped, 2, 0)[0], 1);
  EXPECT_EQ(At(clipped, 4, 2)[0], 1);
  EXPECT_EQ(At(clipped, 3, 3)[0], 1);
}

TEST(Textures, ClipNeverMovesTheTexture) {
  // Texture part (1, 1)-(4, 3) of a 5 x 4 texture whose pixel (x, y) has blue 10 x + y.
  TRef<TSysBitmap> tex = AllocDirectSysBitmap(5, 4, PF_BGRA8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) tex->Pixels32[y][x] = TFColorA{uint8_t(10 * x + y), 0, 0, 100};
  const TRect texRect{1, 1, 4, 3};
  const TRect dstRect{2, 1, 15, 12};
  // The clip takes no part here: tiles count from the corner of dstRect. At (6, 4) the offsets are
  // 4 % 3 = 1 and 3 % 2 = 1, so the pixel comes from texture column 2, row 2, and its blue is 22.
  auto expected = [&](int32_t x, int32_t y) {
    return uint8_t(10 * (1 + (x - dstRect.Left) % 3) + 1 + (y - dstRect.Top) % 2);
  };
  // In turn: a clip around everything, one starting inside a tile, one smaller than a tile, one
  // reaching beyond the top and right of dstRect, and a single pixel.
  const TRect clips[] = {{0, 0, 20, 20}, {6, 4, 11, 9}, {3, 2, 5, 3}, {9, 0, 20, 5}, {13, 10, 14, 11}};
  for (const TRect& clip : clips) {
    TRef<TSysBitmap> dst = Filled(16, 13, PF_BGRA8, {0, 0, 0, 0});
    FillByTexture32WithClipRect(dst.Get(), tex.Get(), dstRect, texRect, clip);
    for (int32_t y = 0; y < 13; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const bool inside = x >= std::max(dstRect.Left, clip.Left) &&
                            x < std::min(dstRect.Right, clip.Right) && y >= std::max(dstRect.Top, clip.Top) &&
                            y < std::min(dstRect.Bottom, clip.Bottom);
        const Px want = inside ? Px{expected(x, y), 0, 0, 100} : Px{0, 0, 0, 0};
        ASSERT_EQ(At(dst, x, y), want) << "clip " << clip.Left << "," << clip.Top << " at " << x << "," << y;
      }
  }
  // Wrong pixel size: reported, nothing drawn.
  TRef<TSysBitmap> rgb = Filled(4, 4, PF_BGR8, {3, 3, 3});
  test::TStdOutCapture out;
  FillByTexture32WithClipRect(rgb.Get(), tex.Get(), TRect{0, 0, 4, 4}, texRect, TRect{0, 0, 4, 4});
  EXPECT_TRUE(out.Contains("Assertion:  at SysBitmapUtils.cpp")) << out.Text();
  EXPECT_EQ(At(rgb, 0, 0), (Px{3, 3, 3}));
}

}  // namespace
}  // namespace orv
