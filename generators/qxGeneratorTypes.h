#pragma once
// What the generators of procedural pictures share: the progress report of their long operations
// and the limits of the canvases they allocate from sizes a show names.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"
#include "imaging/PixelBudget.h"

namespace orv {

// Called after every finished row of a long image operation (skin buttons, masks, resampling,
// shadows) with the working object as Sender; setting Cancel stops the work there. It runs on the
// thread that does the work.
// The look of a button: as it rests, under the mouse, pressed. The navigation bars share it.
enum TButtonState : uint8_t { bs_Normal, bs_Hover, bs_Click };

using TProgressCallBack = TMethod<void(TRefObject* sender, bool& cancel)>;

// The largest side of a canvas made from a size that a show names (buttons, masks, icon pictures);
// MaxImagePixels bounds its area.
constexpr int32_t MaxGeneratedSide = 16384;

// True when a W x H canvas lies within those limits; a size outside gives no picture.
inline bool IsGeneratedSizeValid(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= MaxGeneratedSide && h <= MaxGeneratedSide && WithinPixelBudget(w, h);
}

}  // namespace orv
