#include "text/qxRasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  const float s = v * 16.0f;
  // Below 2^22 adding and taking away 1.5 x 2^23 rounds as nearbyint does, without its call: every
  // point of every glyph passes here.
  if (std::fabs(s) < 4194304.0f) return static_cast<int32_t>((s + 12582912.0f) - 12582912.0f);
  return ClampToInt(std::nearbyint(s));
}

// ---------------------------------------------------------------------------------------------
// TOutline

TOutline::TOutline() {
  Reset();
}

void TOutline::Reset() {
  Count = 0;
  Heads = 0;
  ContourFirst = 0;
  Closed = true;
}

void TOutline::StartPoint(const TFloatPoint& p) {
  if (!Closed) AddPoint(StartPt);
  Closed = false;
  ContourFirst = Count;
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
  e.Below = -1;
  e.Continues = false;
  if (dy < 0) {
    e.P = a;
    e.DX = static_cast<float>((double(b.X) - a.X) / (double(b.Y) - a.Y));
  } else {
    e.P = b;
    e.DX = static_cast<float>((double(a.X) - b.X) / double(dy));
  }
  if (i == ContourFirst) return;
  // A run goes on while the contour keeps its direction (horizontal edges between do not break it).
  TOutlineItem& prev = Items[i - 1];
  if (e.DY > 0 && prev.DY > 0 && int64_t(prev.P.Y) + prev.DY == e.P.Y) {
    prev.Below = i;
    e.Continues = true;
  } else if (e.DY < 0 && prev.DY < 0 && int64_t(e.P.Y) - e.DY == prev.P.Y) {
    e.Below = i - 1;
    prev.Continues = true;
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
  std::vector<uint64_t>& keys = SortKeys;  // kept: one outline is swept glyph after glyph
  keys.clear();
  for (int32_t i = 0; i < Count; ++i)
    if (!Items[i].Continues)
      keys.push_back(uint64_t(uint32_t(Items[i].P.Y) ^ 0x80000000u) << 32 | uint32_t(i));
  std::sort(keys.begin(), keys.end());
  Heads = static_cast<int32_t>(keys.size());
  for (int32_t i = 0; i < Heads; ++i) Order[i] = int32_t(uint32_t(keys[size_t(i)]));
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

namespace {

// Nil while narrow rows are swept: their cells are read one by one anyway.
inline void Touch(uint64_t* touched, int32_t c) {
  if (touched) touched[c >> 6] |= uint64_t(1) << (c & 63);
}

// The samples a .. b - 1 of one sub-row: partial cells directly, whole ones as differences.
inline void CoverCells(uint16_t* cell, int32_t* full, uint64_t* touched, int32_t a, int32_t b,
                       int32_t& minCell, int32_t& maxCell) {
  const int32_t c0 = a >> 4, r0 = a & 15, c1 = (b - 1) >> 4, r1 = (b - 1) & 15;
  minCell = std::min(minCell, c0);
  maxCell = std::max(maxCell, c1);
  Touch(touched, c0);
  if (c0 == c1) {
    cell[c0] = uint16_t(cell[c0] + r1 - r0 + 1);
    return;
  }
  Touch(touched, c0 + 1);
  Touch(touched, c1);
  cell[c0] = uint16_t(cell[c0] + 16 - r0);
  cell[c1] = uint16_t(cell[c1] + r1 + 1);
  full[size_t(c0) + 1] += 16;
  full[size_t(c1)] -= 16;
}

}  // namespace

void TRasterizer::CoverSpan(int32_t a, int32_t b) {
  CoverCells(Cover.data(), FFullCells.data(), TrackedCells(), a, b, MinCell, MaxCell);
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
  // Locals: the callback and the cell writes cannot then make the bounds reload.
  const int32_t minCell = MinCell, maxCell = MaxCell;
  MinCell = 2147483647;
  MaxCell = 0;
  if (minCell > maxCell) return;
  uint16_t* cover = Cover.data();
  int32_t* full = FFullCells.data();
  uint64_t* touched = TrackedCells();
  int32_t run = 0, start = -1;
  // Each run of non-zero cells is handed out as soon as it ends.
  const auto flush = [&](int32_t last) {
    Outline->OnScanline(Outline, row, start, last, Cover);
    std::fill(cover + start, cover + last + 1, uint16_t(0));
    start = -1;
  };
  // Cell C's sum of its own samples and the whole-cell differences up to it.
  const auto step = [&](int32_t c) {
    run += full[c];
    full[c] = 0;
    const auto v = uint16_t(cover[c] + run);
    cover[c] = v;
    if (v != 0) {
      if (start < 0) start = c;
    } else if (start >= 0) {
      flush(c - 1);
    }
  };
  if (!touched) {
    for (int32_t c = minCell; c <= maxCell; ++c) step(c);
    // A whole row's run may close just behind the last cell it touched.
    full[maxCell + 1] = 0;
    if (start >= 0) flush(maxCell);
    return;
  }
  // Only the touched cells change the running sum of the whole-cell differences; the cells between
  // two of them all hold that sum and are filled in one go.
  int32_t pos = minCell;
  // The cells pos .. c - 1, none of them touched.
  const auto stretch = [&](int32_t c) {
    if (c <= pos) return;
    const auto v = uint16_t(run);
    if (v != 0) {
      if (start < 0) start = pos;
      std::fill(cover + pos, cover + c, v);
    } else if (start >= 0) {
      flush(pos - 1);
    }
  };
  const int32_t lastWord = (maxCell + 1) >> 6;
  for (int32_t word = minCell >> 6; word <= lastWord; ++word) {
    uint64_t bits = touched[word];
    touched[word] = 0;
    while (bits != 0) {
      const int32_t c = word * 64 + std::countr_zero(bits);
      bits &= bits - 1;
      // A whole row's run may close just behind the last cell it touched.
      if (c > maxCell) break;
      stretch(c);
      step(c);
      pos = c + 1;
    }
  }
  stretch(maxCell + 1);
  full[maxCell + 1] = 0;
  if (start >= 0) flush(maxCell);
}

namespace {

void LoadEdge(TRasterizer::TActiveEdge& e, const TOutlineItem& it, int32_t index) {
  e.Item = index;
  e.Top = it.P.Y;
  e.Bottom = int64_t(it.P.Y) + std::abs(int64_t(it.DY));
  e.PX = it.P.X;
  e.DX = it.DX;
  e.Dir = it.DY < 0 ? -1 : 1;
  e.Fast = std::abs(int64_t(e.PX)) < (int64_t(1) << 30) &&
           (static_cast<double>(e.Bottom - e.Top) + 1.0) * std::fabs(double(e.DX)) < 4194000.0;
}

// Moves a run on to the edge that reaches sub-row Y; false when the run ends above it.
inline bool ReachRow(TRasterizer::TActiveEdge& e, const TOutlineItem* items, int64_t y) {
  while (y >= e.Bottom) {
    const int32_t below = items[e.Item].Below;
    if (below < 0) return false;
    LoadEdge(e, items[below], below);
  }
  return true;
}

// An edge's crossings of the 16 sub-rows of a row it passes whole, T0 sub-rows below its top: the
// single crossing's sum (float, rounded by adding and taking away 1.5 x 2^23) four sub-rows at a
// time.
inline void WholeRowCrossings(int32_t* xs, int32_t t0, int32_t px, float dx) {
#if defined(__SSE2__)
  const __m128 half = _mm_set1_ps(0.5f), magic = _mm_set1_ps(12582912.0f), step = _mm_set1_ps(dx);
  const __m128i left = _mm_set1_epi32(px), four = _mm_set1_epi32(4);
  __m128i t = _mm_add_epi32(_mm_set1_epi32(t0), _mm_setr_epi32(0, 1, 2, 3));
  for (int32_t q = 0; q < 16; q += 4) {
    const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(t), half), step);
    const __m128i x = _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(v, magic), magic));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + q), _mm_add_epi32(x, left));
    t = _mm_add_epi32(t, four);
  }
