#include "text/qxRasterizer.h"

#include <map>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Collects the callbacks of one rasterization as a map (row, column) -> cell.
struct TCollector {
  struct TCall {
    int32_t Row, X1, X2;
  };
  std::vector<TCall> Calls;
  std::map<std::pair<int32_t, int32_t>, int32_t> Cells;

  void OnScanline(TOutline*, int32_t row, int32_t x1, int32_t x2, std::vector<uint16_t>& cover) {
    Calls.push_back({row, x1, x2});
    for (int32_t x = x1; x <= x2; ++x) {
      EXPECT_EQ(Cells.count({row, x}), 0u) << "cell reported twice";
      Cells[{row, x}] = cover[x];
    }
  }
  int32_t At(int32_t x, int32_t y) const {
    auto it = Cells.find({y, x});
    return it == Cells.end() ? 0 : it->second;
  }
};

struct TFixture {
  TRef<TOutline> Outline = New<TOutline>();
  TRef<TRasterizer> Rasterizer = New<TRasterizer>();
  TCollector Out;
  TFixture() { Outline->OnScanline = TOnScanline::Of<&TCollector::OnScanline>(&Out); }
  void Poly(std::initializer_list<TFloatPoint> pts) {
    bool first = true;
    for (const TFloatPoint& p : pts) {
      if (first)
        Outline->StartPoint(p);
      else
        Outline->AddPoint(p);
      first = false;
    }
  }
  void Rect(float l, float t, float r, float b, bool clockwise = true) {
    if (clockwise)
      Poly({{l, t}, {r, t}, {r, b}, {l, b}});
    else
      Poly({{l, t}, {l, b}, {r, b}, {r, t}});
  }
  void Run(int32_t w, int32_t h) { Rasterizer->RasterizeOutline(Outline.Get(), w, h); }
};

TEST(Rasterizer, WholePixelSquareUnderBothRules) {
  for (bool evenOdd : {false, true}) {
    TFixture f;
    f.Outline->EvenOdd = evenOdd;
    f.Rect(0, 0, 10, 10);
    f.Run(20, 20);
    ASSERT_EQ(f.Out.Calls.size(), 10u);
    for (int32_t r = 0; r < 10; ++r) {
      EXPECT_EQ(f.Out.Calls[r].Row, r);
      EXPECT_EQ(f.Out.Calls[r].X1, 0);
      EXPECT_EQ(f.Out.Calls[r].X2, 9);
      for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(f.Out.At(x, r), 256);
    }
  }
}

TEST(Rasterizer, HalfPixelOffsetGivesHalfCellsAtBothEnds) {
  TFixture f;
  f.Rect(0.5f, 0, 10.5f, 10);
  f.Run(20, 20);
  ASSERT_EQ(f.Out.Calls.size(), 10u);
  for (int32_t r = 0; r < 10; ++r) {
    EXPECT_EQ(f.Out.Calls[r].X1, 0);
    EXPECT_EQ(f.Out.Calls[r].X2, 10);
    EXPECT_EQ(f.Out.At(0, r), 128);
    for (int32_t x = 1; x < 10; ++x) EXPECT_EQ(f.Out.At(x, r), 256);
    EXPECT_EQ(f.Out.At(10, r), 128);
  }
}

TEST(Rasterizer, OverlapUnderFillRulesAndDirections) {
  struct TCase {
    bool EvenOdd, SecondClockwise;
    int32_t Overlap;
  } cases[] = {{false, true, 256}, {true, true, 0}, {false, false, 0}, {true, false, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.EvenOdd << c.SecondClockwise);
    TFixture f;
    f.Outline->EvenOdd = c.EvenOdd;
    f.Rect(0, 0, 10, 10);
    f.Rect(5, 5, 15, 15, c.SecondClockwise);
    f.Run(20, 20);
    EXPECT_EQ(f.Out.At(7, 7), c.Overlap);
    EXPECT_EQ(f.Out.At(2, 2), 256);
    EXPECT_EQ(f.Out.At(12, 12), 256);
    EXPECT_EQ(f.Out.At(12, 2), 0);
  }
}

