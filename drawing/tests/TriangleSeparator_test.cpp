// Cutting transition meshes at grid lines: the pieces each cell collects, their interpolated values,
// the closing of the outline and the cells' room.

#include <gtest/gtest.h>

#include "drawing/qxTriangler2.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Three columns of width 10 and a single row, so most tests cut along x alone.
const float kX[] = {0, 10, 20, 30};
const float kY[] = {0, 10};

// The points of polygon K of a cell.
std::vector<TPointInfo> Polygon(const TCell& cell, int32_t k) {
  // PolyEnds holds the running end of each polygon in the cell's shared point list, so polygon k
  // starts where k - 1 ended. Both vectors can be longer than what is in use, so PolyCount decides
  // which k is valid.
  const int32_t start = k == 0 ? 0 : cell.PolyEnds[size_t(k - 1)];
  return {cell.Points.begin() + start, cell.Points.begin() + cell.PolyEnds[size_t(k)]};
}

// The point of segment A-B at X, Y and A interpolated.
TPointInfo At(const TPointInfo& a, const TPointInfo& b, float x) {
  // Divides by the difference in X, so it must not be given a vertical segment.
  const double k = (x - a.X) / double(b.X - a.X);
  return TPointInfo{x, float(a.Y + (b.Y - a.Y) * k), float(a.A + (b.A - a.A) * k)};
}

void ExpectPoints(const std::vector<TPointInfo>& actual, const std::vector<TPointInfo>& expected) {
  // A failed ASSERT leaves this helper but not the test that called it; here it keeps the loop
  // from reading past the shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].X, expected[i].X, 1e-4) << "point " << i;
    EXPECT_NEAR(actual[i].Y, expected[i].Y, 1e-4) << "point " << i;
    EXPECT_NEAR(actual[i].A, expected[i].A, 1e-3) << "point " << i;
  }
}

TEST(TriangleSeparator, ATriangleOverThreeColumnsLeavesTheCrossingsInTheMiddleCell) {
  auto s = New<T2DSeparator>(kX, kY);
  // The crossing of p2-p0 at x = 10 shows the interpolation: (10 - 14) / (2 - 14) = 1/3, so y = 9
  // - 8/3 = 6.33 and A = 120 - 40 = 80.
  const TPointInfo p0{2, 1, 0}, p1{28, 3, 255}, p2{14, 9, 120};
  const TPointInfo tri[3] = {p0, p1, p2};
  // The two numbers are the first and last point index, both included: 0 and 2 for a triangle, 0
  // and 3 for a quadrangle.
  s->Separate(tri, 0, 2);
  // Outline order: p0, the crossings of p0-p1, p1, the crossing of p1-p2, p2, the crossing of p2-p0.
  const TPointInfo a10 = At(p0, p1, 10), a20 = At(p0, p1, 20), b20 = At(p1, p2, 20), c10 = At(p2, p0, 10);
  ASSERT_EQ(s->GetCell(0, 0).PolyCount, 1);
  ASSERT_EQ(s->GetCell(1, 0).PolyCount, 1);
  ASSERT_EQ(s->GetCell(2, 0).PolyCount, 1);
  ExpectPoints(Polygon(s->GetCell(0, 0), 0), {p0, a10, c10});
  ExpectPoints(Polygon(s->GetCell(1, 0), 0), {a10, a20, b20, p2, c10});
  ExpectPoints(Polygon(s->GetCell(2, 0), 0), {a20, p1, b20});
}

TEST(TriangleSeparator, AnEdgeOnAGridLineGoesToBothCellsAndTheFarOneGetsNoTriangle) {
  auto s = New<T2DSeparator>(kX, kY);
  const TPointInfo tri[3] = {{10, 2, 50}, {10, 8, 80}, {4, 5, 20}};
  s->Separate(tri, 0, 2);
  ExpectPoints(Polygon(s->GetCell(0, 0), 0), {tri[0], tri[1], tri[2]});
  const TCell& far = s->GetCell(1, 0);
  // A cell can hold a polygon of just two points when an edge merely touches it. Code that fans
  // the polygons must expect this; two points give no triangle.
  ASSERT_EQ(far.PolyCount, 1);
  ExpectPoints(Polygon(far, 0), {tri[0], tri[1]});
  EXPECT_EQ(s->GetCell(2, 0).PointCount, 0);
}

