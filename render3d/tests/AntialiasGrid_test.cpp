#include "render3d/AntialiasGrid.h"

#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace orv {
namespace {

constexpr T3DPoint CAMERA{0, 0, -1000};
constexpr TAAEdges ALL{true, true, true, true};

T3DBasis Basis(T3DPoint origin, T3DVector ax, T3DVector ay) {
  T3DBasis b{};
  b.Origin = origin;
  b.AxisX = ax;
  b.AxisY = ay;
  b.AxisZ = T3DVector{0, 0, 1};
  return b;
}

void ExpectPoint(const T3DPoint& p, float x, float y, float z) {
  EXPECT_NEAR(p.X, x, 1e-3);
  EXPECT_NEAR(p.Y, y, 1e-3);
  EXPECT_NEAR(p.Z, z, 1e-3);
}

TEST(AntialiasGrid, FrontFacingQuadWidensOnePixelOutward) {
  TAntialiaseCoords c{};
  const TFloatRect r{10, 20, 50, 80};
  CalcAntialiaseGrid(c, Basis({100, 100, 0}, {1, 0, 0}, {0, 1, 0}), ALL, TFloatPoint{10, 20}, CAMERA, r,
                     TAAView{});
  // Inner corners: the anchor (10, 20) lands on the origin.
  ExpectPoint(c.Points[5], 100, 100, 0);
  ExpectPoint(c.Points[6], 140, 100, 0);
  ExpectPoint(c.Points[9], 100, 160, 0);
  ExpectPoint(c.Points[10], 140, 160, 0);
  // Outer points one pixel out, corners diagonally.
  ExpectPoint(c.Points[1], 100, 99, 0);
  ExpectPoint(c.Points[4], 99, 100, 0);
  ExpectPoint(c.Points[0], 99, 99, 0);
  ExpectPoint(c.Points[7], 141, 100, 0);
  ExpectPoint(c.Points[3], 141, 99, 0);
  ExpectPoint(c.Points[13], 100, 161, 0);
  ExpectPoint(c.Points[15], 141, 161, 0);
  // Outer texture coordinates repeat their quadrant's inner corner.
  const TFloatPoint corner[4] = {{10, 20}, {50, 20}, {10, 80}, {50, 80}};
  for (int32_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.TexCoords[i].X, corner[AntialiaseQuadrant(i)].X);
    EXPECT_EQ(c.TexCoords[i].Y, corner[AntialiaseQuadrant(i)].Y);
  }
}

