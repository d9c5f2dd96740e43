#pragma once
// Animation settings of an image object shown as a grid of frames: the delay list read from its
// text, the comparison of two settings and the rectangle of one frame cell.

#include <cstdint>
#include <vector>

#include "foundation/qxByteString.h"
#include "foundation/qxFloatTypes.h"

namespace orv {

struct TImageAnimationParams {
  bool Enabled = false;
  int32_t Columns = 1;
  int32_t Rows = 1;
  int32_t Count = 1;
  std::vector<int32_t> Delays;  // milliseconds, one per frame
  int32_t RepCount = 0;
  double Offset = 0.0;
};

inline const TImageAnimationParams DEF_ANIMPARAMS{};

// Delays gets Count entries from the comma list S: item i for frame i, the last item repeated for
// the frames beyond the list, 0 for an item that is no number; 100 each when S has no items.
void StringToDelays(const TByteString& s, TImageAnimationParams& params);
// Equal fields and equal delay lists; an unordered Offset comparison (NaN) counts as different.
bool IsEqualAnimParams(const TImageAnimationParams& a, const TImageAnimationParams& b);
// Cell (Column, Row) of a Columns x Rows grid over a W x H picture, computed in double precision.
TFloatRect CalcRect(int32_t w, int32_t h, int32_t columns, int32_t rows, int32_t column, int32_t row);

}  // namespace orv
