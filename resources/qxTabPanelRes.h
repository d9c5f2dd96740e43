#pragma once
// The pictures of the editor's tab strip, drawn by scripts/gen_tab_images.py: the tab background and
// its hover variant (RGB PNG, 40 x 23), the selected-tab frame, the hover frame and a spare frame
// (RGBA PNG, 14 x 30), and a page, two pressed faces and a released face (32-bit BMP, 16 x 16,
// 128 x 25, 128 x 25, 123 x 22) that the strip carries without drawing. Byte strings made at unit
// start and released at its end.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString PAGE_BMP;
extern TByteString PRESS1_BMP;
extern TByteString PRESS2_BMP;
extern TByteString UNPRESS_BMP;
extern TByteString SELECTEDTAB1_PNG;
extern TByteString SELECTEDTAB2_PNG;
extern TByteString SELECTEDTAB3_PNG;
extern TByteString TABBKGND1_PNG;
extern TByteString TABBKGND2_PNG;

}  // namespace orv