TEST(AntialiasGrid, ScaleDepthSidesAndBackFaces) {
  struct TCase {
    const char* Name;
    T3DBasis B;
    TAAEdges Sides;
    TAAView View;
    T3DPoint P4, P1, P0;  // left of 5, above 5, the corner
  } cases[] = {
      {"pixel of 2 x 3 scene units",
       Basis({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
       ALL,
       {true, 2, 3, 0.5},
       {-2, 0, 0},
       {0, -3, 0},
       {-2, -3, 0}},
      // Z = 0.5 / -1000; at depth 500 the offsets grow by 1 - 500 * Z = 1.25.
      {"deeper quad",
       Basis({0, 0, 500}, {1, 0, 0}, {0, 1, 0}),
       ALL,
       {true, 1, 1, 0.5},
       {-1.25f, 0, 500},
       {0, -1.25f, 500},
       {-1.25f, -1.25f, 500}},
      {"top only",
       Basis({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
       {false, true, false, false},
       {true, 1, 1, 0.5},
       {0, 0, 0},
       {0, -1, 0},
       {0, -1, 0}},
      // Mirrored: source left lands on screen right; the right perpendiculars still point out.
      {"back face",
       Basis({0, 0, 0}, {-1, 0, 0}, {0, 1, 0}),
       ALL,
       {false, 1, 1, 0.5},
       {1, 0, 0},
       {0, -1, 0},
       {1, -1, 0}},
      // Turned 45 degrees: normals are scaled so their larger component is 1, and the corner point
      // lies two pixels straight up.
      {"diagonal",
       Basis({0, 0, 0}, {0.7071068f, 0.7071068f, 0}, {-0.7071068f, 0.7071068f, 0}),
       ALL,
       {true, 1, 1, 0.5},
       {-1, -1, 0},
       {1, -1, 0},
       {0, -2, 0}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    TAntialiaseCoords c{};
    CalcAntialiaseGrid(c, t.B, t.Sides, TFloatPoint{0, 0}, CAMERA, TFloatRect{0, 0, 40, 40}, t.View);
    ExpectPoint(c.Points[4], t.P4.X, t.P4.Y, t.P4.Z);
    ExpectPoint(c.Points[1], t.P1.X, t.P1.Y, t.P1.Z);
    ExpectPoint(c.Points[0], t.P0.X, t.P0.Y, t.P0.Z);
  }
}

TEST(AntialiasGrid, DegenerateQuadsAreNotWidened) {
  struct TCase {
    const char* Name;
    T3DBasis B;
    TFloatRect R;
  } cases[] = {
      // The X axis runs along the line of sight: the top edge projects to a point.
      {"edge-on", Basis({0, 0, 0}, {0, 0, 1}, {0, 1, 0}), {0, 0, 40, 40}},
      {"flat", Basis({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {0, 0, 40, 0.05f}},
      {"sheared nearly parallel", Basis({0, 0, 0}, {1, 0, 0}, {1, 0.05f, 0}), {0, 0, 100, 100}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    TAntialiaseCoords c{};
    CalcAntialiaseGrid(c, t.B, ALL, TFloatPoint{0, 0}, CAMERA, t.R, TAAView{true, 1, 1, 0.5});
    const int32_t inner[16] = {5, 5, 6, 6, 5, 5, 6, 6, 9, 9, 10, 10, 9, 9, 10, 10};
    for (int32_t i = 0; i < 16; ++i) {
      SCOPED_TRACE(i);
      const T3DPoint& q = c.Points[inner[i]];
      ExpectPoint(c.Points[i], q.X, q.Y, q.Z);
    }
  }
  // A camera at depth 0 is no reason for infinities.
  TAntialiaseCoords c{};
  CalcAntialiaseGrid(c, Basis({0, 0, 10}, {1, 0, 0}, {0, 1, 0}), ALL, TFloatPoint{0, 0}, T3DPoint{0, 0, 0},
                     TFloatRect{0, 0, 40, 40}, TAAView{true, 1, 1, 0.5});
  for (const T3DPoint& p : c.Points)
    EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
}

using TTris = std::vector<std::array<int32_t, 3>>;

TEST(AntialiasGrid, TrianglesPerSides) {
  struct TCase {
    TAAEdges Sides;
    TTris Want;
  } cases[] = {
      {{}, {{9, 5, 10}, {10, 5, 6}}},
      // The top strip and the inner cell, split along 6-9.
      {{false, true, false, false}, {{1, 2, 5}, {5, 2, 6}, {5, 6, 9}, {9, 6, 10}}},
      {{true, false, false, false}, {{8, 4, 9}, {9, 4, 5}, {9, 5, 10}, {10, 5, 6}}},
      {{false, false, true, false}, {{7, 11, 6}, {6, 11, 10}, {6, 10, 5}, {5, 10, 9}}},
      {{false, false, false, true}, {{14, 13, 10}, {10, 13, 9}, {10, 9, 6}, {6, 9, 5}}},
      {{true, true, false, false},
       {{4, 0, 5}, {5, 0, 1}, {5, 1, 6}, {6, 1, 2}, {8, 4, 9}, {9, 4, 5}, {9, 5, 10}, {10, 5, 6}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sides.Count());
    EXPECT_EQ(AntialiaseTriangles(c.Sides), c.Want);
  }
  // All four: the nine cells of the grid, every one of its points used.
  const TTris all = AntialiaseTriangles(ALL);
  EXPECT_EQ(all.size(), 18u);
  std::set<int32_t> used;
  for (const auto& t : all) used.insert(t.begin(), t.end());
  EXPECT_EQ(used.size(), 16u);
}

TEST(AntialiasGrid, QuadrantOfEveryPoint) {
  const int32_t want[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(AntialiaseQuadrant(i), want[i]) << i;
}

}  // namespace
}  // namespace orv
