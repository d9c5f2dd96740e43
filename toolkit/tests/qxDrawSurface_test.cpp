/*
 * Checks how a draw surface spreads fractional rectangles over whole pixels, how a draw transform
 * classifies and places a picture, and how a brush tiles. The fill and brush tests draw on a small
 * bitmap surface and read the result back, as single pixels, as a picture computed by formula, or
 * as the surface's own records of its calls. The transform tests need no surface: they set vectors
 * and an offset, then compare the mode and the box derived from them.
 */
#include "toolkit/qxDrawSurface.h"

#include <vector>

#include <gtest/gtest.h>

#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "testsupport/GoldenPicture.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

using test::Px;
using test::TBitmapSurface;

const TFColorA kInk = FColorA(200, 40, 10, 255);

// The alpha FillFloatRect leaves on each of the first columns of row 0 over a transparent surface.
std::vector<int32_t> RowAlphas(const TFloatRect& r, int32_t columns) {
  // A new surface is made for each call, so alphas of an earlier rectangle cannot mix into the
  // result. It is 8 pixels wide, so columns must not exceed 8.
  TRef<TBitmapSurface> s = New<TBitmapSurface>(8, 4);
  s->FillFloatRect(r, kInk);
  std::vector<int32_t> alphas;
  for (int32_t x = 0; x < columns; ++x) alphas.push_back(Px(s->Bitmap.Get(), x, 0).A);
  return alphas;
}

TEST(FloatRectFill, EdgeColumnsCarryTheirCoverage) {
  struct TCase {
    TFloatRect R;
    std::vector<int32_t> Alphas;
  };
  // Coverage is counted in 256ths and the product is cut down, not rounded: half a column is 128,
  // and 255 * 128 / 256 = 127.5 gives 127; a quarter is 64 and gives 63.
  const TCase cases[] = {
      {{0.5f, 0, 2.5f, 1}, {127, 255, 127, 0}},
      {{0.25f, 0, 0.75f, 1}, {127, 0, 0, 0}},  // thinner than a pixel, inside column 0
      {{1, 0, 3, 1}, {0, 255, 255, 0}},        // whole-pixel edges
      {{0.75f, 0, 1.25f, 1}, {63, 63, 0, 0}},  // a quarter of each of two pixels
      {{2.5f, 0, 2.5f, 1}, {0, 0, 0, 0}},      // no width
      {{3, 0, 1, 1}, {0, 0, 0, 0}},            // reversed edges
  };
  for (const TCase& c : cases) EXPECT_EQ(RowAlphas(c.R, 4), c.Alphas) << c.R.Left << ".." << c.R.Right;
}

TEST(FloatRectFill, RowsCarryTheirCoverageToo) {
  TRef<TBitmapSurface> s = New<TBitmapSurface>(4, 5);
  s->FillFloatRect(TFloatRect{0, 0.5f, 1, 3.25f}, kInk);
  // From 0.5 to 3.25 the first row is half covered (127), rows 1 and 2 are full, row 3 has a
  // quarter (63) and row 4 nothing.
  const int32_t expected[] = {127, 255, 255, 63, 0};
  for (int32_t y = 0; y < 5; ++y) EXPECT_EQ(Px(s->Bitmap.Get(), 0, y).A, expected[y]) << "row " << y;
  // Colour channels are never scaled, only alpha.
  EXPECT_EQ(Px(s->Bitmap.Get(), 0, 0).R, 200);
  EXPECT_EQ(Px(s->Bitmap.Get(), 0, 0).G, 40);
  // One fill per band and column kind: a whole-pixel rectangle is one FillRect.
  s->Fills.clear();
  s->FillFloatRect(TFloatRect{1, 1, 3, 4}, kInk);
  // Asserted rather than expected, because the next line indexes the first entry.
  ASSERT_EQ(s->Fills.size(), 1u);
  EXPECT_EQ(s->Fills[0].R, (TRect{1, 1, 3, 4}));
}

