/*
 * Delay lists, settings comparison and frame cells are computed here by free functions that share
 * no state and work only on their arguments.
 */
#include "imaging/ImageAnimation.h"

#include <algorithm>

#include "foundation/qxByteStringLists.h"

namespace orv {

void StringToDelays(const TByteString& s, TImageAnimationParams& params) {
  const int32_t count = std::max(params.Count, 0);
  params.Delays.assign(size_t(count), 100);
  const TCommaList list = CommaList(s, ',');
  const int32_t items = list.GetCount();
  if (items == 0) return;
  const int32_t given = std::min(items, count);
  for (int32_t i = 0; i < given; ++i) params.Delays[size_t(i)] = list.ToInt(i, 0);
  // With Count 4 and the list "50,80", frames 0 and 1 take 50 and 80, then frames 2 and 3 repeat
  // 80.
  const int32_t last = list.ToInt(items - 1, 0);
  for (int32_t i = given; i < count; ++i) params.Delays[size_t(i)] = last;
}

bool IsEqualAnimParams(const TImageAnimationParams& a, const TImageAnimationParams& b) {
  return a.Enabled == b.Enabled && a.Columns == b.Columns && a.Rows == b.Rows && a.Count == b.Count &&
         a.Offset == b.Offset && a.RepCount == b.RepCount && a.Delays == b.Delays;
}

TFloatRect CalcRect(int32_t w, int32_t h, int32_t columns, int32_t rows, int32_t column, int32_t row) {
  const double cw = double(w) / double(columns);
  const double ch = double(h) / double(rows);
  // Neighbouring cells use the same product for their common edge, so they meet without a gap: 100
  // over 3 columns gives about 33.33 twice.
  return TFloatRect{float(column * cw), float(row * ch), float((column + 1) * cw), float((row + 1) * ch)};
}

}  // namespace orv
