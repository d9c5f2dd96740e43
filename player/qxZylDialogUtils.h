#pragma once
// The access gate a show passes before it becomes the current show, and the print hook the print
// action ends in.
//
// Main thread only.

#include <cstdint>

#include "imaging/qxImage.h"

namespace orv {

class TFormServices;
class TZylShowLocator;

namespace qxZylDialogUtils {

// True when the show may be played: it has a project tree and does not ask for a password. A show
// that asks for one is refused until its password can be asked for.
bool ZylProtection(TFormServices* formServices, TZylShowLocator* locator);
// Printing is not provided: the hook does nothing.
void ZylPrintDialog(TFormServices* formServices, TImage* image, int32_t slideIndex);

}  // namespace qxZylDialogUtils

}  // namespace orv
