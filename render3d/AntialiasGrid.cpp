/*
 * Builds the 4 x 4 grid that gives a quad soft edges, and the triangles that draw it.
 * CalcAntialiaseGrid places the four inner corners in the scene, projects them to find which way
 * is outward on screen, and pushes the outer points that way in the scene. AntialiaseTriangles
 * picks the cells to draw and shares with it just the grid's numbering, so both must be given the
 * same sides.
 */
#include "render3d/AntialiasGrid.h"

#include <cmath>

#include "render3d/ScreenProjection.h"

namespace orv {

namespace {

struct TVec2d {
  double X, Y;
};

// Widened to double before subtracting, so close corners lose no further precision.
TVec2d Sub(const TFloatPoint& a, const TFloatPoint& b) {
  return TVec2d{double(a.X) - b.X, double(a.Y) - b.Y};
}

// Two edges meeting at a corner that give no usable outward direction.
bool Degenerate(const TVec2d& a, const TVec2d& b) {
  // These are squared lengths, so 0.01 rejects edges up to 0.1 long. The ratio is the squared
  // cosine of the angle between the edges: above 0.99 they are within about 5.7 degrees of
  // parallel.
  const double la = a.X * a.X + a.Y * a.Y, lb = b.X * b.X + b.Y * b.Y;
  if (la <= 0.01 || lb <= 0.01) return true;
  const double dot = a.X * b.X + a.Y * b.Y;
  return dot * dot / (la * lb) > 0.99;
}

// The outward normal of an edge, scaled so that its larger component is 1 in size.
TVec2d Normal(const TVec2d& e, bool frontSide) {
  // Seen from behind, the corners run the other way round and the turn is reversed. An upright
  // edge gives a normal such as (-1, 0) and a diagonal one (1, 1), so the step is a full unit
  // along the larger axis.
  TVec2d n = frontSide ? TVec2d{e.Y, -e.X} : TVec2d{-e.Y, e.X};
  const double m = std::max(std::fabs(n.X), std::fabs(n.Y));
  if (m > 1e-12) n = TVec2d{n.X / m, n.Y / m};
  return n;
}

// The anchor is the point of the source that lands on the basis origin.
T3DPoint Place(const T3DBasis& b, const TFloatPoint& anchor, double x, double y) {
  const double dx = x - anchor.X, dy = y - anchor.Y;
  return T3DPoint{float(b.Origin.X + b.AxisX.X * dx + b.AxisY.X * dy),
                  float(b.Origin.Y + b.AxisX.Y * dx + b.AxisY.Y * dy),
                  float(b.Origin.Z + b.AxisX.Z * dx + b.AxisY.Z * dy)};
}

// Moves the point within its own depth. The factor evens out perspective: at Z 0 it is 1, and
// elsewhere it shrinks or grows the step with depth.
T3DPoint Offset(const T3DPoint& p, const TVec2d& n, double z) {
  const double s = 1 - double(p.Z) * z;
  return T3DPoint{float(p.X + n.X * s), float(p.Y + n.Y * s), p.Z};
}

// A + (B - A) + (C - A): the corner point outside both of its neighbours.
T3DPoint Corner(const T3DPoint& a, const T3DPoint& b, const T3DPoint& c) {
  return T3DPoint{b.X + c.X - a.X, b.Y + c.Y - a.Y, b.Z + c.Z - a.Z};
}

}  // namespace

void CalcAntialiaseGrid(TAntialiaseCoords& coords, const T3DBasis& basis, TAAEdges sides,
                        const TFloatPoint& anchor, const T3DPoint& camera, const TFloatRect& r,
                        const TAAView& view) {
  T3DPoint* p = coords.Points;
  p[5] = Place(basis, anchor, r.Left, r.Top);
  p[6] = Place(basis, anchor, r.Right, r.Top);
  p[9] = Place(basis, anchor, r.Left, r.Bottom);
  p[10] = Place(basis, anchor, r.Right, r.Bottom);
  const TFloatPoint q5 = Dev_ProjectPoint(p[5], camera, view.DepthCoeff);
  const TFloatPoint q6 = Dev_ProjectPoint(p[6], camera, view.DepthCoeff);
  const TFloatPoint q9 = Dev_ProjectPoint(p[9], camera, view.DepthCoeff);
  const TFloatPoint q10 = Dev_ProjectPoint(p[10], camera, view.DepthCoeff);
  // The edges run round the quad in one direction, left side upwards, top rightwards and so on.
  // Normal relies on this: reversing one would push its border inwards.
  const TVec2d eL = Sub(q5, q9), eT = Sub(q6, q5), eR = Sub(q10, q6), eB = Sub(q9, q10);
  if (Degenerate(eL, eT) || Degenerate(eR, eT) || Degenerate(eL, eB) || Degenerate(eR, eB))
    sides = TAAEdges{};
  const TVec2d none{0, 0};
  TVec2d nL = sides.Left ? Normal(eL, view.FrontSide) : none;
  TVec2d nT = sides.Top ? Normal(eT, view.FrontSide) : none;
  TVec2d nR = sides.Right ? Normal(eR, view.FrontSide) : none;
  TVec2d nB = sides.Bottom ? Normal(eB, view.FrontSide) : none;
  // Both components take the same factor, which keeps the normal's direction.
  nL = TVec2d{nL.X * view.InvScaleX, nL.Y * view.InvScaleX};
  nR = TVec2d{nR.X * view.InvScaleX, nR.Y * view.InvScaleX};
  nT = TVec2d{nT.X * view.InvScaleY, nT.Y * view.InvScaleY};
  nB = TVec2d{nB.X * view.InvScaleY, nB.Y * view.InvScaleY};
  const double z = camera.Z != 0 ? view.DepthCoeff / camera.Z : 0;
  p[1] = Offset(p[5], nT, z);
  p[2] = Offset(p[6], nT, z);
  p[4] = Offset(p[5], nL, z);
  p[7] = Offset(p[6], nR, z);
  p[8] = Offset(p[9], nL, z);
  p[11] = Offset(p[10], nR, z);
  p[13] = Offset(p[9], nB, z);
  p[14] = Offset(p[10], nB, z);
  // Corners come last, as they add up the shifts of their two neighbours. With one side widened, a
  // corner coincides with that side's outer point.
  p[0] = Corner(p[5], p[4], p[1]);
  p[3] = Corner(p[6], p[2], p[7]);
  p[12] = Corner(p[9], p[13], p[8]);
  p[15] = Corner(p[10], p[14], p[11]);
  TFloatPoint* t = coords.TexCoords;
  // Outer points repeat their inner corner's coordinates, so the border stretches the picture's
  // edge and doesn't sample outside R.
  t[0] = t[1] = t[4] = t[5] = TFloatPoint{r.Left, r.Top};
  t[2] = t[3] = t[7] = t[6] = TFloatPoint{r.Right, r.Top};
  t[8] = t[12] = t[13] = t[9] = TFloatPoint{r.Left, r.Bottom};
  t[11] = t[14] = t[15] = t[10] = TFloatPoint{r.Right, r.Bottom};
}

std::vector<std::array<int32_t, 3>> AntialiaseTriangles(TAAEdges sides) {
  std::vector<std::array<int32_t, 3>> out;
  // A cell (a, b, c, d) is split into (a, b, d) and (d, b, c).
  auto cell = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
    out.push_back({a, b, d});
    out.push_back({d, b, c});
  };
  // A single side needs two cells. From two sides on, a corner cell is added where both sides
  // meeting there fade: all four sides give nine cells, 18 triangles, while left and right alone
  // give three cells. The vertex order turns the same way throughout.
  switch (sides.Count()) {
    case 0:
      cell(9, 5, 6, 10);
      break;
    case 1:
      if (sides.Left) {
        cell(8, 4, 5, 9);
        cell(9, 5, 6, 10);
      } else if (sides.Top) {
        cell(1, 2, 6, 5);
        cell(5, 6, 10, 9);
      } else if (sides.Right) {
        cell(7, 11, 10, 6);
        cell(6, 10, 9, 5);
      } else {
        cell(14, 13, 9, 10);
        cell(10, 9, 5, 6);
      }
      break;
    default:
      if (sides.Left && sides.Top) cell(4, 0, 1, 5);
      if (sides.Top) cell(5, 1, 2, 6);
      if (sides.Right && sides.Top) cell(6, 2, 3, 7);
      if (sides.Left) cell(8, 4, 5, 9);
      out.push_back({9, 5, 10});
      out.push_back({10, 5, 6});
      if (sides.Right) cell(10, 6, 7, 11);
      if (sides.Left && sides.Bottom) cell(12, 8, 9, 13);
      if (sides.Bottom) cell(13, 9, 10, 14);
      if (sides.Right && sides.Bottom) cell(14, 10, 11, 15);
      break;
  }
  return out;
}

}  // namespace orv
