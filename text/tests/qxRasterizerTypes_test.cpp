/*
 * Pins the path and matrix helpers by their exact numbers. Paths are built by appending items or
 * through the shape builders, then checked through their stored points, command values and
 * bounding box. The matrix tests fix the multiplication order and the point mapping. Exact
 * comparison serves for stored or small whole values, and a tolerance for computed points.
 */
#include "text/qxRasterizerTypes.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

void ExpectPt(const TFloatPoint& p, float x, float y) {
  EXPECT_NEAR(p.X, x, 1e-4f);
  EXPECT_NEAR(p.Y, y, 1e-4f);
}

// The empty Items array marks a new path, not Count, so the append lands at index 0 whatever Count
// held. Items.size() is the capacity, 16 after the first append; Count is the number of items in
// use.
TEST(PathItems, FirstAppendOfAnEmptyArrayIgnoresAGarbageCount) {
  TPath path;
  path.Count = 12345;
  EXPECT_EQ(AddPathItem(path, 1, 2, pc_MoveTo), 0);
  EXPECT_EQ(path.Count, 1);
  EXPECT_EQ(path.Items.size(), 16u);
}

TEST(PathItems, GrowsByDoublingAndShrinksBackWhenReused) {
  TPath path;
  // Capacity goes 16, 32, 64 as items 17 and 33 arrive, so 40 items end at 64.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(AddPathItem(path, float(i), 0, pc_LineTo), i);
  EXPECT_EQ(path.Items.size(), 64u);
  EXPECT_EQ(path.Items[39].Pt.X, 39);
  path.Count = 0;
  EXPECT_EQ(AddPathItem(path, 7, 7, pc_MoveTo), 0);
  EXPECT_EQ(path.Items.size(), 16u);
}

TEST(PathBox, FirstContourOnlyAndNullForCloses) {
  TPath path;
  AddPathItem(path, 0, 0, pc_MoveTo);
  AddPathItem(path, 10, 0, pc_LineTo);
  AddPathItem(path, 0, 0, pc_Close);
  AddPathItem(path, 50, 50, pc_MoveTo);
  AddPathItem(path, 60, 60, pc_LineTo);
  // The second MoveTo ends the scan, so 50 and 60 never reach the box and Right stays 10.
  const TFloatRect r = GetPathAroundBox(path);
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Right, 10);
  EXPECT_EQ(r.Bottom, 0);

  TPath closes;
  AddPathItem(closes, 5, 5, pc_Close);
  AddPathItem(closes, 6, 6, pc_Close);
  const TFloatRect n = GetPathAroundBox(closes);
  EXPECT_EQ(n.Left, 0);
  EXPECT_EQ(n.Right, 0);
  EXPECT_EQ(n.Top, 0);
  EXPECT_EQ(n.Bottom, 0);
  // Leading closes are skipped; control points widen the box.
  TPath curve;
  AddPathItem(curve, 0, 0, pc_Close);
  AddPathItem(curve, 1, 1, pc_MoveTo);
  AddPathItem(curve, 5, -3, pc_QuadTo);
  AddPathItem(curve, 2, 1, pc_QuadTo);
  const TFloatRect c = GetPathAroundBox(curve);
  EXPECT_EQ(c.Left, 1);
  EXPECT_EQ(c.Top, -3);
  EXPECT_EQ(c.Right, 5);
  EXPECT_EQ(c.Bottom, 1);
}