TEST(FloatRectFill, CoverageOf256KeepsAlphaAnd255ScalesIt) {
  const TFColorA half = FColorA(1, 2, 3, 200);
  EXPECT_EQ(CoverColor(half, 256).A, 200);
  // Anything above 256 counts as full coverage, so a sum that overshoots cannot push the alpha
  // past its original 200.
  EXPECT_EQ(CoverColor(half, 300).A, 200);
  // 256 is full coverage, so 255 already takes something off: 200 * 255 / 256 = 199.2, cut to 199.
  EXPECT_EQ(CoverColor(half, 255).A, 199);
  EXPECT_EQ(CoverColor(half, 128).A, 100);
  EXPECT_EQ(CoverColor(half, 0).A, 0);
  EXPECT_EQ(CoverColor(half, 128).R, 1);
}

TEST(FloatRectFill, AntiAliasedBarLooksRight) {
  // A bar with fractional edges on every side: its inside opaque, its rim graded.
  TRef<TBitmapSurface> s = New<TBitmapSurface>(12, 8, CLA_WHITE);
  s->FillFloatRect(TFloatRect{1.5f, 1.25f, 10.75f, 6.5f}, CLA_BLACK);
  // The edges 1.5 and 10.75 leave half of column 1 and three quarters of column 10. Likewise 1.25
  // and 6.5 leave three quarters of row 1 and half of row 6.
  auto coverX = [](int32_t x) { return x == 1 ? 0.5 : (x >= 2 && x <= 9 ? 1.0 : (x == 10 ? 0.75 : 0.0)); };
  auto coverY = [](int32_t y) { return y == 1 ? 0.75 : (y >= 2 && y <= 5 ? 1.0 : (y == 6 ? 0.5 : 0.0)); };
  EXPECT_TRUE(test::MatchesFormula(
      s->Bitmap.Get(),
      [&](int32_t x, int32_t y) {
        // Black over white leaves the uncovered share of 255. The two coverages multiply at a
        // corner: pixel (1, 1) has 0.5 * 0.75 = 0.375, so 255 * 0.625 = 159.4 gives 159.
        const int v = int(std::lround(255 * (1 - coverX(x) * coverY(y))));
        return FColorA(uint8_t(v), uint8_t(v), uint8_t(v), 255);
      },
      "float_rect_bar", test::TPictureCompare{2, 0, false}));
}

TEST(DrawTransform, ModeFollowsTheVectors) {
  struct TCase {
    TFlatVector VX, VY;
    TTransformMode Mode;
  };
  // Any cross component beyond a small tolerance makes the mode affine: 0.001 is enough, while a
  // length of 1.0000001 still counts as 1. A mirrored axis of -1 is a scale, not a shift.
  const TCase cases[] = {
      {{2, 0}, {0, 2}, tm_Scale},          {{1, 0.5f}, {0, 1}, tm_Affine}, {{1, 0}, {0.001f, 1}, tm_Affine},
      {{1, 0}, {0, 1.0000001f}, tm_Shift}, {{1, 0}, {0, 1}, tm_Shift},     {{-1, 0}, {0, 1}, tm_Scale},
  };
  for (const TCase& c : cases) {
    TDrawTransform t;
    t.SetVectors(c.VX, c.VY);
    EXPECT_EQ(t.Mode, c.Mode) << c.VX.X << "," << c.VX.Y << " " << c.VY.X << "," << c.VY.Y;
  }
}

TEST(DrawTransform, AroundBoxCoversThePlacedPicture) {
  TDrawTransform t;
  t.Reset();
  t.Shift(0.5f, 0.5f);
  // The picture lies from 0.5 to 10.5, and the box is widened outwards to whole pixels, 0 to 11.
  EXPECT_EQ(t.GetAroundBox(10, 10), (TRect{0, 0, 11, 11}));

  t.Reset();
  t.Offset = TFloatPoint{20, 5};
  t.SetVectors(TFlatVector{-2, 0}, TFlatVector{0, 0.5f});
  // With a negative X vector the picture runs leftwards from 20 to 20 - 2 * 10 = 0, and the box
  // still comes out with its left edge below its right. Downwards it runs from 5 to 5 + 0.5 * 10 =
  // 10.
  EXPECT_EQ(t.GetAroundBox(10, 10), (TRect{0, 5, 20, 10}));

  // A quarter turn about the origin: X goes down, Y goes left.
  t.Reset();
  t.Offset = TFloatPoint{10, 0};
  t.SetVectors(TFlatVector{0, 1}, TFlatVector{-1, 0});
  EXPECT_EQ(t.Mode, tm_Affine);
  // Here x = 10 - y and y = x of the source, so a 4 by 6 picture spans 10 - 6 = 4 to 10 across and
  // 0 to 4 down.
  EXPECT_EQ(t.GetAroundBox(4, 6), (TRect{4, 0, 10, 4}));
  const TFloatPoint p = t.Pos2Point(4, 6);
  EXPECT_FLOAT_EQ(p.X, 4);
  EXPECT_FLOAT_EQ(p.Y, 4);
}

