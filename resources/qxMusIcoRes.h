#pragma once
// The picture of audio files: a complete 256 x 256 RGBA PNG (a white sheet of paper with a folded top
// right corner and a blue eighth note, tagged with the sRGB profile), drawn by
// scripts/gen_musico_png.py. A byte string made at unit start and released at its end; the audio
// picture loader decodes it as a ".png" image held in a string.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString MUSICO_PNG;

}  // namespace orv
