#include "text/qxRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace orv {

namespace {

constexpr int32_t NONE_TOP = 2147483647;

int32_t ClampToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v < -2147483648.0f) return -2147483647;
  if (v >= 2147483648.0f) return 2147483647;
  return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace

int32_t OutlineFixed(float v) {
  return ClampToInt(std::nearbyint(v * 16.0f));
}

// ---------------------------------------------------------------------------------------------
// TOutline

TOutline::TOutline() {
  Reset();
}

void TOutline::Reset() {
  Count = 0;
  Closed = true;
}

void TOutline::StartPoint(const TFloatPoint& p) {
  if (!Closed) AddPoint(StartPt);
  Closed = false;
  StartPt = p;
  CurPt = TPoint{OutlineFixed(p.X), OutlineFixed(p.Y)};
}

void TOutline::AddPoint(const TFloatPoint& p) {
  if (Closed) ORV_ASSERT_FAIL("TOutline.AddPoint Error: No Start Point or Closed Outline");
  const TPoint a{OutlineFixed(p.X), OutlineFixed(p.Y)};
  const TPoint b = CurPt;
  CurPt = a;
  const int64_t dy = int64_t(a.Y) - b.Y;
  if (dy == 0) return;  // horizontal edges never reach the sweep
  const int32_t i = AllocItem();
  TOutlineItem& e = Items[i];
  e.DY = static_cast<int32_t>(std::clamp<int64_t>(dy, -2147483647, 2147483647));
  if (dy < 0) {
    e.P = a;
    e.DX = static_cast<float>((double(b.X) - a.X) / (double(b.Y) - a.Y));
  } else {
    e.P = b;
    e.DX = static_cast<float>((double(a.X) - b.X) / double(dy));
  }
}

int32_t TOutline::AllocItem() {
  if (Count >= static_cast<int32_t>(Items.size())) Items.resize(Items.empty() ? 16 : Items.size() * 2);
  ORV_ASSERT(Count < static_cast<int32_t>(Items.size()), "");
  return Count++;
}

void TOutline::SortItems() {
  if (Closed) return;
  AddPoint(StartPt);
  if (static_cast<int32_t>(Order.size()) < Count) Order.resize(Count);
  // By top, ties in the order added: one key of both, sorted without a comparator call per pair.
  std::vector<uint64_t> keys(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i)
    keys[size_t(i)] = uint64_t(uint32_t(Items[i].P.Y) ^ 0x80000000u) << 32 | uint32_t(i);
  std::sort(keys.begin(), keys.end());
  for (int32_t i = 0; i < Count; ++i) Order[i] = int32_t(uint32_t(keys[size_t(i)]));
  Closed = true;
}

