#pragma once
// The geometry of anti-aliased quads: a quad's four corners plus twelve points one screen pixel
// outside it, so that the border between them can fade from the quad's colour to transparent.
// Which sides get such a border is the caller's choice: a side along a seam between tiles must
// not fade, or the seam would show.

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/qxFloatTypes.h"

namespace orv {

// A 4 x 4 grid numbered row by row: row 0 above the quad, rows 1 and 2 along its top and bottom
// edges, row 3 below. The inner quad is 5 (top left), 6 (top right), 9 (bottom left), 10 (bottom
// right).
struct TAntialiaseCoords {
  T3DPoint Points[16];
  TFloatPoint TexCoords[16];
};

// The sides that fade.
struct TAAEdges {
  bool Left = false, Top = false, Right = false, Bottom = false;
  int32_t Count() const { return int32_t(Left) + int32_t(Top) + int32_t(Right) + int32_t(Bottom); }
};

// Where the grid's parts land on screen depends on the view, so the caller passes it in: whether
// the quad shows its front, the scene units of one pixel (InvScaleX, InvScaleY) and the depth
// coefficient of its projection.
struct TAAView {
  bool FrontSide = true;
  double InvScaleX = 1, InvScaleY = 1;
  double DepthCoeff = 0;
};

// Fills the grid for source rectangle R of a quad placed by Basis and Anchor. When two edges that
// meet project nearly parallel or nearly to a point, no side is widened: the outer points equal
// their inner corners. A camera at depth 0 leaves the offsets unscaled by depth.
void CalcAntialiaseGrid(TAntialiaseCoords& coords, const T3DBasis& basis, TAAEdges sides,
                        const TFloatPoint& anchor, const T3DPoint& camera, const TFloatRect& r,
                        const TAAView& view);

// The triangles, as grid indices, that draw the quad with the given fading sides.
std::vector<std::array<int32_t, 3>> AntialiaseTriangles(TAAEdges sides);

// The corner colour a grid point takes: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
inline int32_t AntialiaseQuadrant(int32_t index) {
  return (index / 8) * 2 + (index % 4) / 2;
}

}  // namespace orv
