#pragma once
// The ICC profiles the program carries, as byte strings made at unit start from the data compiled
// into the program (resources/*.icc, written by scripts/gen_icc_profiles.py) and released at its end.

#include "foundation/qxByteString.h"

namespace orv {

// sRGB IEC 61966-2.1 display profile, ICC version 2.1, tone curves of 1024 entries.
extern TByteString SRGB_ICM;
// Adobe RGB (1998) display profile, ICC version 2.1, pure power curves of gamma 563/256.
extern TByteString ADOBERGB1998_ICC;
// BT.2020 primaries, the BT.2020 transfer curve as parametric function 3, ICC version 4.2.
extern TByteString REC2020_V4_ICC;
// BT.2020 primaries with a pure power curve of gamma 2.4, ICC version 4.2.
extern TByteString REC2020_G24_V4_ICC;
// Red, green and blue at the sRGB green, blue and red chromaticities, curves of 129 entries, ICC
// version 2.4: a test profile that makes a missing or wrong conversion obvious.
extern TByteString FUNKY_ICC;
// BT.2020 primaries with the BT.1886 curve (gamma 2.4), ICC version 4.3; carried, never made into a
// profile.
extern TByteString REC2020_REC1886_ICC;

}  // namespace orv