TEST(TriangleSeparator, AnOutlineStartingOutsideTheGridStillCloses) {
  auto s = New<T2DSeparator>(kX, kY);
  // The edge p0-p1 enters the grid at x = 0, a quarter of its way, giving (0, 4.25, 50), and
  // leaves the first cell at x = 10 with (10, 2.75, 150).
  const TPointInfo p0{-5, 5, 0}, p1{15, 2, 200}, p2{15, 8, 100};
  const TPointInfo tri[3] = {p0, p1, p2};
  s->Separate(tri, 0, 2);
  // The first cell's last two points come only from the closing edge p2-p0.
  ExpectPoints(Polygon(s->GetCell(0, 0), 0), {At(p0, p1, 0), At(p0, p1, 10), At(p2, p0, 10), At(p2, p0, 0)});
  ExpectPoints(Polygon(s->GetCell(1, 0), 0), {At(p0, p1, 10), p1, p2, At(p2, p0, 10)});
}

TEST(TriangleSeparator, RowsAreCutBeforeColumnsWithXAndAInterpolated) {
  const float ys[] = {0, 10, 20};
  auto s = New<T2DSeparator>(kX, ys);
  // A vertical sliver from y 5 to y 15 in the first column.
  const TPointInfo tri[3] = {{2, 5, 0}, {6, 15, 100}, {2, 15, 100}};
  s->Separate(tri, 0, 2);
  // Row 1 starts at y = 10, halfway up both sloping sides. The first runs from x 2 to x 6 and
  // gives x = 4; the other keeps x = 2. Alpha is 50 on both.
  const TPointInfo cross1{4, 10, 50}, cross2{2, 10, 50};
  ExpectPoints(Polygon(s->GetCell(0, 0), 0), {tri[0], cross1, cross2});
  ExpectPoints(Polygon(s->GetCell(0, 1), 0), {cross1, tri[1], tri[2], cross2});
  EXPECT_EQ(s->GetCell(1, 0).PointCount, 0);
}

TEST(TriangleSeparator, ATriangleWhollyOutsideLeavesEveryCellEmpty) {
  auto s = New<T2DSeparator>(kX, kY);
  // The first triangle lies to the right of the last column, the second above the first row while
  // spanning all the columns, so each axis is tested alone.
  const TPointInfo cases[][3] = {{{40, 2, 0}, {50, 2, 0}, {45, 8, 0}},
                                 {{2, -8, 0}, {28, -8, 0}, {15, -1, 0}}};
  for (const auto& tri : cases) {
    s->Separate(tri, 0, 2);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(s->GetCell(c, 0).PointCount, 0) << c;
  }
}

TEST(TriangleSeparator, CellsGrowFrom32PointsAnd8EndsByDoublingAndClearKeepsTheirRoom) {
  auto s = New<T2DSeparator>(kX, kY);
  // A cell takes no room until its first polygon arrives.
  EXPECT_EQ(s->GetCell(0, 0).Points.size(), 0u);
  const TPointInfo tri[3] = {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}};
  auto add = [&](int n) {
    for (int i = 0; i < n; ++i) s->Separate(tri, 0, 2);
  };
  // Each call adds 3 points and 1 end to the cell. The ninth polygon passes 8 ends while its 27
  // points still fit 32, and the eleventh brings 33 points, so the two lists double independently.
  add(1);
  EXPECT_EQ(s->GetCell(0, 0).Points.size(), 32u);
  EXPECT_EQ(s->GetCell(0, 0).PolyEnds.size(), 8u);
  add(8);  // 27 points, 9 polygons
  EXPECT_EQ(s->GetCell(0, 0).Points.size(), 32u);
  EXPECT_EQ(s->GetCell(0, 0).PolyEnds.size(), 16u);
  add(2);  // 33 points
  EXPECT_EQ(s->GetCell(0, 0).Points.size(), 64u);
  EXPECT_EQ(s->GetCell(0, 0).PolyCount, 11);
  // Clearing resets the counts and leaves the vectors at their size, so the next frame can fill
  // them without allocating.
  s->Clear();
  EXPECT_EQ(s->GetCell(0, 0).PointCount, 0);
  EXPECT_EQ(s->GetCell(0, 0).PolyCount, 0);
  EXPECT_EQ(s->GetCell(0, 0).Points.size(), 64u);
  EXPECT_EQ(s->GetCell(0, 0).PolyEnds.size(), 16u);
  // Makes room in every cell beforehand, also in the unused one checked here: 100 points and 34
  // ends, a third of the points rounded up.
  s->ForceCells(100);
  EXPECT_EQ(s->GetCell(2, 0).Points.size(), 100u);
  EXPECT_EQ(s->GetCell(2, 0).PolyEnds.size(), 34u);
}

