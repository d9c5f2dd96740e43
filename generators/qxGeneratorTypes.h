#pragma once
// What the generators of procedural pictures share: the progress report of their long operations
// and the limits of the canvases they allocate from sizes a show names.

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/ziZevod.h"
#include "imaging/PixelBudget.h"

namespace orv {

// The look of a button: as it rests, under the mouse, pressed. The navigation bars share it.
enum TButtonState : uint8_t { bs_Normal, bs_Hover, bs_Click };

// Called after every finished row of a long image operation (skin buttons, masks, resampling,
// shadows) with the working object as Sender; setting Cancel stops the work there. It runs on the
// thread that does the work.
using TProgressCallBack = TMethod<void(TRefObject* sender, bool& cancel)>;

// The largest side of a canvas made from a size that a show names (buttons, masks, icon pictures);
// MaxImagePixels bounds its area.
constexpr int32_t MaxGeneratedSide = 16384;

// True when a W x H canvas lies within those limits; a size outside gives no picture.
inline bool IsGeneratedSizeValid(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= MaxGeneratedSide && h <= MaxGeneratedSide && WithinPixelBudget(w, h);
}

// A decimal field of a generated picture's name as a finite single; anything else (no number, a value
// beyond the single range) reads as 0.
inline float GeneratedFieldFloat(const TByteString& field) {
  const double v = field.ToFloatDef(0);
  return std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : 0.0f;
}

}  // namespace orv
