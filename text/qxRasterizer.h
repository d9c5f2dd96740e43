#pragma once
// Anti-aliased coverage of closed polygons, one pixel row at a time. TOutline collects the polygon
// edges in 1/16-pixel fixed point; TRasterizer sweeps them with an active-edge list on a grid of
// 16 x 16 sub-samples per pixel and hands each row's runs of covered cells (0 .. 256 per pixel) to
// the outline's callback. Nothing here knows bitmaps or colours.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxSort2.h"
#include "foundation/ziZevod.h"

namespace orv {

// One edge: P is its upper end, DY its signed height in sub-rows (negative when drawn upwards,
// never 0), DX the x change per sub-row going down. Below is the edge of the same contour and
// direction that starts where this one ends (-1: none), so that a monotone run of a contour is
// swept as one crossing per sub-row; Continues marks an edge that such a run reaches.
struct TOutlineItem {
  TPoint P;
  int32_t DY;
  float DX;
  int32_t Below = -1;
  bool Continues = false;
};

using TDynOutlineItemArray = std::vector<TOutlineItem>;

class TOutline;
// Row, the first and last column of a run of non-zero cells, and the whole coverage row.
using TOnScanline =
    TMethod<void(TOutline* outline, int32_t row, int32_t x1, int32_t x2, std::vector<uint16_t>& cover)>;

// A coordinate in 1/16 pixel: round(v x 16), halves to even; clamped to +-2147483647.
int32_t OutlineFixed(float v);

class TOutline : public TRefObject {
 public:
  TOutline();
  void Reset();
  // Closes an open contour first.
  void StartPoint(const TFloatPoint& p);
  void AddPoint(const TFloatPoint& p);
  int32_t AllocItem();
  // Closes an open contour and orders the runs' first edges by their top, ties in the order they
  // were added (Order[0 .. Heads - 1]).
  void SortItems();
  int32_t CompareItems(int32_t i, int32_t j);
  void ExchangeItems(int32_t i, int32_t j);

  TDynOutlineItemArray Items;
  int32_t Count = 0;
  bool Closed = true;
  TFloatPoint StartPt{};
  TPoint CurPt{};
  std::vector<int32_t> Order;
  int32_t Heads = 0;
  int32_t ContourFirst = 0;  // the first edge of the open contour
  std::vector<uint64_t> SortKeys;
  bool EvenOdd = false;  // true: even-odd, false: non-zero winding
  TOnScanline OnScanline;
};

class TRasterizer : public TRefObject {
 public:
  TRasterizer();
  // Sweeps the outline over 0 <= x < W, 0 <= y < H.
  void RasterizeOutline(TOutline* outline, int32_t w, int32_t h);
  // One crossing of the current sub-row; false once X reached the right limit.
  bool AddX(int32_t x, int32_t dir, int32_t& spanDir);
  // Hands the runs of the row that holds sub-row Y to the callback and clears them.
  void DoCallback(int32_t y);

  // A run of edges the sweep crosses: X is its crossing of the current sub-row; Item, Top, Bottom
  // (the first sub-row it no longer reaches), PX, DX and Fast describe the run's current edge.
  struct TActiveEdge {
    int32_t X;
    int32_t Dir;
    int64_t Top;
    int64_t Bottom;
    int32_t PX;
    float DX;
    bool Fast;
    int32_t Item;
  };

  TOutline* Outline = nullptr;  // not owned
  // The edges of the current sub-row, kept in the order of their crossings from one sub-row to the
  // next: an edge moves only past the few it crosses.
  std::vector<TActiveEdge> Active;
  int32_t ActiveCount = 0;
  int32_t FillMask = -1;
  std::vector<uint16_t> Cover;
  int32_t XLimit = 0;
  int32_t LastX = 0;
  int32_t Winding = 0;
  int32_t MinCell = 2147483647;
  int32_t MaxCell = 0;

 private:
  void CoverSpan(int32_t a, int32_t b);
  // Moves the edges of runs that reached their current edge's end on to the next edge of the run,
  // drops finished runs and returns the first sub-row one of the rest no longer reaches.
  int64_t AdvanceRuns(int64_t y, int32_t& kept);
  // The 16 sub-rows from Y0 in one go, when the row's runs keep one order throughout: each run's
  // crossings then add or take away the same amount of coverage on every sub-row where the same
  // runs are active. Takes in the runs that start in the row (Next, NextTop) and drops those that
  // end in it. False (nothing changed) where the runs pass each other.
  bool SweepWholeRow(int64_t y0, int32_t& kept, int32_t& next, int32_t& nextTop);
  // A run of the row: its edge, its first sub-row and the one after its last, and the bounds of
  // its crossings.
  struct TRowRun {
    TActiveEdge E;
    int32_t First, Stop, Lo, Hi;
  };
  std::vector<TRowRun> FRowRuns;
  std::vector<int32_t> FRowX;
  std::vector<int32_t> FRowOrder;
  // Whole cells of the row's spans as differences (+16 where a run starts, -16 behind it), summed
  // into Cover when the row is handed out: a wide span costs the same as a narrow one.
  std::vector<int32_t> FFullCells;
  // One bit per cell of the row whose cover or difference was written: the cells between them need
  // no reading when the row is handed out.
  std::vector<uint64_t> FTouched;
  bool FTrackCells = false;  // rows wide enough for Touched to pay
  uint64_t* TrackedCells() { return FTrackCells ? FTouched.data() : nullptr; }
};

}  // namespace orv
