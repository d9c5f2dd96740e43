#include "text/qxRasterizer.h"

#include <cmath>
#include <map>
#include <random>
#include <vector>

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

// Each cell counted sample by sample: sub-row Y is crossed by an edge from its top (x0, y0) at
// x0 + round((Y - y0 + 0.5) x dx) (halves to even), a sample at sub-column S is inside when the
// crossings at or left of S wind it (non-zero) or cross it an odd number of times.
std::map<std::pair<int32_t, int32_t>, int32_t> CountSamples(
    const std::vector<std::vector<TFloatPoint>>& contours, bool evenOdd, int32_t w, int32_t h) {
  struct TEdge {
    int32_t X0, Y0, Y1, Dir;
    float DX;
  };
  std::vector<TEdge> edges;
  for (const auto& c : contours)
    for (size_t i = 0; i < c.size(); ++i) {
      const TFloatPoint a = c[i], b = c[(i + 1) % c.size()];
      const int32_t ax = OutlineFixed(a.X), ay = OutlineFixed(a.Y), bx = OutlineFixed(b.X),
                    by = OutlineFixed(b.Y);
      if (ay == by) continue;
      const bool down = by > ay;
      edges.push_back({down ? ax : bx, std::min(ay, by), std::max(ay, by), down ? 1 : -1,
                       float((double(down ? bx : ax) - (down ? ax : bx)) / std::abs(double(by) - ay))});
    }
  std::map<std::pair<int32_t, int32_t>, int32_t> cells;
  for (int32_t y = 0; y < h * 16; ++y) {
    std::vector<std::pair<int32_t, int32_t>> xs;
    for (const TEdge& e : edges)
      if (y >= e.Y0 && y < e.Y1)
        xs.push_back({e.X0 + int32_t(std::nearbyint((float(y - e.Y0) + 0.5f) * e.DX)), e.Dir});
    for (int32_t s = 0; s < w * 16; ++s) {
      int32_t winding = 0;
      for (const auto& [x, dir] : xs)
        if (x <= s) winding += dir;
      if (evenOdd ? (winding & 1) != 0 : winding != 0) ++cells[{y / 16, s / 16}];
    }
  }
  return cells;
}

std::vector<TFloatPoint> Ring(float cx, float cy, float rx, float ry, int32_t n, bool reverse) {
  std::vector<TFloatPoint> pts;
  for (int32_t i = 0; i < n; ++i) {
    const double t = 2 * 3.14159265358979 * (reverse ? n - i : i) / n;
    pts.push_back({float(cx + rx * std::cos(t)), float(cy + ry * std::sin(t))});
  }
  return pts;
}

TEST(Rasterizer, EveryCellCountsItsCoveredSamples) {
  struct TCase {
    const char* Name;
    std::vector<std::vector<TFloatPoint>> Shapes;
    int32_t W, H;
    size_t MinCells;  // covered cells at least: the shapes really reach the sweep
  };
  const TCase cases[] = {
      // Curves flattened into many short edges (runs that start and end inside rows, tops and
      // bottoms of bowls), overlapping contours of both directions, crossings past both sides.
      {"small",
       {Ring(12.3f, 10.1f, 9.7f, 8.2f, 37, false),
        Ring(12.3f, 10.1f, 5.1f, 4.4f, 23, true),                       // a hole
        Ring(20.6f, 14.2f, 6.3f, 9.9f, 29, false),                      // overlaps the ring
        {{-4.3f, 18.2f}, {9.1f, 26.7f}, {-2.2f, 27.9f}},                // past the left side
        {{26.1f, 1.3f}, {34.8f, 5.5f}, {25.2f, 22.4f}, {29.9f, 9.1f}},  // past the right
        {{3.2f, 2.1f}, {3.2f, 7.8f}, {3.9f, 7.8f}, {3.9f, 2.1f}}},      // a thin stem
       30,
       29,
       300},
      // Wide and tall enough for the row's written cells to be tracked; edges that cross one cell,
      // a few cells and dozens of cells in a row, and rows whose crossings lie wholly past a side.
      {"large",
       {Ring(44.7f, 36.2f, 33.1f, 30.4f, 61, false),
        Ring(41.2f, 38.9f, 17.3f, 12.8f, 41, true),
        {{-20.4f, 3.3f}, {101.2f, 11.9f}, {100.6f, 13.2f}, {-19.7f, 5.1f}},  // dozens of cells a row
        {{5.2f, 60.1f}, {52.9f, 51.4f}, {58.1f, 57.7f}},                     // a few cells a row
        {{96.3f, 20.2f}, {120.5f, 40.8f}, {95.1f, 66.6f}},                   // all right of the side
        {{-30.2f, 44.4f}, {-5.5f, 47.3f}, {2.6f, 69.9f}, {-12.1f, 70.8f}},   // mostly left of it
        {{70.2f, 1.1f}, {70.2f, 71.5f}, {70.9f, 71.5f}, {70.9f, 1.1f}}},     // a long thin stem
       90,
       72,
       2500},
  };
  for (const TCase& c : cases)
    for (bool evenOdd : {false, true}) {
      TFixture f;
      f.Outline->EvenOdd = evenOdd;
      for (const auto& shape : c.Shapes) {
        f.Outline->StartPoint(shape[0]);
        for (size_t i = 1; i < shape.size(); ++i) f.Outline->AddPoint(shape[i]);
      }
      f.Run(c.W, c.H);
      auto expected = CountSamples(c.Shapes, evenOdd, c.W, c.H);
      std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
      EXPECT_EQ(f.Out.Cells, expected) << c.Name << (evenOdd ? " even-odd" : " non-zero");
      EXPECT_GT(expected.size(), c.MinCells) << c.Name;
    }
}

// Random polygons against the sample count: slopes of every kind, contours that cross themselves
// and each other, points past every side, on widths below and above 64 cells.
TEST(Rasterizer, RandomPolygonsCountTheirCoveredSamples) {
  std::mt19937 random(20261214);
  for (int32_t round = 0; round < 24; ++round) {
    const int32_t w = round % 3 == 0 ? 70 : 1 + int32_t(random() % 40);
    const int32_t h = 1 + int32_t(random() % 24);
    std::uniform_real_distribution<float> x(-0.3f * float(w), 1.3f * float(w)), y(-4.0f, float(h) + 4.0f);
    std::vector<std::vector<TFloatPoint>> shapes(1 + random() % 3);
    for (auto& shape : shapes) {
      shape.resize(3 + random() % 7);
      for (TFloatPoint& p : shape) p = {x(random), y(random)};
    }
    for (bool evenOdd : {false, true}) {
      TFixture f;
      f.Outline->EvenOdd = evenOdd;
      for (const auto& shape : shapes) {
        f.Outline->StartPoint(shape[0]);
        for (size_t i = 1; i < shape.size(); ++i) f.Outline->AddPoint(shape[i]);
      }
      f.Run(w, h);
      auto expected = CountSamples(shapes, evenOdd, w, h);
      std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
      ASSERT_EQ(f.Out.Cells, expected) << "round " << round << (evenOdd ? " even-odd" : " non-zero");
    }
  }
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
