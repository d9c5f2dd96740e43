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
// never 0), DX the x change per sub-row going down.
struct TOutlineItem {
  TPoint P;
  int32_t DY;
  float DX;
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
  // Closes an open contour and orders the edges by their top, ties in the order they were added.
  void SortItems();
  int32_t CompareItems(int32_t i, int32_t j);
  void ExchangeItems(int32_t i, int32_t j);

  TDynOutlineItemArray Items;
  int32_t Count = 0;
  bool Closed = true;
  TFloatPoint StartPt{};
  TPoint CurPt{};
  std::vector<int32_t> Order;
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

  // An edge the sweep crosses: X is its crossing of the current sub-row, Bottom the first sub-row
  // it no longer reaches.
  struct TActiveEdge {
    int32_t X;
    int32_t Dir;
    int64_t Top;
    int64_t Bottom;
    int32_t PX;
    float DX;
    bool Fast;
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
  // Whole cells of the row's spans as differences (+16 where a run starts, -16 behind it), summed
  // into Cover when the row is handed out: a wide span costs the same as a narrow one.
  std::vector<int32_t> FullCells;
};

}  // namespace orv
