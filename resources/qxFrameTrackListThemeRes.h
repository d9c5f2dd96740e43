#pragma once
// The marks of track lists, drawn by scripts/gen_editor_images.py: a red cross (32 x 32), an
// empty slide (64 x 64), a speaker with a prohibition sign (16 x 16), a padlock (12 x 14), a link
// button (14 x 11), an event dot (7 x 7) and a margin pointer (9 x 8) as RGBA PNG files, and the
// crop arrow (8 x 15) as a 32-bit BMP. Byte strings made at unit start and released at its end.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString REMOVE_PNG;
extern TByteString SLIDE_BLANK_PNG;
extern TByteString CROP_LEFT_BMP;
extern TByteString MUTE_PNG;
extern TByteString LOCK_PNG;
extern TByteString LINK_PNG;
extern TByteString EVN_DOT_PNG;
extern TByteString MARG_TRACKER_PNG;

}  // namespace orv
