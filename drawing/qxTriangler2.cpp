/*
 * Cuts convex polygons at grid lines and keeps the pieces by cell, with alpha interpolated at each
 * cut. TXSeparator works along one axis: ZoneOf tells where a coordinate lies, AddPoint walks the
 * edge from the last point and adds a crossing at each line between, and PlacePoint stores the
 * points. T2DSeparator is itself the separator into rows and feeds each row's piece to that row's
 * own separator into columns, where pieces pile up until Clear.
 */
#include "drawing/qxTriangler2.h"

#include <algorithm>

namespace orv {

namespace {

// The guards beyond the outermost lines, as a single holds them.
constexpr float kGuard = 3.4e38f;

// PointCount, not the vector's size, tells how many points are valid; the storage outlives
// ResetCells and is reused.
void AddToCell(TCell& cell, const TPointInfo& p) {
  if (cell.PointCount >= int32_t(cell.Points.size()))
    cell.Points.resize(cell.Points.empty() ? 32 : cell.Points.size() * 2);
  cell.Points[size_t(cell.PointCount++)] = p;
}

int32_t HighIndex(std::span<const float> lines) {
  return int32_t(lines.size()) - 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TXSeparator

TXSeparator::TXSeparator(std::span<const float> lines) {
  Count = HighIndex(lines);
  ORV_ASSERT(Count >= 1, "");
  // A separator of fewer than two lines has no cell; its borders still bracket every coordinate.
  Count = std::max(Count, 0);
  Borders.reserve(size_t(Count) + 3);
  // The guard shifts the indices: line i is Borders[i + 1]. Lines must ascend for ZoneOf's walk.
  Borders.push_back(-kGuard);
  if (lines.empty())
    Borders.push_back(0);
  else
    Borders.insert(Borders.end(), lines.begin(), lines.end());
  Borders.push_back(kGuard);
  Cells.resize(size_t(Count));
}

int32_t TXSeparator::ZoneOf(float v) {
  int32_t s = FSlab;
  while (v < Borders[size_t(s + 1)]) {
    if (s <= -1) {
      ORV_ASSERT_FAIL("");
      break;
    }
    --s;
  }
  while (v > Borders[size_t(s + 2)]) {
    if (s >= Count) {
      ORV_ASSERT_FAIL("");
      break;
    }
    ++s;
  }
  FSlab = s;
  if (v == Borders[size_t(s + 1)]) return 2 * s + 1;
  if (v == Borders[size_t(s + 2)]) return 2 * s + 3;
  return 2 * s + 2;
}

void TXSeparator::PlacePoint(const TPointInfo& p, int32_t zone) {
  // Counted even outside the grid: the edge leaving this point may still enter a cell.
  ++FPlaced;
  if (zone % 2 == 0) {
    const int32_t cell = zone / 2 - 1;
    if (cell >= 0 && cell < Count) AddToCell(Cells[size_t(cell)], p);
    return;
  }
  // On a border: the point belongs to the cells on both of its sides.
  const int32_t below = (zone - 1) / 2 - 1, above = (zone + 1) / 2 - 1;
  if (below >= 0 && below < Count) AddToCell(Cells[size_t(below)], p);
  if (above >= 0 && above < Count) AddToCell(Cells[size_t(above)], p);
}

void TXSeparator::AddPoint(const TPointInfo& p, int32_t zone, bool placing, bool alongY) {
  if (FPlaced > 0 && zone != FZone) {
    const int32_t d = zone > FZone ? 1 : -1;
    int32_t from = FZone, to = zone;
    if (from % 2 != 0) from += d;
    if (to % 2 != 0) to -= d;
    for (int32_t w = from + d; d > 0 ? w < to : w > to; w += 2 * d) {
      const double border = Borders[size_t((w + 1) / 2)];
      const TPointInfo& a = FCurrent;
      const double ca = alongY ? a.Y : a.X, cp = alongY ? p.Y : p.X;
      // Ordered by coordinate, the same two ends give the same crossing whichever way the edge
      // runs. The line lies strictly between them, so run is not zero.
      const TPointInfo& q0 = ca <= cp ? a : p;
      const TPointInfo& q1 = ca <= cp ? p : a;
      const double c0 = alongY ? q0.Y : q0.X, c1 = alongY ? q1.Y : q1.X;
      const double o0 = alongY ? q0.X : q0.Y, o1 = alongY ? q1.X : q1.Y;
      // Slopes along the cut coordinate, in double precision.
      const double run = c1 - c0;
      TPointInfo cross{};
      const float other = float(o0 + (border - c0) * ((o1 - o0) / run));
      // From X 5, alpha 0 to X 25, alpha 200, the cut at 10 gets 5 * (200 / 20) = 50.
      cross.A = float(q0.A + (border - c0) * ((double(q1.A) - q0.A) / run));
      if (alongY) {
        cross.X = other;
        cross.Y = float(border);
      } else {
        cross.X = float(border);
        cross.Y = other;
      }
      // The rest of the edge starts here: the cut at 20 is then measured from X 10, alpha 50 and
      // gets 150.
      FCurrent = cross;
      FZone = w;
      PlacePoint(cross, w);
    }
  }
  if (placing) {
    FCurrent = p;
    FZone = zone;
    PlacePoint(p, zone);
  }
}

void TXSeparator::SeparateAxis(std::span<const TPointInfo> points, int32_t first, int32_t last, bool alongY) {
  first = std::max(first, 0);
  last = std::min(last, int32_t(points.size()) - 1);
  if (first > last) return;
  FPlaced = 0;
  FSlab = Count / 2;
  int32_t firstZone = 0;
  for (int32_t i = first; i <= last; ++i) {
    const TPointInfo& p = points[size_t(i)];
    const int32_t z = ZoneOf(alongY ? p.Y : p.X);
    if (i == first) firstZone = z;
    AddPoint(p, z, true, alongY);
  }
  // Back to the first point: only the crossings of the closing edge are added.
  AddPoint(points[size_t(first)], firstZone, false, alongY);
}

void TXSeparator::SeparateX(std::span<const TPointInfo> points, int32_t first, int32_t last) {
  SeparateAxis(points, first, last, false);
  CloseCells();
}

void TXSeparator::ResetCells() {
  for (TCell& c : Cells) c.PointCount = c.PolyCount = 0;
}

// Makes one polygon of what each cell gained since its last one; untouched cells get none.
// PolyEnds holds exclusive ends: a triangle, then a quad give 3 and 7.
void TXSeparator::CloseCells() {
  for (TCell& c : Cells) {
    const int32_t end = c.PolyCount > 0 ? c.PolyEnds[size_t(c.PolyCount - 1)] : 0;
    if (c.PointCount <= end) continue;
    if (c.PolyCount >= int32_t(c.PolyEnds.size()))
      c.PolyEnds.resize(c.PolyEnds.empty() ? 8 : c.PolyEnds.size() * 2);
    c.PolyEnds[size_t(c.PolyCount++)] = c.PointCount;
  }
}

void TXSeparator::AllocCells(int32_t n) {
  if (n < 0) return;
  for (TCell& c : Cells) {
    if (int32_t(c.Points.size()) < n) c.Points.resize(size_t(n));
    if (int32_t(c.PolyEnds.size()) < n / 3 + 1) c.PolyEnds.resize(size_t(n / 3 + 1));
  }
}

// ---------------------------------------------------------------------------------------------
// T2DSeparator

T2DSeparator::T2DSeparator(std::span<const float> xLines, std::span<const float> yLines)
    : TXSeparator(yLines) {
  ColsCount = std::max(HighIndex(xLines), 0);
  RowsCount = Count;
  RowSeparators.reserve(size_t(Count));
  for (int32_t r = 0; r < Count; ++r) RowSeparators.push_back(New<TXSeparator>(xLines));
}

void T2DSeparator::Dispose() {
  RowSeparators.clear();
  TXSeparator::Dispose();
}

void T2DSeparator::Separate(std::span<const TPointInfo> points, int32_t first, int32_t last) {
  // Rows first: a convex polygon leaves one polygon in each row it reaches, left open.
  SeparateAxis(points, first, last, true);
  for (int32_t r = 0; r < Count; ++r) {
    const TCell& row = Cells[size_t(r)];
    if (row.PointCount > 0)
      RowSeparators[size_t(r)]->SeparateX(
          std::span<const TPointInfo>(row.Points.data(), size_t(row.PointCount)), 0, row.PointCount - 1);
  }
  // The rows hold just the polygon in hand; left there, it would be cut again with the next one.
  ResetCells();
}

const TCell& T2DSeparator::GetCell(int32_t col, int32_t row) const {
  static const TCell empty{};
  const bool inside = row >= 0 && row < Count && col >= 0 && col < RowSeparators[size_t(row)]->Count;
  ORV_ASSERT(inside, "");
  if (!inside) return empty;
  return RowSeparators[size_t(row)]->Cells[size_t(col)];
}

// The rows' own cells need no reset, since Separate leaves them empty.
void T2DSeparator::Clear() {
  for (const TRef<TXSeparator>& s : RowSeparators) s->ResetCells();
}

TFloatPoint T2DSeparator::GetTopLeft(int32_t col, int32_t row) const {
  // The counts themselves are valid here: column ColsCount gives the right outer border.
  const bool inside = row >= 0 && row <= Count && col >= 0 && col <= ColsCount && !RowSeparators.empty();
  ORV_ASSERT(inside, "");
  if (!inside) return TFloatPoint{0, 0};
  return TFloatPoint{RowSeparators[0]->Borders[size_t(col + 1)], Borders[size_t(row + 1)]};
}

void T2DSeparator::ForceCells(int32_t n) {
  for (const TRef<TXSeparator>& s : RowSeparators) s->AllocCells(n);
}

}  // namespace orv