TEST(TriangleSeparator, OneDirectionCutsAlongXOnlyAndClosesEachPiece) {
  auto x = New<TXSeparator>(kX);
  EXPECT_EQ(x->Count, 3);
  // Four grid lines plus one huge border on either side, so an x left or right of the grid still
  // falls between two borders.
  ASSERT_EQ(x->Borders.size(), 6u);
  EXPECT_EQ(x->Borders.front(), -3.4e38f);
  EXPECT_EQ(x->Borders.back(), 3.4e38f);
  // The y values of -100 and 100 pass through unchanged, since this class knows no rows.
  const TPointInfo quad[4] = {{5, -100, 0}, {15, -100, 100}, {15, 100, 100}, {5, 100, 0}};
  x->SeparateX(quad, 0, 3);
  x->SeparateX(quad, 0, 3);
  EXPECT_EQ(x->Cells[0].PolyCount, 2);
  EXPECT_EQ(x->Cells[1].PolyCount, 2);
  EXPECT_EQ(x->Cells[2].PolyCount, 0);
  ExpectPoints(Polygon(x->Cells[1], 1), {{10, -100, 50}, {15, -100, 100}, {15, 100, 100}, {10, 100, 50}});
  x->ResetCells();
  EXPECT_EQ(x->Cells[1].PointCount, 0);
  // Asking for 10 points when 32 are there changes nothing.
  x->AllocCells(10);
  EXPECT_EQ(x->Cells[0].Points.size(), 32u) << "room only grows";
  EXPECT_EQ(x->Cells[0].PolyEnds.size(), 8u);
}

TEST(TriangleSeparator, TopLeftCornersAreTheGridLines) {
  auto s = New<T2DSeparator>(kX, kY);
  // Row 1 does not exist as a cell, but y = 10 does as a grid line, so the index may go one past
  // the last row.
  EXPECT_EQ(s->GetTopLeft(2, 1).X, 20.0f);
  EXPECT_EQ(s->GetTopLeft(2, 1).Y, 10.0f);
  EXPECT_EQ(s->ColsCount, 3);
  EXPECT_EQ(s->RowsCount, 1);
}

TEST(TriangleSeparator, FewerThanTwoLinesFailTheAssertionAndCutNothing) {
  test::TStdOutCapture out;
  const float one[] = {5};
  auto x = New<TXSeparator>(one);
  EXPECT_TRUE(out.Contains("Assertion: ")) << out.Text();
  EXPECT_EQ(x->Count, 0);
  const TPointInfo tri[3] = {{1, 1, 0}, {9, 1, 0}, {1, 9, 0}};
  // With a count of 0 there are no cells to collect into, so the call must return without making
  // any.
  x->SeparateX(tri, 0, 2);
  EXPECT_TRUE(x->Cells.empty());
  out.Clear();
  auto s = New<T2DSeparator>(one, kY);
  EXPECT_TRUE(out.Contains("Assertion: "));
  s->Separate(tri, 0, 2);
  s->GetCell(0, 0);
  EXPECT_TRUE(out.Contains("Assertion: ")) << "no cell there";
}

}  // namespace
}  // namespace orv