TEST(Matrices, ConstructorsProductAndPointMapping) {
  const float l = 3, t = -7, sx = 2.5f, sy = 4;
  // The left factor acts first: (l + 1, t) becomes (1, 0) after the translation and (2.5, 0) after
  // the scale.
  const TMatrix m = MulMatrix(Translate(-l, -t), Scale(sx, sy));
  ExpectPt(MatrixPt(m, l, t), 0, 0);
  ExpectPt(MatrixPt(m, l + 1, t), sx, 0);
  ExpectPt(MatrixPt(m, l, t + 1), 0, sy);
  // Order matters: scaling first, then translating.
  ExpectPt(MatrixPt(MulMatrix(Scale(2, 2), Translate(1, 1)), 1, 1), 3, 3);
  ExpectPt(MatrixPt(Matrix(0, 1, -1, 0, 0, 0), 1, 0), 0, 1);
  // x = 1*1 + 1*3 + 5 = 9 and y = 1*2 + 1*4 + 6 = 12, so the last pair is the translation.
  ExpectPt(MatrixPt(Matrix(1, 2, 3, 4, 5, 6), 1, 1), 9, 12);
  ExpectPt(MatrixPt(UNITMATRIX, 4, 5), 4, 5);
  const TMatrix u = MulMatrix(UNITMATRIX, Matrix(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(u.M[8], 1);
  EXPECT_EQ(u.M[2], 0);
}

struct TBuilderCase {
  const char* Name;
  void (*Build)(TPath&);
  int Items;
  TFloatPoint First;
  std::vector<int> Cmds;
};

TEST(Builders, ItemsCommandsAndClosedContours) {
  const TBuilderCase cases[] = {
      {"rect", [](TPath& p) { AddRect(p, 1, 2, 10, 20); }, 5, {1, 2}, {0, 1, 1, 1, 1}},
      {"rectex",
       [](TPath& p) {
         AddRectEx(p, TFloatRect{1, 2, 11, 22});
       },
       5,
       {1, 2},
       {0, 1, 1, 1, 1}},
      {"frame", [](TPath& p) { AddFrame(p, 0, 0, 10, 10, 1); }, 10, {-1, -1}, {0, 1, 1, 1, 1, 0, 1, 1, 1, 1}},
      {"circle",
       [](TPath& p) { AddCircle(p, 5, 6, 10, 10); },
       13,
       {15, 6},
       {0, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
      {"rounded",
       [](TPath& p) { AddRoundedBox(p, 0, 0, 10, 10, 2); },
       13,
       {2, 0},
       {0, 1, 2, 2, 1, 2, 2, 1, 2, 2, 1, 2, 2}},
      {"rounded2",
       [](TPath& p) { AddRoundedBox2(p, 0, 0, 10, 10, 2); },
       17,
       {2, 0},
       {0, 1, 3, 3, 3, 1, 3, 3, 3, 1, 3, 3, 3, 1, 3, 3, 3}},
  };
  for (const TBuilderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPath p;
    c.Build(p);
    ASSERT_EQ(p.Count, c.Items);
    ExpectPt(p.Items[0].Pt, c.First.X, c.First.Y);
    // Each contour ends on its own start point.
    int32_t start = 0;
    // Running to i == Items also checks the last contour, and testing that first avoids reading an
    // item past the end. The frame is checked at i = 5 and i = 10.
    for (int i = 1; i <= c.Items; ++i)
      if (i == c.Items || p.Items[i].Cmd == pc_MoveTo) {
        ExpectPt(p.Items[i - 1].Pt, p.Items[start].Pt.X, p.Items[start].Pt.Y);
        start = i;
      }
    for (int i = 0; i < c.Items; ++i) EXPECT_EQ(p.Items[i].Cmd, c.Cmds[i]) << i;
  }
}

TEST(Builders, CircleAndRoundedBoxGeometry) {
  TPath p;
  AddCircle(p, 0, 0, 10, 20);
  ExpectPt(p.Items[1].Pt, 10, 0.552f * 20);
  ExpectPt(p.Items[3].Pt, 0, 20);
  ExpectPt(p.Items[6].Pt, -10, 0);
  ExpectPt(p.Items[9].Pt, 0, -20);
  TPath b;
  AddRoundedBox2(b, 0, 0, 10, 10, 2);
  // The top edge ends at x = 8 and the control point lies 0.552 of the radius further: 8 + 1.104 =
  // 9.104.
  ExpectPt(b.Items[2].Pt, 10 - 0.448f * 2, 0);
  ExpectPt(b.Items[4].Pt, 10, 2);
  TPath f;
  AddFrame(f, 0, 0, 10, 10, 1);
  ExpectPt(f.Items[5].Pt, 1, 1);
  ExpectPt(f.Items[6].Pt, 1, 9);  // the inner ring runs the other way
}

}  // namespace
}  // namespace orv
