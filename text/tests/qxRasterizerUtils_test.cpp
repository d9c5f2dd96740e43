/*
 * Paints small shapes through TRasterHelper and reads single pixels back to pin coverage,
 * clipping, transforms, gradients and SVG fitting. A painting session runs from BeginPaint or
 * BeginPaintTo, through the Add calls, to EndPaint, which hands back the bitmap. Colour, clip
 * rectangle, transform and gradient are state on the helper that the Add calls use. The last test
 * goes around the pixels: it takes over the outline's scanline callback and hashes the raw
 * coverage of real glyphs.
 */
#include "text/qxRasterizerUtils.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "imaging/qxPixelFormat.h"
#include "testsupport/TestSupport.h"
#include "text/ft/ftTextElement2.h"
#include "text/tests/FontTestSetup.h"

namespace orv {
namespace {

// The members run blue, green, red, alpha, so the third value is the red one.
constexpr TFColorA RED{0, 0, 255, 255};

TFColorA Px(TDirectBitmap* b, int32_t x, int32_t y) {
  return b->Rows32[y][x];
}

// A helper painting on a fresh W x H canvas.
struct TCanvas {
  TRef<TRasterHelper> H = New<TRasterHelper>();
  TCanvas(int32_t w, int32_t h, TFColorA color = RED) {
    // Set before BeginPaint because the fresh bitmap is filled with this colour at alpha 0;
    // untouched pixels therefore read as red with no opacity, not as zero in every channel.
    H->Color = color;
    H->BeginPaint(w, h);
  }
  // Closes the session, after which the helper no longer holds the bitmap, so call it once and
  // keep the result.
  TRef<TDirectBitmap> End() { return H->EndPaint(); }
};

// Takes the four edges, whereas AddRect wants a corner plus width and height.
TPath RectPath(float l, float t, float r, float b) {
  TPath p;
  AddRect(p, l, t, r - l, b - t);
  return p;
}

TEST(RasterHelper, SessionsAndTheirMessages) {
  test::TStdOutCapture out;
  TRef<TRasterHelper> h = New<TRasterHelper>();
  // A zero size opens no session, so the EndPaint below has nothing to return and reports a
  // missing BeginPaint.
  h->BeginPaint(0, 10);
  EXPECT_TRUE(out.Contains("TRasterHelper.BeginPaint: W or H = 0"));
  EXPECT_FALSE(h->Bitmap);
  EXPECT_FALSE(h->EndPaint());
  EXPECT_TRUE(out.Contains("No Previous Call of TRasterHelper.BeginPaint"));

  h->Color = RED;
  h->BeginPaint(3, 2);
  // Starting again without EndPaint is reported, but the new session wins: the bitmap returned
  // below is 4 wide, not 3.
  h->BeginPaint(4, 4);
  EXPECT_TRUE(out.Contains("Previous TRasterHelper.BeginPaint not Closed"));
  TRef<TDirectBitmap> b = h->EndPaint();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Width, 4);
  EXPECT_EQ(b->PixelFormat, PF_BGRA8);
  EXPECT_EQ(Px(b.Get(), 3, 3), (TFColorA{0, 0, 255, 0}));  // red with alpha 0
  EXPECT_FALSE(h->Bitmap);

