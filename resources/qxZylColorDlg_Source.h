#pragma once
// The pictures of the colour picker, drawn by scripts/gen_colour_picker_images.py as RGBA PNG files
// at 100, 125, 150 and 200 percent: the arrow that marks a value on a colour line (8 x 9, 10 x 11,
// 12 x 14, 16 x 18), the ring that marks a palette position (9, 11, 14, 18 square) and the pipette
// (20, 25, 30, 40 square). Byte strings made at unit start and released at its end.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString COLORBAR_ARROW100_PNG;
extern TByteString COLORBAR_ARROW125_PNG;
extern TByteString COLORBAR_ARROW150_PNG;
extern TByteString COLORBAR_ARROW200_PNG;
extern TByteString COLORDLG_CIRCLE100_PNG;
extern TByteString COLORDLG_CIRCLE125_PNG;
extern TByteString COLORDLG_CIRCLE150_PNG;
extern TByteString COLORDLG_CIRCLE200_PNG;
extern TByteString PIPETTE100_PNG;
extern TByteString PIPETTE125_PNG;
extern TByteString PIPETTE150_PNG;
extern TByteString PIPETTE200_PNG;

}  // namespace orv
