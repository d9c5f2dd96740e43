#pragma once
// The pictures of media buttons and sliders, complete 32-bit BMP files (straight alpha) drawn by
// scripts/gen_editor_images.py: the button strips (normal face, pressed face, then the icons) of 6
// cells of 19 x 17 and 14 cells of 22 x 20, the upright thumb at 100, 125 and 150 percent, and the
// downward thumb of track bars, grey and blue. Byte strings made at unit start and released at its
// end.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString MEDIABUTTONS_BMP;
extern TByteString MEDIABUTTONS3_BMP;
extern TByteString MEDIATRACK_BMP;
extern TByteString MEDIATRACK125_BMP;
extern TByteString MEDIATRACK150_BMP;
extern TByteString TRACKBAR_NORM_BMP;
extern TByteString TRACKBAR_HOT_BMP;

}  // namespace orv
