#pragma once
// The blue circle, diamond and square (21, 26, 32, 42 square), the open folder (16 x 16) and the
// hot, pressed and normal button faces (64 x 64).
// RGBA PNG files drawn by scripts/gen_effect_images.py; byte strings made at unit start and
// released at its end.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString CCIRCLE_100_PNG;
extern TByteString CCIRCLE_125_PNG;
extern TByteString CCIRCLE_150_PNG;
extern TByteString CCIRCLE_200_PNG;
extern TByteString CDIAMOND_100_PNG;
extern TByteString CDIAMOND_125_PNG;
extern TByteString CDIAMOND_150_PNG;
extern TByteString CDIAMOND_200_PNG;
extern TByteString CSQUARE_100_PNG;
extern TByteString CSQUARE_125_PNG;
extern TByteString CSQUARE_150_PNG;
extern TByteString CSQUARE_200_PNG;
extern TByteString CBTNOPEN_PNG;
extern TByteString CSPEEDBTN_HOT_PNG;
extern TByteString CSPEEDBTN_PRESSED_PNG;
extern TByteString CSPEEDBTN_REG_PNG;

}  // namespace orv
