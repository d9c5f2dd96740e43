#include "imaging/PixelBudget.h"

#include <algorithm>

namespace orv {

int64_t MaxImagePixels = int64_t(1) << 28;
int64_t MaxImageBytes = int64_t(1) << 30;

bool WithinPixelBudget(int64_t w, int64_t h) {
  if (w < 0 || h < 0) return false;
  // Each side alone is compared first so that the product cannot overflow; a side above the budget
  // is refused even when the other is 0, since row tables follow the height.
  if (w > MaxImagePixels || h > MaxImagePixels) return false;
  return w * h <= MaxImagePixels;
}

bool WithinImageBudget(int64_t w, int64_t h, int32_t decodedBytesPerPixel) {
  if (!WithinPixelBudget(w, h) || decodedBytesPerPixel < 0) return false;
  // Within the pixel budget the product cannot overflow: 2^28 pixels times a few hundred bytes.
  return w * h * (int64_t(decodedBytesPerPixel) + StoreCopyBytesPerPixel) <= MaxImageBytes;
}

bool WithinDataBudget(int64_t declaredBytes, int64_t heldBytes) {
  if (heldBytes >= declaredBytes) return true;
  return declaredBytes - std::max<int64_t>(heldBytes, 0) <=
         std::max<int64_t>(heldBytes, 0) + ShortDataAllowance;
}

}  // namespace orv