  out.Clear();
  TRef<TDirectBitmap> gray = New<TDirectBitmap>(2, 2, PF_GRAY8);
  h->BeginPaintTo(gray.Get());
  EXPECT_TRUE(out.Contains("Ivalid ABitmap PixelFormat"));
  EXPECT_TRUE(h->AddPath(RectPath(0, 0, 2, 2), false));  // no crash on the wrong layout
  // A bitmap of the wrong layout is reported yet still held, and EndPaint returns that same object
  // instead of a copy.
  EXPECT_EQ(h->EndPaint().Get(), gray.Get());
  h->BeginPaintTo(nullptr);
  EXPECT_TRUE(out.Contains("ABitmap Parameter Not Assigned"));
}

TEST(RasterHelper, MalformedPathsDrawNothing) {
  struct TCase {
    const char* Name;
    std::vector<TPathItem> Items;
  } cases[] = {
      {"line first", {{{0, 0}, pc_LineTo}, {{5, 5}, pc_LineTo}, {{0, 5}, pc_LineTo}}},
      {"line after close",
       {{{0, 0}, pc_MoveTo},
        {{8, 0}, pc_LineTo},
        {{8, 8}, pc_LineTo},
        {{0, 0}, pc_Close},
        {{0, 8}, pc_LineTo}}},
      {"short cubic", {{{0, 0}, pc_MoveTo}, {{8, 0}, pc_LineTo}, {{8, 8}, pc_CubicTo}, {{0, 8}, pc_CubicTo}}},
      {"short quad", {{{0, 0}, pc_MoveTo}, {{8, 0}, pc_LineTo}, {{8, 8}, pc_QuadTo}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCanvas cv(10, 10);
    TPath p;
    for (const TPathItem& it : c.Items) AddPathItem(p, it.Pt.X, it.Pt.Y, it.Cmd);
    // One bad item rejects the whole path: "line after close" begins with a complete triangle, and
    // even that must leave no pixel behind.
    EXPECT_FALSE(cv.H->AddPath(p, false));
    TRef<TDirectBitmap> b = cv.End();
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(Px(b.Get(), x, y).A, 0);
  }
}

TEST(RasterHelper, UnknownCommandIsReportedAndTheRestDrawn) {
  test::TStdOutCapture out;
  TCanvas cv(10, 10);
  TPath p = RectPath(0, 0, 10, 10);
  // Item 2 is the corner (10, 10). Without it the outline joins (10, 0) straight to (0, 10),
  // leaving the pixels with x + y below 10: (2, 2) is filled, while (8, 6) is not.
  p.Items[2].Cmd = 5;
  EXPECT_TRUE(cv.H->AddPath(p, false));
  EXPECT_TRUE(out.Contains("Unknown Path Command"));
  TRef<TDirectBitmap> b = cv.End();
  EXPECT_EQ(Px(b.Get(), 2, 2).A, 255);  // the triangle without the skipped corner
  EXPECT_EQ(Px(b.Get(), 8, 6).A, 0);
  EXPECT_EQ(Px(b.Get(), 9, 9).A, 0);
}

TEST(RasterHelper, FillsWithCoverageAlphaAndKeepsTheColour) {
  TCanvas cv(20, 20);
  cv.H->AddPath(RectPath(2.5f, 2, 8, 6), false);
  TPath circle;
  AddCircle(circle, 14, 14, 4, 4);
  cv.H->AddPath(circle, false);
  TRef<TDirectBitmap> b = cv.End();
  // The left edge at 2.5 covers half of pixel 2, so 255 * 0.5 = 127.5 is cut to 127. Coverage goes
  // into alpha alone and the red channel stays at 255.
  EXPECT_EQ(Px(b.Get(), 2, 3), (TFColorA{0, 0, 255, 127}));
  EXPECT_EQ(Px(b.Get(), 5, 3), RED);
  EXPECT_EQ(Px(b.Get(), 8, 3).A, 0);
  EXPECT_EQ(Px(b.Get(), 14, 14), RED);
  EXPECT_EQ(Px(b.Get(), 14, 9).A, 0);
  EXPECT_EQ(Px(b.Get(), 10, 10).A, 0);  // outside the circle at the diagonal
  // Coverage close to the circle's area; the flattened chords lie inside the arc (at most half a
  // pixel by the flattening rule), and partial alphas are truncated.
  double sum = 0;
  // The window from 9 to 19 holds the whole circle, which spans 10 to 18, and none of the
  // rectangle, which ends at x = 8. The area is 16 pi, about 50.27, so the sum must lie between
  // roughly 47.77 and 50.27.
  for (int y = 9; y < 20; ++y)
    for (int x = 9; x < 20; ++x) sum += Px(b.Get(), x, y).A / 255.0;
  EXPECT_GT(sum, 3.14159 * 16 - 2.5);
  EXPECT_LT(sum, 3.14159 * 16);
}

TEST(RasterHelper, ContoursAndLines) {
  {
    TCanvas cv(10, 10);
    // A contour this thin counts as success but draws nothing.
    EXPECT_TRUE(cv.H->AddContour(RectPath(1, 1, 9, 9), 0.00005f, true));
    TRef<TDirectBitmap> b = cv.End();
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(Px(b.Get(), x, y).A, 0);
  }
  {
    TCanvas cv(20, 20);
    EXPECT_TRUE(cv.H->AddContour(RectPath(4, 4, 16, 16), 2, true));
    // AddContour leaves the mode at 0 when it returns, so it does not carry over to later calls.
    EXPECT_EQ(cv.H->ContourMode, 0);
    TRef<TDirectBitmap> b = cv.End();
    // Columns 6 to 13 keep clear of the corners. The same counter serves as the row for the right
    // border at 16, whose band 15 .. 17 fills pixels 15 and 16.
    for (int x = 6; x < 14; ++x) {
      EXPECT_EQ(Px(b.Get(), x, 2).A, 0);
      EXPECT_EQ(Px(b.Get(), x, 3).A, 255);  // band 3 .. 5 centred on the border at 4
      EXPECT_EQ(Px(b.Get(), x, 4).A, 255);
      EXPECT_EQ(Px(b.Get(), x, 5).A, 0);
      EXPECT_EQ(Px(b.Get(), 15, x).A, 255);
      EXPECT_EQ(Px(b.Get(), 16, x).A, 255);
      EXPECT_EQ(Px(b.Get(), 17, x).A, 0);
    }
    EXPECT_EQ(Px(b.Get(), 10, 10).A, 0);  // empty inside
  }
  {
    // Open: a band around the polyline with flat ends.
    TCanvas cv(20, 10);
    TPath p;
    AddPathItem(p, 4, 5, pc_MoveTo);
    AddPathItem(p, 14, 5, pc_LineTo);
    EXPECT_TRUE(cv.H->AddContour(p, 2, false));
    TRef<TDirectBitmap> b = cv.End();
    for (int x = 4; x < 14; ++x) {
      EXPECT_EQ(Px(b.Get(), x, 4).A, 255);
      EXPECT_EQ(Px(b.Get(), x, 5).A, 255);
      EXPECT_EQ(Px(b.Get(), x, 6).A, 0);
    }
    EXPECT_EQ(Px(b.Get(), 3, 5).A, 0);
    EXPECT_EQ(Px(b.Get(), 14, 5).A, 0);
  }
  // Caps lengthen the line by half its width, here 1, so the far end moves from 10 to 11 and pixel
  // 10 fills. The near end would reach -1, which is off the canvas and cannot be seen here.
  for (bool caps : {false, true}) {
    TCanvas cv(12, 10);
    cv.H->AddLine({0, 5}, {10, 5}, 2, caps);
    TRef<TDirectBitmap> b = cv.End();
    for (int x = 0; x < 12; ++x) {
      const bool in = x < 10 || (caps && x == 10);
      EXPECT_EQ(Px(b.Get(), x, 4).A, in ? 255 : 0) << x << caps;
      EXPECT_EQ(Px(b.Get(), x, 5).A, in ? 255 : 0) << x << caps;
      EXPECT_EQ(Px(b.Get(), x, 3).A, 0);
      EXPECT_EQ(Px(b.Get(), x, 6).A, 0);
    }
  }
}

TEST(RasterHelper, TransformsApplyToEveryPoint) {
  TCanvas cv(20, 20);
  cv.H->SetMatrixTransform(Scale(2, 2));
  // The added matrix acts after the one already set: 0 .. 3 scales to 0 .. 6 and then shifts to 1
  // .. 7. In the other order the shift would be doubled and the shape would start at 2.
  cv.H->AddMatrixTransform(Translate(1, 0));
  cv.H->AddPath(RectPath(0, 0, 3, 3), false);  // lands on (1, 0) .. (7, 6)
  // Without the reset the polygon's left edge would map to 10 * 2 + 1 = 21, outside the 20 pixel
  // canvas.
  cv.H->ResetTransform();
  cv.H->AddPoligon(std::vector<TFloatPoint>{{10, 10}, {14, 10}, {14, 14}, {10, 14}}, 4, false);
  TRef<TDirectBitmap> b = cv.End();
  EXPECT_EQ(Px(b.Get(), 0, 2).A, 0);
  EXPECT_EQ(Px(b.Get(), 1, 2).A, 255);
  EXPECT_EQ(Px(b.Get(), 6, 5).A, 255);
  EXPECT_EQ(Px(b.Get(), 7, 5).A, 0);
  EXPECT_EQ(Px(b.Get(), 12, 12).A, 255);
  EXPECT_EQ(Px(b.Get(), 12, 9).A, 0);
}

TEST(RasterHelper, ClipRectProtectsTopAndLeftForEveryShape) {
  const std::vector<std::pair<const char*, std::function<void(TRasterHelper*)>>> ops = {
      {"path", [](TRasterHelper* h) { h->AddPath(RectPath(-3, -3, 12, 12), false); }},
      {"contour", [](TRasterHelper* h) { h->AddContour(RectPath(1, 1, 9, 9), 3, true); }},
      {"poligon",
       [](TRasterHelper* h) {
         h->AddPoligon(std::vector<TFloatPoint>{{-2, -2}, {12, -2}, {12, 12}, {-2, 12}}, 4, true);
       }},
      {"line",
       [](TRasterHelper* h) {
         h->AddLine({-2, 6}, {12, 6}, 20, true);
       }},
      {"circle",
       [](TRasterHelper* h) {
         h->AddCircle(TFloatRect{-4, -4, 14, 14});
       }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    TCanvas cv(10, 10);
    // Right and bottom are the largest int32 values, so only the left and top limits of 5 cut into
    // the canvas, and the far sides must stop at the bitmap's own size.
    cv.H->ClipRect = TRect{5, 5, 2147483647, 2147483647};
    op(cv.H.Get());
    TRef<TDirectBitmap> b = cv.End();
    bool drewSomething = false;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        if (x < 5 || y < 5) {
          ASSERT_EQ(Px(b.Get(), x, y).A, 0) << x << "," << y;
        }
        // Guards against a vacuous pass: a shape that painted nothing would also leave the
        // protected area empty.
        drewSomething |= Px(b.Get(), x, y).A != 0;
      }
    EXPECT_TRUE(drewSomething);
  }
}

TEST(LinearGradient, StopsTableAndLookup) {
  TRef<TLinearGradient> g = New<TLinearGradient>();
  const TFColorA blue{255, 0, 0, 255}, green{0, 255, 0, 255};
  // AddColor returns the index at which the stop was inserted, and stops are kept sorted by
  // position. Blue at 0.25 goes in front of green at 0.75, pushing it to index 1, so the next stop
  // at 0.75 gets index 2.
  EXPECT_EQ(g->AddColor(0.75f, green), 0);
  EXPECT_EQ(g->AddColor(0.25f, blue), 0);
  EXPECT_EQ(g->AddColor(0.75f, blue), 2);  // equal positions go after
  g->Clear();
  g->AddColor(0.25f, blue);
  g->AddColor(0.75f, green);
  g->SetPoints({0, 0}, {100, 0});
  // Builds the lookup table from the stops and the given opacity. Call it after changing stops and
  // before GetColor.
  g->UpdateColors(1);
  // The axis is 100 long, so x = 10 is position 0.1 and x = 90 is 0.9, both outside the stops at
  // 0.25 and 0.75. The end colours are not extended over those parts.
  EXPECT_EQ(g->GetColor({10, 50}).A, 0);  // before the first quarter: untouched
  EXPECT_EQ(g->GetColor({90, 3}).A, 0);
  EXPECT_EQ(g->GetColor({25, 0}), blue);
  EXPECT_EQ(g->GetColor({75, 0}), green);
  const TFColorA mid = g->GetColor({50, -20});  // the distance across the axis does not count
  EXPECT_NEAR(mid.B, 128, 2);
  EXPECT_NEAR(mid.G, 128, 2);
  // A point before the axis start is clamped to the first table entry.
  EXPECT_EQ(g->GetColor({-50, 0}), g->Table[0]);

  TRef<TLinearGradient> one = New<TLinearGradient>();
  one->AddColor(0.4f, TFColorA{10, 20, 30, 200});
  one->SetPoints({0, 0}, {0, 10});
  // A single stop colours the whole axis, and the opacity scales its alpha: 200 * 0.5 = 100.
  one->UpdateColors(0.5f);
  for (float y : {-5.0f, 0.0f, 5.0f, 30.0f}) EXPECT_EQ(one->GetColor({3, y}), (TFColorA{10, 20, 30, 100}));
  one->UpdateColors(0.5f);  // rebuilding does not compound the opacity
  EXPECT_EQ(one->GetColor({0, 0}).A, 100);

  // Painting takes the gradient at the pixel's integer coordinates.
  TCanvas cv(11, 2);
  TRef<TLinearGradient> ramp = New<TLinearGradient>();
  ramp->AddColor(0, TFColorA{0, 0, 0, 255});
  ramp->AddColor(1, TFColorA{200, 0, 0, 255});
  ramp->SetPoints({0, 0}, {10, 0});
  ramp->UpdateColors(1);
  cv.H->Gradient = ramp.Get();
  cv.H->AddPath(RectPath(0, 0, 11, 2), false);
  TRef<TDirectBitmap> b = cv.End();
  EXPECT_EQ(Px(b.Get(), 0, 1).B, 0);
  // Position 5 / 10 gives 200 * 0.5 = 100; sampling at the pixel centre, 5.5, would give 110.
  EXPECT_EQ(Px(b.Get(), 5, 1).B, 100);
  EXPECT_EQ(Px(b.Get(), 10, 1).B, 200);
}

TEST(LinearGradient, StopsOutsideTheRangeAreRefused) {
  test::TStdOutCapture out;
  TRef<TLinearGradient> g = New<TLinearGradient>();
  g->AddColor(-0.5f, TFColorA{1, 1, 1, 255});
  g->AddColor(1.5f, TFColorA{2, 2, 2, 255});
  // Both stops were refused, so the table is built from none and its first entry stays
  // transparent.
  g->UpdateColors(1);
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_EQ(g->Table[0].A, 0);
}

TEST(SvgDrawing, FitsThePathIntoTheRectangle) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(40, 40, PF_BGRA8);
  // The path's 50 x 50 box is stretched to 10 x 20, each axis scaled on its own, so proportions
  // are not kept. The rectangle's right and bottom are exclusive: columns 10 to 19 and rows 10 to
  // 29 fill.
  EXPECT_TRUE(DrawSvgPath(b.Get(), u"M 100,100 h 50 v 50 h -50 z", TRect{10, 10, 20, 30}, RED, 0));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool in = x >= 10 && x < 20 && y >= 10 && y < 30;
      ASSERT_EQ(Px(b.Get(), x, y).A, in ? 255 : 0) << x << "," << y;
    }
  // Refusals leave the bitmap unchanged.
  const struct {
    const char16_t* Text;
    TRect R;
  } refused[] = {
      {u"M0,0 h 5 v 5 z", {10, 10, 41, 30}}, {u"M0,0 h 5 v 5 z", {10, 10, 10, 30}},
      {u"M0,0 h 5 v 5 z", {-1, 0, 5, 5}},    {u"M0,0 A 5 5 z", {0, 0, 5, 5}},
      {u"M0,0 h 5", {0, 0, 5, 5}},  // no height
  };
  TRef<TDirectBitmap> blank = New<TDirectBitmap>(40, 40, PF_BGRA8);
  // The refusals are a right edge past the 40 pixel bitmap, a rectangle of zero width, a negative
  // left, an arc with too few numbers, and a path whose box has no height to scale.
  for (const auto& c : refused) {
    EXPECT_FALSE(DrawSvgPath(blank.Get(), c.Text, c.R, RED, 0));
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(Px(blank.Get(), x, y).A, 0);
  }
  EXPECT_FALSE(DrawSvgPath(nullptr, u"M0,0 h 5 v 5 z", TRect{0, 0, 5, 5}, RED, 0));

  TRef<TImage> img = SvgPath2Image(u"M 0,0 L 10,0 L 10,10 Z", 8, 8, RED, 1);
  ASSERT_TRUE(img);
  TBitmap* ob = img->GetOriginalBitmap();
  ASSERT_TRUE(ob);
  EXPECT_EQ(ob->Width, 8);
  EXPECT_EQ(ob->Height, 8);
}

// Every run and cell value the rasterizer hands out for the glyphs of a pangram, each glyph moved
// into its own bitmap (y down, a pixel of margin) and drawn through one helper, as the glyph cache
// draws them. The digests were taken from the sweep before it was tuned; any change of a single
// coverage value, of a run's ends or of the flattening changes them.
class GlyphCoverage : public testing::Test {
 protected:
  void SetUp() override { test::UseTestFonts(); }
};

// Folds the runs of a sweep into one 32-bit value. Every step depends on the previous hash, so the
// order of glyphs, rows and cells counts as well as their values. Ink sums the coverage
// separately, to show that something was drawn at all.
struct TCoverDigest {
  uint32_t Hash = 2166136261u;
  int64_t Ink = 0;
  void Mix(uint32_t v) { Hash = (Hash ^ v) * 16777619u; }
  void Row(TOutline*, int32_t row, int32_t x1, int32_t x2, std::vector<uint16_t>& cover) {
    Mix(uint32_t(row));
    Mix(uint32_t(x1));
    Mix(uint32_t(x2));
    // x2 is inclusive, and cover is indexed by the column itself, not by the offset from x1.
    for (int32_t x = x1; x <= x2; ++x) {
      Mix(cover[x]);
      Ink += cover[x];
    }
  }
};

TEST_F(GlyphCoverage, PangramDigestsStayPinned) {
  const struct {
    int32_t Size;
    bool EvenOdd;
    uint32_t Digest;
  } cases[] = {{12, false, 2251263052u},
               {48, false, 1177348392u},
               {200, false, 2063050498u},
               // The font's contours never overlap: even-odd covers the same cells.
               {48, true, 1177348392u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Size << " px" << (c.EvenOdd ? ", even-odd" : ""));
    TRef<TTextElement2> e = New<TTextElement2>(
        FontParams(u"DejaVu Sans", float(c.Size), {}, CL_BLACK, CL_WHITE, true),
        u"The quick brown fox jumps over the lazy dog; Sphinx of black quartz, judge my vow.", false);
    TRef<TRasterHelper> h = New<TRasterHelper>();
    h->BeginPaint(2 * c.Size + 8, 2 * c.Size + 8);
    TCoverDigest digest;
    // From here the sweep's runs go to the digest. The callback holds the digest's address, so no
    // path may be added once the digest has gone out of scope.
    h->Outline->OnScanline = TOnScanline::Of<&TCoverDigest::Row>(&digest);
    int32_t drawn = 0;
    for (int32_t d = 0; d < e->GetGlyphCount(); ++d) {
      const TPath& g = e->Paths[size_t(d)];
      // Two items or fewer cannot enclose an area, so such glyphs are neither drawn nor counted.
      if (g.Count <= 2) continue;
      float minX = 1e30f, maxY = -1e30f;
      for (int32_t i = 0; i < g.Count; ++i) {
        minX = std::min(minX, g.Items[size_t(i)].Pt.X);
        maxY = std::max(maxY, g.Items[size_t(i)].Pt.Y);
      }
      // Whole-pixel shifts keep the glyph's sub-pixel position, on which the coverage depends.
      // With minX = 3.4, left is 2 and the glyph starts at 1.4; with maxY = 8.2, top is 10 and the
      // highest point lands at 1.8 once y is flipped.
      const float left = std::floor(minX) - 1, top = std::ceil(maxY) + 1;
      TPath moved;
      for (int32_t i = 0; i < g.Count; ++i)
        AddPathItem(moved, g.Items[size_t(i)].Pt.X - left, top - g.Items[size_t(i)].Pt.Y,
                    g.Items[size_t(i)].Cmd);
      ASSERT_TRUE(h->AddPath(moved, c.EvenOdd));
      ++drawn;
    }
    h->EndPaint();
    // Fails clearly if the text gave too few outlines, for instance through a missing font, before
    // the digest is compared.
    EXPECT_GT(drawn, 60);
    EXPECT_GT(digest.Ink, 0);
    EXPECT_EQ(digest.Hash, c.Digest);
  }
}

}  // namespace
}  // namespace orv