#else
  for (int32_t i = 0; i < 16; ++i) {
    const float v = (static_cast<float>(t0 + i) + 0.5f) * dx;
    xs[i] = px + static_cast<int32_t>((v + 12582912.0f) - 12582912.0f);
  }
#endif
}

#if defined(__SSE2__)
// The crossings XS[A .. B - 1] of one run (all of them between LO and HI) seen from the cells they
// fall in: cell C gains min(max(16 x (C + 1) - X, 0), 16) samples from the crossing at X, its own
// samples from X on, or all 16 of a cell behind it. A run over a few cells in a long stretch, the
// slanted edge's common case, is summed cell by cell over all its crossings at once; cells right
// of the last get the whole cells as one difference, as the sample walk gives them. False, with
// nothing written, where the sample walk costs less: a run over many cells, a short stretch.
inline bool CoverFewCells(uint16_t* cover, int32_t* full, uint64_t* touched, const int32_t* xs, int32_t a,
                          int32_t b, int32_t lo, int32_t hi, int32_t xLimit, int32_t coef) {
  constexpr int32_t kFewCells = 8, kFewSubRows = 8;
  const int32_t first = std::max(lo, 0) >> 4;
  const int32_t last = std::clamp(hi, 0, xLimit - 1) >> 4;
  if (last - first >= kFewCells || b - a < kFewSubRows) return false;
  if (lo >= xLimit) return true;  // all of them right of the limit
  // Crossings past a side count at the side: none of the row's samples lie beyond it. All 16 are
  // copied, so that the wide loads below read no unset lane.
  alignas(16) int32_t held[16];
  if (lo < 0 || hi >= xLimit) {
    for (int32_t i = 0; i < 16; ++i) held[i] = std::clamp(xs[i], 0, xLimit);
    xs = held;
  }
  // Offsets from the first cell's left side, 16 bits wide; sub-rows outside A .. B as far right as
  // a 16-bit offset goes, where no cell of the run gains from them.
  const __m128i base = _mm_set1_epi32(first * 16);
  __m128i off[4];
  for (int32_t q = 0; q < 4; ++q) {
    if (q * 4 + 3 < a || q * 4 >= b) {
      off[q] = _mm_set1_epi32(32767);
      continue;
    }
    off[q] = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + q * 4)), base);
    if (a > q * 4 || b < q * 4 + 4) {
      const __m128i lane = _mm_setr_epi32(q * 4, q * 4 + 1, q * 4 + 2, q * 4 + 3);
      const __m128i in = _mm_and_si128(_mm_cmpgt_epi32(lane, _mm_set1_epi32(a - 1)),
                                       _mm_cmplt_epi32(lane, _mm_set1_epi32(b)));
      off[q] = _mm_or_si128(_mm_and_si128(in, off[q]), _mm_andnot_si128(in, _mm_set1_epi32(32767)));
    }
  }
  const __m128i lower = _mm_packs_epi32(off[0], off[1]), upper = _mm_packs_epi32(off[2], off[3]);
  const __m128i zero = _mm_setzero_si128(), whole = _mm_set1_epi16(16);
  for (int32_t c = first; c <= last; ++c) {
    const __m128i right = _mm_set1_epi16(int16_t((c - first + 1) * 16));
    const __m128i l = _mm_min_epi16(_mm_max_epi16(_mm_subs_epi16(right, lower), zero), whole);
    const __m128i u = _mm_min_epi16(_mm_max_epi16(_mm_subs_epi16(right, upper), zero), whole);
    const __m128i sums = _mm_sad_epu8(_mm_packus_epi16(l, u), zero);
    const int32_t samples = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    cover[c] = uint16_t(cover[c] + coef * samples);
    Touch(touched, c);
  }
  full[last + 1] += coef * 16 * (b - a);
  Touch(touched, last + 1);
  return true;
}
#endif

}  // namespace

