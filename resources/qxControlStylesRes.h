#pragma once
// The built-in style sheet of the toolkit: resources/styles.txt (written by
// scripts/gen_styles_txt.py), UTF-8 with CR LF line ends, as a byte string made at unit start and
// released at its end. The style stores read it whenever no "styles.txt" beside the program replaces
// it.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString STYLES_TXT;

}  // namespace orv
