#include "imaging/PixelBudget.h"

#include <algorithm>

#include "foundation/ziZevod.h"
#include "foundation/zuVed.h"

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
  // Within the pixel budget the product cannot overflow: 2^28 pixels times a few hundred bytes.
  const bool within = WithinPixelBudget(w, h) && decodedBytesPerPixel >= 0 &&
                      w * h * (int64_t(decodedBytesPerPixel) + StoreCopyBytesPerPixel) <= MaxImageBytes;
  // Every decoder refuses what is beyond the budget: the caller that shows the error picture says so.
  if (!within)
    NoteRefusal(u"a picture of " + Int64ToStr(w) + u" x " + Int64ToStr(h) +
                u" is more than a picture may have");
  return within;
}

bool WithinDataBudget(int64_t declaredBytes, int64_t heldBytes) {
  if (heldBytes >= declaredBytes) return true;
  return declaredBytes - std::max<int64_t>(heldBytes, 0) <=
         std::max<int64_t>(heldBytes, 0) + ShortDataAllowance;
}

}  // namespace orv