int32_t TOutline::CompareItems(int32_t i, int32_t j) {
  if (i == j) return 0;
  const int32_t a = Order[i], b = Order[j];
  const int32_t ya = Items[a].P.Y, yb = Items[b].P.Y;
  if (ya != yb) return ya < yb ? -1 : 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

void TOutline::ExchangeItems(int32_t i, int32_t j) {
  std::swap(Order[i], Order[j]);
}

// ---------------------------------------------------------------------------------------------
// TRasterizer

TRasterizer::TRasterizer() = default;

namespace {

// The edge's crossing of sub-row Y: its top's x plus round((Y - top + 0.5) x DX), halves to even,
// clamped. For the common edge (Fast: no offset reaches 2^22, no sum leaves 32 bits) adding and
// taking away 1.5 x 2^23 rounds as the rounding functions do, without their call.
inline int32_t CrossingX(const TRasterizer::TActiveEdge& e, int64_t y) {
  const float v = (static_cast<float>(y - e.Top) + 0.5f) * e.DX;
  if (e.Fast) return e.PX + static_cast<int32_t>((v + 12582912.0f) - 12582912.0f);
  const int64_t x = int64_t(e.PX) + ClampToInt(std::nearbyint(v));
  return static_cast<int32_t>(std::clamp<int64_t>(x, -2147483647, 2147483647));
}

}  // namespace

void TRasterizer::CoverSpan(int32_t a, int32_t b) {
  const int32_t c0 = a >> 4, r0 = a & 15, c1 = (b - 1) >> 4, r1 = (b - 1) & 15;
  MinCell = std::min(MinCell, c0);
  MaxCell = std::max(MaxCell, c1);
  uint16_t* cell = Cover.data();
  if (c0 == c1) {
    cell[c0] = uint16_t(cell[c0] + r1 - r0 + 1);
    return;
  }
  cell[c0] = uint16_t(cell[c0] + 16 - r0);
  cell[c1] = uint16_t(cell[c1] + r1 + 1);
  FullCells[size_t(c0) + 1] += 16;
  FullCells[size_t(c1)] -= 16;
}

bool TRasterizer::AddX(int32_t x, int32_t dir, int32_t& spanDir) {
  const bool inRange = x < XLimit;
  if (!inRange) x = XLimit;
  if (Winding == 0) spanDir = dir;
  if (x > LastX) {
    if (((Winding * spanDir) & FillMask) > 0) CoverSpan(LastX, x);
    LastX = x;
  }
  Winding += dir;
  return inRange;
}

void TRasterizer::DoCallback(int32_t y) {
  const int32_t row = y >> 4;
  if (MinCell <= MaxCell) {
    int32_t run = 0;
    for (int32_t c = MinCell; c <= MaxCell; ++c) {
      run += FullCells[size_t(c)];
      FullCells[size_t(c)] = 0;
      Cover[size_t(c)] = uint16_t(Cover[size_t(c)] + run);
    }
  }
  int32_t c = MinCell;
  while (c <= MaxCell) {
    if (Cover[c] == 0) {
      ++c;
      continue;
    }
    int32_t e = c;
    while (e < MaxCell && Cover[e + 1] != 0) ++e;
    Outline->OnScanline(Outline, row, c, e, Cover);
    std::fill(Cover.begin() + c, Cover.begin() + e + 1, uint16_t(0));
    c = e + 1;
  }
  MinCell = 2147483647;
  MaxCell = 0;
}

void TRasterizer::RasterizeOutline(TOutline* outline, int32_t w, int32_t h) {
  if (!outline || !outline->OnScanline || outline->Count == 0 || w <= 0 || h <= 0) return;
  outline->SortItems();
  Outline = outline;
  FillMask = outline->EvenOdd ? 1 : -1;
  ActiveCount = 0;
  XLimit = static_cast<int32_t>(std::min<int64_t>(int64_t(w) * 16, 2147483647));
  const int64_t yLimit = int64_t(h) * 16;
  if (Cover.empty()) {
    Cover.assign(w, 0);
  } else if (static_cast<int32_t>(Cover.size()) < w) {
    size_t n = Cover.size();
    while (n < size_t(w)) n *= 2;
    Cover.clear();
    Cover.assign(n, 0);
  }
  // One more than Cover: a run's end mark sits behind its last whole cell.
  if (FullCells.size() < Cover.size() + 1) FullCells.assign(Cover.size() + 1, 0);
  const std::vector<int32_t>& order = outline->Order;
  const TDynOutlineItemArray& items = outline->Items;
  const int32_t count = outline->Count;
  if (Active.size() < size_t(count)) Active.resize(size_t(count));
  TActiveEdge* active = Active.data();
  int32_t next = 0;
  int32_t nextTop = std::max(items[order[0]].P.Y, 0);
  int64_t y = nextTop;
  MinCell = 2147483647;
  MaxCell = 0;
  int32_t kept = 0;
  int64_t firstBottom = INT64_MAX;  // the first sub-row an active edge no longer reaches
  while (y < yLimit) {
    const auto y32 = static_cast<int32_t>(y);
    // Edges that ended drop out, the others keep their places.
    if (y >= firstBottom) {
      int32_t n = 0;
      firstBottom = INT64_MAX;
      for (int32_t k = 0; k < kept; ++k)
        if (y < active[k].Bottom) {
          active[n++] = active[k];
          firstBottom = std::min(firstBottom, active[k].Bottom);
        }
      kept = n;
    }
    // Crossings of this sub-row in the last one's order: an edge moves only past the few it
    // crossed, by a short insertion.
    int32_t previous = -2147483647 - 1;
    for (int32_t k = 0; k < kept; ++k) {
      TActiveEdge& e = active[k];
      e.X = CrossingX(e, y);
      if (e.X >= previous) {
        previous = e.X;
        continue;
      }
      const TActiveEdge moved = e;
      int32_t j = k;
      while (j > 0 && active[j - 1].X > moved.X) {
        active[j] = active[j - 1];
        --j;
      }
      active[j] = moved;
    }
    // Edges starting at this sub-row join at their place.
    while (nextTop <= y32) {
      const TOutlineItem& it = items[order[next]];
      ++next;
      nextTop = next < count ? items[order[next]].P.Y : NONE_TOP;
      TActiveEdge e;
      e.Top = it.P.Y;
      e.Bottom = int64_t(it.P.Y) + std::abs(int64_t(it.DY));
      if (y < e.Top || y >= e.Bottom) continue;
      e.PX = it.P.X;
      e.DX = it.DX;
      e.Dir = it.DY < 0 ? -1 : 1;
      e.Fast = std::abs(int64_t(e.PX)) < (int64_t(1) << 30) &&
               (static_cast<double>(e.Bottom - e.Top) + 1.0) * std::fabs(double(e.DX)) < 4194000.0;
      e.X = CrossingX(e, y);
      firstBottom = std::min(firstBottom, e.Bottom);
      int32_t j = kept;
      while (j > 0 && active[j - 1].X > e.X) {
        active[j] = active[j - 1];
        --j;
      }
      active[j] = e;
      ++kept;
    }
    ActiveCount = kept;
    if (kept > 0) {
      LastX = 0;
      Winding = 0;
      int32_t spanDir = 0;
      for (int32_t k = 0; k < kept; ++k)
        if (!AddX(active[k].X, active[k].Dir, spanDir)) break;
    } else if (nextTop == NONE_TOP) {
      if (MinCell <= MaxCell) DoCallback(y32);
      break;
    }
    ++y;
    if ((y & 15) == 0 && MinCell <= MaxCell) DoCallback(static_cast<int32_t>(y - 1));
  }
  // A shape that runs past the bottom limit leaves its last full row to flush.
  if (MinCell <= MaxCell) DoCallback(static_cast<int32_t>(std::min<int64_t>(y, yLimit) - 1));
}

}  // namespace orv
