#pragma once
// The button sheets of 8 x 3 square cells (160 x 60, 200 x 75, 240 x 90, 320 x 120): single arrows
// up-left, up, up-right, left, right, down-left, down, down-right; paired arrows inward horizontal,
// vertical, falling and rising diagonal, then outward; a minus bar; the letters Fn; six empty cells.
// And the preset pictures (40 x 40 three times, 60 x 30 twice, 60 x 60).
// RGBA PNG files drawn by scripts/gen_effect_images.py; byte strings made at unit start and
// released at its end.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString BTNRES100_PNG;
extern TByteString BTNRES125_PNG;
extern TByteString BTNRES150_PNG;
extern TByteString BTNRES200_PNG;
extern TByteString PRESET4V1_100_PNG;
extern TByteString PRESET4V2_100_PNG;
extern TByteString PRESET8V1_100_PNG;
extern TByteString PRESET8V2_100_PNG;
extern TByteString PRESET8V3_100_PNG;
extern TByteString PRESETBTNCUSTOM_100_PNG;

}  // namespace orv
