#pragma once
// Cutting transition meshes along a grid. A transition frame is a list of triangles whose vertices
// carry an alpha; the tiles that draw them each cover one cell of a grid, so every triangle is cut at
// the grid lines first. TXSeparator cuts convex polygons along vertical lines into the slabs between
// them; T2DSeparator cuts first into rows along the horizontal lines, then each row into cells. The
// alpha (and the coordinate not cut) is interpolated linearly along every cut, and each cell collects
// its pieces as convex polygons in outline order, ready to be drawn as triangle fans.
//
// The vertex records live here, under the tiles' unit, because the separators come first.
//
// A separator is made once per grid and reused frame after frame: its cells only ever grow and
// resetting them keeps their room. Main (drawing) thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"

namespace orv {

// One vertex of a transition mesh: a pixel of the drawing target and an alpha 0..255 (transparent
// triangles) or a grey level 0..255 (mapped triangles).
struct TPointInfo {
  float X;
  float Y;
  float A;
};

// A vertex in depth; the tiles read X, Y and Z, the fourth value is not used.
struct T3DPointInfo {
  float X;
  float Y;
  float Z;
  float A;
};

constexpr TPointInfo FloatPointEx(float x, float y, float a) {
  return TPointInfo{x, y, a};
}

// The pieces one cell collected: the points of every polygon one after another, and for each polygon
// the index one past its last point. Only PointCount and PolyCount entries are in use; the arrays are
// the cell's room.
struct TCell {
  std::vector<TPointInfo> Points;
  int32_t PointCount = 0;
  std::vector<int32_t> PolyEnds;
  int32_t PolyCount = 0;
};

// Calls Triangle(first, previous, current) for every triangle of the fans about the first point of
// each polygon of Cell: how a cell's pieces are drawn.
template <class TTriangle>
void FanCell(const TCell& cell, TTriangle&& triangle) {
  int32_t start = 0;
  for (int32_t k = 0; k < cell.PolyCount; ++k) {
    const int32_t end = cell.PolyEnds[size_t(k)];
    for (int32_t i = start + 2; i < end; ++i) {
      const TPointInfo tri[3] = {cell.Points[size_t(start)], cell.Points[size_t(i - 1)],
                                 cell.Points[size_t(i)]};
      triangle(tri);
    }
    start = end;
  }
}

class TXSeparator : public TRefObject {
 public:
  // Cells between successive lines (ascending); at least two lines (an assertion otherwise, and a
  // separator without cells).
  explicit TXSeparator(std::span<const float> lines);

  // Cuts the polygon Points[First..Last] (closed from Last back to First) at the vertical lines and
  // appends one polygon to every cell it reaches.
  void SeparateX(std::span<const TPointInfo> points, int32_t first, int32_t last);
  // Empties every cell; their room stays.
  void ResetCells();
  // Ends the open polygon of every cell that gained points since its last end.
  void CloseCells();
  // Gives every cell room for N points and N div 3 + 1 polygon ends.
  void AllocCells(int32_t n);

  // -3.4e38, the lines as given, +3.4e38: every finite coordinate lies between two of them.
  std::vector<float> Borders;
  std::vector<TCell> Cells;
  int32_t Count = 0;

 protected:
  // The polygon cut along X (lines of X, Y and A interpolated) or, for the rows of a 2D separator,
  // along Y (X and A interpolated).
  void SeparateAxis(std::span<const TPointInfo> points, int32_t first, int32_t last, bool alongY);

 private:
  // Enters P (in zone Z) into the outline: first the crossings of every border between the current
  // point and P, then, when Placing, P itself.
  void AddPoint(const TPointInfo& p, int32_t zone, bool placing, bool alongY);
  // Puts a point of zone Z into its cell, or into both cells beside the border it lies on.
  void PlacePoint(const TPointInfo& p, int32_t zone);
  // The zone of coordinate V, walking the slab index from where the last point was.
  int32_t ZoneOf(float v);

  TPointInfo FCurrent{0, 0, 0};
  int32_t FZone = 0;
  int32_t FPlaced = 0;
  int32_t FSlab = 0;  // the slab the walk continues from
};

class T2DSeparator : public TXSeparator {
 public:
  // Rows between the Y lines, each cut into cells between the X lines.
  T2DSeparator(std::span<const float> xLines, std::span<const float> yLines);
  void Dispose() override;

  // Cuts one convex polygon Points[First..Last] into the cells of the grid.
  void Separate(std::span<const TPointInfo> points, int32_t first, int32_t last);
  // The cell of column Col in row Row; an empty cell (and an assertion) outside the grid.
  const TCell& GetCell(int32_t col, int32_t row) const;
  // Empties the cells of every row.
  void Clear();
  // (X line Col, Y line Row).
  TFloatPoint GetTopLeft(int32_t col, int32_t row) const;
  // Room for N points in every cell of the grid.
  void ForceCells(int32_t n);

  std::vector<TRef<TXSeparator>> RowSeparators;
  int32_t ColsCount = 0;
  int32_t RowsCount = 0;
};

}  // namespace orv
