#include "text/qxRasterizer.h"

#include <algorithm>
#include <cmath>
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
  for (int32_t i = 0; i < Count; ++i) Order[i] = i;
  if (Count > 1)
    QuickSort(SortMethods(TCompareItemsFunc::Of<&TOutline::CompareItems>(this),
                          TExchangeItemsProc::Of<&TOutline::ExchangeItems>(this)),
              0, Count - 1);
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

TRasterizer::TRasterizer() {
  ActiveSort = SortMethods(TCompareItemsFunc::Of<&TRasterizer::CmpActive>(this),
                           TExchangeItemsProc::Of<&TRasterizer::ExchActive>(this));
}

int32_t TRasterizer::AddActive(int32_t edge) {
  if (ActiveCount >= static_cast<int32_t>(Active.size())) {
    const size_t n = Active.empty() ? 16 : Active.size() * 2;
    Active.resize(n);
    ActiveX.resize(n);
  }
  ORV_ASSERT(ActiveCount < static_cast<int32_t>(Active.size()), "");
  Active[ActiveCount] = edge;
  ActiveX[ActiveCount] = 0;
  return ActiveCount++;
}

int32_t TRasterizer::CmpActive(int32_t i, int32_t j) {
  if (i == j) return 0;
  const int32_t a = ActiveX[i], b = ActiveX[j];
  return a < b ? -1 : (a > b ? 1 : 0);
}

void TRasterizer::ExchActive(int32_t i, int32_t j) {
  std::swap(Active[i], Active[j]);
  std::swap(ActiveX[i], ActiveX[j]);
}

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
  for (int32_t c = c0 + 1; c < c1; ++c) cell[c] = uint16_t(cell[c] + 16);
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
  const std::vector<int32_t>& order = outline->Order;
  const TDynOutlineItemArray& items = outline->Items;
  const int32_t count = outline->Count;
  int32_t next = 0;
  int32_t nextTop = std::max(items[order[0]].P.Y, 0);
  int64_t y = nextTop;
  MinCell = 2147483647;
  MaxCell = 0;
  while (y < yLimit) {
    const auto y32 = static_cast<int32_t>(y);
    while (nextTop <= y32) {
      AddActive(order[next]);
      ++next;
      nextTop = next < count ? items[order[next]].P.Y : NONE_TOP;
    }
    // Crossings of the active edges; drop the finished ones and count the disorder.
    int32_t kept = 0, disorder = 0, largest = -2147483647;
    for (int32_t k = 0; k < ActiveCount; ++k) {
      const TOutlineItem& e = items[Active[k]];
      const int64_t d = y - e.P.Y;
      if (d < 0 || d >= std::abs(int64_t(e.DY))) continue;
      const float dx = std::nearbyint((static_cast<float>(d) + 0.5f) * e.DX);
      const int64_t x = std::clamp<int64_t>(int64_t(e.P.X) + ClampToInt(dx), -2147483647, 2147483647);
      const auto x32 = static_cast<int32_t>(x);
      if (x32 < largest)
        ++disorder;
      else
        largest = x32;
      Active[kept] = Active[k];
      ActiveX[kept] = x32;
      ++kept;
    }
    ActiveCount = kept;
    if (kept > 0) {
      if (disorder > 0) {
        if (disorder <= 4)
          ShakerSort(ActiveSort, 0, kept - 1);
        else
          QuickSort(ActiveSort, 0, kept - 1);
      }
      LastX = 0;
      Winding = 0;
      int32_t spanDir = 0;
      for (int32_t k = 0; k < kept; ++k)
        if (!AddX(ActiveX[k], items[Active[k]].DY < 0 ? -1 : 1, spanDir)) break;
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