TEST(DrawTransform, ResetAndFreeDropTheExtraObject) {
  TDrawTransform t;
  t.Extra = New<TRefObject>();
  t.Opacity = 0.3f;
  t.Nearest = true;
  t.SetVectors(TFlatVector{2, 0}, TFlatVector{0, 2});
  // Copied before the reset, so both transforms share the one extra object at this point.
  TDrawTransform copy = t;
  t.Reset();
  EXPECT_EQ(t.Extra.Get(), nullptr);
  EXPECT_FLOAT_EQ(t.Opacity, 1.0f);
  EXPECT_FALSE(t.Nearest);
  EXPECT_EQ(t.Mode, tm_Shift);
  // The copy still holds the object: resetting one holder does not release it under another.
  ASSERT_NE(copy.Extra.Get(), nullptr);
  // One reference is left, which shows that Reset gave back exactly its own.
  EXPECT_EQ(copy.Extra->RefCount(), 1);
  copy.Free();
  EXPECT_EQ(copy.Extra.Get(), nullptr);
}

// Makes a picture of one colour with a single black pixel at its top left, so that a drawn pattern
// shows where each tile begins.
TRef<TImage> Tile(int32_t w, int32_t h, const TFColorA& c) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, PF_BGRA8);
  b->FillRect(TRect{0, 0, w, h}, c);
  b->Rows32[0][0] = CLA_BLACK;  // marks each tile's corner
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"");
}

TEST(BrushFill, TilesFromTheOriginAndClipsToTheRectangle) {
  TRef<TBitmapSurface> s = New<TBitmapSurface>(12, 12);
  TRef<TImage> tile = Tile(4, 3, CLA_RED);
  s->FillBrush(TRect{2, 1, 11, 10}, tile.Get(), TPoint{1, 1});
  EXPECT_TRUE(test::MatchesFormula(
      s->Bitmap.Get(),
      [](int32_t x, int32_t y) {
        // Right and bottom edges are exclusive: columns 2 to 10 and rows 1 to 9 are painted.
        if (x < 2 || x >= 11 || y < 1 || y >= 10) return CLA_TRANSPARENT;
        // The tiles are counted from the origin (1, 1), not from the rectangle's corner. The
        // rectangle starts one column into a tile, so the first black pixel of row 1 is at x = 5.
        return ((x - 1) % 4 == 0 && (y - 1) % 3 == 0) ? CLA_BLACK : CLA_RED;
      },
      "brush_tiles"));
}

TEST(BrushFill, RectangleStartingBeforeTheOriginIsCoveredFromItsFirstPixel) {
  TRef<TBitmapSurface> s = New<TBitmapSurface>(10, 10);
  TRef<TImage> tile = Tile(4, 4, CLA_BLUE);
  // With the origin at 3 and tiles of 4, the tile covering pixel 0 begins at -1, so black pixels
  // fall on 3 and 7 in both directions.
  s->FillBrush(TRect{0, 0, 10, 10}, tile.Get(), TPoint{3, 3});
  EXPECT_TRUE(test::MatchesFormula(
      s->Bitmap.Get(),
      [](int32_t x, int32_t y) { return ((x + 1) % 4 == 0 && (y + 1) % 4 == 0) ? CLA_BLACK : CLA_BLUE; },
      "brush_before_origin"));
  // No picture, or an empty rectangle: nothing is drawn.
  s->Images = 0;
  s->FillBrush(TRect{0, 0, 10, 10}, nullptr, TPoint{0, 0});
  // This rectangle is 4 high but has no width, which is enough to make it empty.
  s->FillBrush(TRect{5, 5, 5, 9}, tile.Get(), TPoint{0, 0});
  EXPECT_EQ(s->Images, 0);
}

}  // namespace
}  // namespace orv