int64_t TRasterizer::AdvanceRuns(int64_t y, int32_t& kept) {
  const TOutlineItem* items = Outline->Items.data();
  TActiveEdge* active = Active.data();
  int32_t n = 0;
  int64_t firstBottom = INT64_MAX;
  for (int32_t k = 0; k < kept; ++k) {
    if (!ReachRow(active[k], items, y)) continue;
    if (n != k) active[n] = active[k];
    firstBottom = std::min(firstBottom, active[n].Bottom);
    ++n;
  }
  kept = n;
  return firstBottom;
}

bool TRasterizer::SweepWholeRow(int64_t y0, int32_t& kept, int32_t& next, int32_t& nextTop) {
  const TOutlineItem* items = Outline->Items.data();
  const int32_t* order = Outline->Order.data();
  const int32_t heads = Outline->Heads;
  const int64_t yEnd = y0 + 16;
  // The row's runs: the active ones, then those that start inside it.
  int32_t joining = 0;
  while (next + joining < heads && items[order[next + joining]].P.Y < yEnd) ++joining;
  const int32_t count = kept + joining;
  if (FRowRuns.size() < size_t(count)) {
    FRowRuns.resize(Active.size());
    FRowX.resize(Active.size() * 16);
    FRowOrder.resize(Active.size());
  }
  TRowRun* runs = FRowRuns.data();
  int32_t* rowX = FRowX.data();
  int32_t* rowOrder = FRowOrder.data();
  int32_t live = 0;
  for (int32_t r = 0; r < count; ++r) {
    TRowRun& run = runs[r];
    int32_t j = 0;
    if (r < kept) {
      run.E = Active[size_t(r)];
    } else {
      const int32_t index = order[next + r - kept];
      LoadEdge(run.E, items[index], index);
      j = static_cast<int32_t>(std::max<int64_t>(run.E.Top - y0, 0));
    }
    TActiveEdge& e = run.E;
    int32_t* xs = rowX + size_t(r) * 16;
    run.First = j;
    // In locals: the crossing stores could otherwise overwrite them, as far as the compiler knows.
    int32_t lo = 2147483647, hi = -2147483647 - 1;
    // An edge's crossings move one way only, so its first and last bound them.
    while (j < 16 && ReachRow(e, items, y0 + j)) {
      if (!e.Fast || y0 + j - e.Top >= (1 << 24)) return false;
      const int32_t first = j;
      const int32_t stop = static_cast<int32_t>(std::min<int64_t>(e.Bottom - y0, 16));
      const auto t0 = static_cast<int32_t>(y0 - e.Top);
      const int32_t px = e.PX;
      const float dx = e.DX;
      // The same sum as the single crossing's, for the edge's sub-rows of this row; an edge over
      // the whole row, the common case, in one fixed-length pass.
      int32_t xFirst, xLast;
      if (j == 0 && stop == 16) {
        WholeRowCrossings(xs, t0, px, dx);
        j = 16;
        // The ends once more in registers: loading them back right behind the wide stores stalls.
        const float vFirst = (static_cast<float>(t0) + 0.5f) * dx;
        const float vLast = (static_cast<float>(t0 + 15) + 0.5f) * dx;
        xFirst = px + static_cast<int32_t>((vFirst + 12582912.0f) - 12582912.0f);
        xLast = px + static_cast<int32_t>((vLast + 12582912.0f) - 12582912.0f);
      } else {
        for (; j < stop; ++j) {
          const float v = (static_cast<float>(t0 + j) + 0.5f) * dx;
          xs[j] = px + static_cast<int32_t>((v + 12582912.0f) - 12582912.0f);
        }
        // Single stores: the ends read back at once.
        xFirst = xs[first];
        xLast = xs[stop - 1];
      }
      lo = std::min({lo, xFirst, xLast});
      hi = std::max({hi, xFirst, xLast});
    }
    run.Lo = lo;
    run.Hi = hi;
    run.Stop = j;
    if (run.First >= run.Stop) continue;
    // In the order of their crossings; runs that pass each other inside the row take the sub-row
    // sweep.
    int32_t k = live++;
    while (k > 0 && runs[rowOrder[k - 1]].Lo > run.Lo) {
      rowOrder[k] = rowOrder[k - 1];
      --k;
    }
    rowOrder[k] = r;
  }
  for (int32_t k = 1; k < live; ++k) {
    const TRowRun& left = runs[rowOrder[k - 1]];
    const TRowRun& right = runs[rowOrder[k]];
    if (left.Hi <= right.Lo) continue;
    // Their crossings share a stretch of the row, as the sides of a thin slanted stroke do: two
    // runs over the whole row still keep their order when they keep it on every sub-row.
    if (left.First != 0 || left.Stop != 16 || right.First != 0 || right.Stop != 16) return false;
    const int32_t* xl = rowX + size_t(rowOrder[k - 1]) * 16;
    const int32_t* xr = rowX + size_t(rowOrder[k]) * 16;
    int32_t passed = 0;
    for (int32_t i = 0; i < 16; ++i) passed |= xl[i] > xr[i] ? 1 : 0;
    if (passed != 0) return false;
  }
  // The sub-rows where runs start or end split the row into parts of one set of runs each.
  uint32_t marks = 1u | 1u << 16;
  for (int32_t k = 0; k < live; ++k) marks |= 1u << runs[rowOrder[k]].First | 1u << runs[rowOrder[k]].Stop;
  uint16_t* cover = Cover.data();
  int32_t* full = FFullCells.data();
  uint64_t* touched = TrackedCells();
  int32_t minCell = MinCell, maxCell = MaxCell;
  const int32_t lastCell = (XLimit >> 4) - 1;
  const bool evenOdd = FillMask == 1;
  int32_t a = 0;
  while (a < 16) {
    // Bit 16 is always set: the stretch ends at the row's end at the latest.
    const int32_t b = a + 1 + std::countr_zero(marks >> (a + 1));
    int32_t winding = 0;
    for (int32_t k = 0; k < live; ++k) {
      const TRowRun& run = runs[rowOrder[k]];
      if (a < run.First || a >= run.Stop) continue;
      const bool before = evenOdd ? (winding & 1) != 0 : winding != 0;
      winding += run.E.Dir;
      const bool after = evenOdd ? (winding & 1) != 0 : winding != 0;
      // The samples right of a crossing gain (1) or lose (-1) coverage there, on every sub-row.
      const int32_t coef = int32_t(after) - int32_t(before);
      if (coef == 0) continue;
      const int32_t* xs = rowX + size_t(rowOrder[k]) * 16;
      const bool inside = run.Lo >= 0 && run.Hi < XLimit;
      // A run inside one cell, a steep edge's: its samples there in one sum.
      if (inside && (run.Lo >> 4) == (run.Hi >> 4)) {
        const int32_t c = run.Lo >> 4;
        int32_t sum = 0;
        for (int32_t i = a; i < b; ++i) sum += xs[i] & 15;
        cover[c] = uint16_t(cover[c] + coef * (16 * (b - a) - sum));
        full[c + 1] += coef * 16 * (b - a);
        Touch(touched, c);
        Touch(touched, c + 1);
        minCell = std::min(minCell, c);
        maxCell = std::max(maxCell, c);
        continue;
      }
      // Crossings in one cell follow each other: each cell is written once per stretch.
      minCell = std::min(minCell, std::max(run.Lo, 0) >> 4);
      maxCell = std::max(maxCell, run.Hi >= XLimit ? lastCell : run.Hi >> 4);
#if defined(__SSE2__)
      if (CoverFewCells(cover, full, touched, xs, a, b, run.Lo, run.Hi, XLimit, coef)) continue;
#endif
      int32_t cell = -1, samples = 0, crossings = 0;
      for (int32_t i = a; i < b; ++i) {
        const int32_t x = std::max(xs[i], 0);
        if (x >= XLimit) continue;
        if ((x >> 4) != cell) {
          if (crossings > 0) {
            cover[cell] = uint16_t(cover[cell] + coef * (16 * crossings - samples));
            full[cell + 1] += coef * 16 * crossings;
            Touch(touched, cell);
            Touch(touched, cell + 1);
          }
          cell = x >> 4;
          samples = 0;
          crossings = 0;
        }
        samples += x & 15;
        ++crossings;
      }
      if (crossings > 0) {
        cover[cell] = uint16_t(cover[cell] + coef * (16 * crossings - samples));
        full[cell + 1] += coef * 16 * crossings;
        Touch(touched, cell);
        Touch(touched, cell + 1);
      }
    }
    a = b;
  }
  MinCell = minCell;
  MaxCell = maxCell;
  // The runs that reach the row's last sub-row stay, in the row's order, on its last edge.
  int32_t n = 0;
  for (int32_t k = 0; k < live; ++k) {
    TRowRun& run = runs[rowOrder[k]];
    if (run.Stop < 16) continue;
    // X is set on the copy: a narrow store just before a wide load of it would stall the load.
    TActiveEdge& stays = Active[size_t(n++)];
    stays = run.E;
    stays.X = rowX[size_t(rowOrder[k]) * 16 + 15];
  }
  kept = n;
  next += joining;
  nextTop = next < heads ? items[order[next]].P.Y : NONE_TOP;
  return true;
}

