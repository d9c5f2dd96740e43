#pragma once
// The round arrows of the direction of rotation (19 x 22, 24 x 28, 29 x 33, 38 x 44) and the nine
// hour-hand positions on a clock face (27, 34, 41, 54 square; 42 for the lower right at 125 percent and
// 51 for the left at 150).
// RGBA PNG files drawn by scripts/gen_effect_images.py; byte strings made at unit start and
// released at its end.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString CCLOCKWISE100_PNG;
extern TByteString CCLOCKWISE125_PNG;
extern TByteString CCLOCKWISE150_PNG;
extern TByteString CCLOCKWISE200_PNG;
extern TByteString CCOUNTERCLOCKWISE100_PNG;
extern TByteString CCOUNTERCLOCKWISE125_PNG;
extern TByteString CCOUNTERCLOCKWISE150_PNG;
extern TByteString CCOUNTERCLOCKWISE200_PNG;
extern TByteString CHOURHANDTL_100_PNG;
extern TByteString CHOURHANDTL_125_PNG;
extern TByteString CHOURHANDTL_150_PNG;
extern TByteString CHOURHANDTL_200_PNG;
extern TByteString CHOURHANDT_100_PNG;
extern TByteString CHOURHANDT_125_PNG;
extern TByteString CHOURHANDT_150_PNG;
extern TByteString CHOURHANDT_200_PNG;
extern TByteString CHOURHANDTR_100_PNG;
extern TByteString CHOURHANDTR_125_PNG;
extern TByteString CHOURHANDTR_150_PNG;
extern TByteString CHOURHANDTR_200_PNG;
extern TByteString CHOURHANDL_100_PNG;
extern TByteString CHOURHANDL_125_PNG;
extern TByteString CHOURHANDL_150_PNG;
extern TByteString CHOURHANDL_200_PNG;
extern TByteString CHOURHANDC_100_PNG;
extern TByteString CHOURHANDC_125_PNG;
extern TByteString CHOURHANDC_150_PNG;
extern TByteString CHOURHANDC_200_PNG;
extern TByteString CHOURHANDR_100_PNG;
extern TByteString CHOURHANDR_125_PNG;
extern TByteString CHOURHANDR_150_PNG;
extern TByteString CHOURHANDR_200_PNG;
extern TByteString CHOURHANDBL_100_PNG;
extern TByteString CHOURHANDBL_125_PNG;
extern TByteString CHOURHANDBL_150_PNG;
extern TByteString CHOURHANDBL_200_PNG;
extern TByteString CHOURHANDB_100_PNG;
extern TByteString CHOURHANDB_125_PNG;
extern TByteString CHOURHANDB_150_PNG;
extern TByteString CHOURHANDB_200_PNG;
extern TByteString CHOURHANDBR_100_PNG;
extern TByteString CHOURHANDBR_125_PNG;
extern TByteString CHOURHANDBR_150_PNG;
extern TByteString CHOURHANDBR_200_PNG;

}  // namespace orv
