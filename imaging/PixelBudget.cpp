#include "imaging/PixelBudget.h"

namespace orv {

int64_t MaxImagePixels = int64_t(1) << 28;

bool WithinPixelBudget(int64_t w, int64_t h) {
  if (w < 0 || h < 0) return false;
  // Each side alone is compared first so that the product cannot overflow; a side above the budget
  // is refused even when the other is 0, since row tables follow the height.
  if (w > MaxImagePixels || h > MaxImagePixels) return false;
  return w * h <= MaxImagePixels;
}

}  // namespace orv