void TRasterizer::RasterizeOutline(TOutline* outline, int32_t w, int32_t h) {
  if (!outline || !outline->OnScanline || outline->Count == 0 || w <= 0 || h <= 0) return;
  outline->SortItems();
  Outline = outline;
  FillMask = outline->EvenOdd ? 1 : -1;
  ActiveCount = 0;
  XLimit = static_cast<int32_t>(std::min<int64_t>(int64_t(w) * 16, 2147483647));
  const bool wholeRows = int64_t(w) * 16 <= 2147483647;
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
  if (FFullCells.size() < Cover.size() + 1) FFullCells.assign(Cover.size() + 1, 0);
  if (FTouched.size() < Cover.size() / 64 + 1) FTouched.assign(Cover.size() / 64 + 1, 0);
  // Marking written cells pays where rows hold long stretches of whole cells: large shapes.
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (int32_t i = 0; i < outline->Count; ++i) {
    const TOutlineItem& it = outline->Items[size_t(i)];
    top = std::min<int64_t>(top, it.P.Y);
    bottom = std::max<int64_t>(bottom, int64_t(it.P.Y) + std::abs(int64_t(it.DY)));
  }
  FTrackCells = w > 64 && bottom - top > 64 * 16;
  const std::vector<int32_t>& order = outline->Order;
  const TOutlineItem* items = outline->Items.data();
  const int32_t heads = outline->Heads;
  if (heads == 0) return;
  if (Active.size() < size_t(heads)) Active.resize(size_t(heads));
  TActiveEdge* active = Active.data();
  int32_t next = 0;
  int32_t nextTop = std::max(items[order[0]].P.Y, 0);
  // From the top of the first row: runs that start inside a row join the whole-row sweep as well.
  int64_t y = nextTop & ~int64_t(15);
  MinCell = 2147483647;
  MaxCell = 0;
  int32_t kept = 0;
  int64_t firstBottom = INT64_MAX;  // the first sub-row an active edge no longer reaches
  while (y < yLimit) {
    const auto y32 = static_cast<int32_t>(y);
    // Runs whose edge ended go on with their next edge or drop out, the others keep their places.
    if (y >= firstBottom) firstBottom = AdvanceRuns(y, kept);
    if ((y & 15) == 0 && wholeRows && y + 16 <= yLimit && (kept > 0 || nextTop < y + 16) &&
        SweepWholeRow(y, kept, next, nextTop)) {
      y += 16;
      firstBottom = INT64_MAX;
      for (int32_t k = 0; k < kept; ++k) firstBottom = std::min(firstBottom, active[k].Bottom);
      if (MinCell <= MaxCell) DoCallback(static_cast<int32_t>(y - 1));
      continue;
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
    // Runs starting at this sub-row join at their place.
    while (nextTop <= y32) {
      const int32_t index = order[next];
      ++next;
      nextTop = next < heads ? items[order[next]].P.Y : NONE_TOP;
      TActiveEdge e;
      LoadEdge(e, items[index], index);
      if (y < e.Top || !ReachRow(e, items, y)) continue;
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
      // AddX's walk with its state in locals: the cell writes cannot then reload it.
      uint16_t* cover = Cover.data();
      int32_t* full = FFullCells.data();
      uint64_t* touched = TrackedCells();
      int32_t lastX = 0, winding = 0, spanDir = 0, minCell = MinCell, maxCell = MaxCell;
      for (int32_t k = 0; k < kept; ++k) {
        int32_t x = active[k].X;
        const int32_t dir = active[k].Dir;
        const bool inRange = x < XLimit;
        if (!inRange) x = XLimit;
        if (winding == 0) spanDir = dir;
        if (x > lastX) {
          if (((winding * spanDir) & FillMask) > 0)
            CoverCells(cover, full, touched, lastX, x, minCell, maxCell);
          lastX = x;
        }
        winding += dir;
        if (!inRange) break;
      }
      MinCell = minCell;
      MaxCell = maxCell;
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
