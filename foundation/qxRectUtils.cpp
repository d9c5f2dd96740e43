#include "foundation/qxRectUtils.h"

#include <algorithm>

namespace orv {
namespace {

// Coordinates wrap on overflow instead of being undefined.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The entries that are both in use and inside the array. The record's fields are open to every
// caller, so a count beyond the array must never lead to reads or writes past its end.
int32_t UsedCount(const TRectList& list) {
  return std::clamp<int32_t>(list.Count, 0, static_cast<int32_t>(list.Rects.size()));
}

bool Covers(const TRect& outer, const TRect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

// Cuts piece around the first n rectangles of the list and appends what is left, depth first:
// at each rectangle the remainder is split into top, bottom, left and right parts, and each part
// is carried to the next rectangle before the following part is. An explicit stack keeps that
// order without one level of recursion per rectangle of the list.
void AppendPieces(TRectList& list, int32_t n, const TRect& piece) {
  struct TPending {
    int32_t Depth;
    TRect Piece;
  };
  std::vector<TPending> pending{{0, piece}};
  while (!pending.empty()) {
    const TPending cur = pending.back();
    pending.pop_back();
    const TRect& p = cur.Piece;
    if (cur.Depth >= n) {
      AddRect(list, p);
      continue;
    }
    const TRect e = list.Rects[cur.Depth];  // by value: AddRect may move the array
    if (Covers(e, p)) continue;
    const TRect i{std::max(p.Left, e.Left), std::max(p.Top, e.Top), std::min(p.Right, e.Right),
                  std::min(p.Bottom, e.Bottom)};
    const int32_t next = cur.Depth + 1;
    if (!(i.Right > i.Left && i.Bottom > i.Top)) {
      pending.push_back({next, p});
      continue;
    }
    // Pushed in reverse so that the top part is carried on first.
    if (i.Right < p.Right) pending.push_back({next, {i.Right, i.Top, p.Right, i.Bottom}});
    if (p.Left < i.Left) pending.push_back({next, {p.Left, i.Top, i.Left, i.Bottom}});
    if (i.Bottom < p.Bottom) pending.push_back({next, {p.Left, i.Bottom, p.Right, p.Bottom}});
    if (p.Top < i.Top) pending.push_back({next, {p.Left, p.Top, p.Right, i.Top}});
  }
}

}  // namespace

void RectMove(TRect& r, int32_t dx, int32_t dy) {
  r.Left = WrapAdd(r.Left, dx);
  r.Right = WrapAdd(r.Right, dx);
  r.Top = WrapAdd(r.Top, dy);
  r.Bottom = WrapAdd(r.Bottom, dy);
}

void InitRects(TRectList& list) {
  list.Count = 0;
  std::vector<TRect>().swap(list.Rects);
}

void ClearRects(TRectList& list) {
  InitRects(list);
}

bool IsRectsEmpty(const TRectList& list) {
  return list.Count == 0;
}

int32_t AddRect(TRectList& list, const TRect& r) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return -1;
  const int32_t index = list.Count;
  const auto capacity = static_cast<int32_t>(list.Rects.size());
  if (index >= capacity || index < 0) {
    const int32_t newCapacity = capacity == 0 ? 4 : capacity * 2;
    if (index >= newCapacity || index < 0) {
      // The count no longer matches the array: refuse rather than write outside it.
      ORV_ASSERT_FAIL("");
      return -1;
    }
    list.Rects.resize(newCapacity);
  }
  list.Count = index + 1;
  list.Rects[index] = r;
  return index;
}

TRect GetAroundRect(const TRectList& list) {
  const int32_t n = UsedCount(list);
  if (n < 1) return EMPTYRECT;
  TRect result = list.Rects[0];
  for (int32_t k = 1; k < n; ++k) {
    const TRect& r = list.Rects[k];
    result.Left = std::min(result.Left, r.Left);
    result.Top = std::min(result.Top, r.Top);
    result.Right = std::max(result.Right, r.Right);
    result.Bottom = std::max(result.Bottom, r.Bottom);
  }
  return result;
}

void AppendRectToRgn(TRectList& list, const TRect& r) {
  if (IsRectEmpty(r)) return;
  const int32_t n = UsedCount(list);
  if (n == 1) {
    TRect& first = list.Rects[0];
    TRect common;
    if (!IntersectRect(common, first, r)) {
      AddRect(list, r);
      return;
    }
    if (IsEqualRects(r, common)) return;
    if (IsEqualRects(first, common)) {
      first = r;
      return;
    }
  }
  AppendPieces(list, n, r);
}

void AssignRectList(TRectList& dst, const TRectList& src) {
  const int32_t n = UsedCount(src);
  if (static_cast<int32_t>(dst.Rects.size()) < n) dst.Rects.resize(n);
  dst.Count = n;
  std::copy_n(src.Rects.begin(), n, dst.Rects.begin());
}

void RectsMove(TRectList& list, int32_t dx, int32_t dy) {
  const int32_t n = UsedCount(list);
  for (int32_t k = 0; k < n; ++k) RectMove(list.Rects[k], dx, dy);
}

bool PtInRectList(const TRectList& list, int32_t x, int32_t y) {
  const int32_t n = UsedCount(list);
  for (int32_t k = 0; k < n; ++k) {
    const TRect& r = list.Rects[k];
    if (r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom) return true;
  }
  return false;
}

}  // namespace orv
