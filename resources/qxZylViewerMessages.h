#pragma once
// The player's built-in table of texts in ten languages: resources/messages.txt (written by
// scripts/gen_messages_txt.py), UTF-8 with a byte order mark and CR LF line ends, as a byte string
// made at unit start and released at its end. The player's localisation reads it into its
// translation hook.

#include "foundation/qxByteString.h"

namespace orv {

extern TByteString MESSAGES_TXT;

}  // namespace orv