TEST(Rasterizer, ClipsAtTheLimitsAndAboveRowZero) {
  TFixture f;
  f.Rect(-5.25f, -3, 30, 4);  // beyond both sides and above the top
  f.Run(8, 2);
  for (const auto& [key, cell] : f.Out.Cells) {
    EXPECT_GE(key.second, 0);
    EXPECT_LT(key.second, 8);
    EXPECT_LT(key.first, 2);
  }
  EXPECT_EQ(f.Out.Cells.size(), 16u);
  EXPECT_EQ(f.Out.At(0, 0), 256);
  EXPECT_EQ(f.Out.At(7, 1), 256);
}

TEST(Rasterizer, DegenerateContoursGiveNoCallback) {
  TFixture f;
  f.Poly({{3, 3}});
  f.Run(10, 10);
  f.Outline->Reset();
  f.Poly({{1, 2}, {8, 2}, {5, 2}});
  f.Run(10, 10);
  TFixture above;  // wholly above row 0
  above.Rect(0, -10, 5, -1);
  above.Run(10, 10);
  EXPECT_TRUE(f.Out.Calls.empty());
  EXPECT_TRUE(above.Out.Calls.empty());
}

TEST(Rasterizer, TriangleCoverageAndOpenContourClosing) {
  // Left open: SortItems closes it back to the start.
  TFixture f;
  f.Poly({{0, 0}, {8, 0}, {0, 8}});
  f.Run(8, 8);
  int32_t total = 0;
  for (const auto& [key, cell] : f.Out.Cells) total += cell;
  EXPECT_NEAR(total / 256.0, 32.0, 0.3);  // half of the 8 x 8 square
  EXPECT_EQ(f.Out.At(0, 0), 256);
  EXPECT_NEAR(f.Out.At(3, 4), 128, 12);  // a pixel the diagonal halves
  EXPECT_EQ(f.Out.At(6, 6), 0);
  // A second sweep without Reset covers the same edges again.
  TCollector first = f.Out;
  f.Out = TCollector{};
  f.Run(8, 8);
  EXPECT_EQ(first.Cells, f.Out.Cells);
}

TEST(Rasterizer, ManyCrossingsOutOfOrderStillSortCorrectly) {
  // A star polygon makes crossings change order between sub-rows; compare with even-odd counting.
  TFixture f;
  f.Outline->EvenOdd = true;
  f.Poly({{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}});
  f.Run(20, 20);
  EXPECT_EQ(f.Out.At(10, 10), 0);   // the pentagon in the middle is left open under even-odd
  EXPECT_EQ(f.Out.At(10, 4), 256);  // the top point
  TFixture nz;
  nz.Poly({{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}});
  nz.Run(20, 20);
  EXPECT_EQ(nz.Out.At(10, 10), 256);
}

TEST(Outline, AddPointWithoutStartIsReportedAndStillAdded) {
  test::TStdOutCapture out;
  TRef<TOutline> o = New<TOutline>();
  o->AddPoint({1, 5});
  EXPECT_TRUE(out.Contains("TOutline.AddPoint Error: No Start Point or Closed Outline"));
  EXPECT_EQ(o->Count, 1);
  EXPECT_EQ(o->Items[0].P.Y, 0);
  EXPECT_EQ(o->Items[0].DY, 80);
}

TEST(Outline, FixedPointRoundsHalfToEvenAndClamps) {
  EXPECT_EQ(OutlineFixed(1.0f / 32), 0);  // 0.5 sub-pixel
  EXPECT_EQ(OutlineFixed(3.0f / 32), 2);  // 1.5
  EXPECT_EQ(OutlineFixed(-1.25f), -20);
  EXPECT_EQ(OutlineFixed(3e9f), 2147483647);
  EXPECT_EQ(OutlineFixed(-3e9f), -2147483647);
}

}  // namespace
}  // namespace orv
