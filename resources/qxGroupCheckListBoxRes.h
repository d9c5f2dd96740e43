#pragma once
// The delete crosses of preset rows: three complete 32-bit BMP files (straight alpha, rows
// bottom-up) drawn by scripts/gen_editor_images.py: DEL_NORMAL and DEL_HOT at 11 x 11, DEL_PRESSED
// (the hot cross moved two pixels right and down) at 13 x 13. Byte strings made at unit start and
// released at its end; they decode as ".bmp" images held in a string.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString DEL_NORMAL;
extern TByteString DEL_HOT;
extern TByteString DEL_PRESSED;

}  // namespace orv
