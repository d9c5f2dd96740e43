#include "app/sdl/SdlX11Errors.h"

#include <X11/Xlib.h>

#include "foundation/qxUnits.h"

namespace orv {

namespace {

XErrorHandler HandlerBefore = nullptr;
bool Installed = false;

int HandleX11Error(Display* display, XErrorEvent* event) {
  // Silent: the server only tells of a window the program already let go; nothing is lost with it.
  if (event && IsGoneWindowError(event->error_code)) return 0;
  return HandlerBefore ? HandlerBefore(display, event) : 0;
}

// Left in place at the unit's end: SDL's video may still hold it as the handler it gives back, and
// Xlib calls it on every connection until the process ends.
TUnitRegistration SdlX11ErrorsUnit(uo_SdlX11Errors, "SdlX11Errors", InstallX11ErrorHandler, nullptr);

}  // namespace

bool IsGoneWindowError(int errorCode) {
  return errorCode == BadWindow || errorCode == BadDrawable;
}

void InstallX11ErrorHandler() {
  if (Installed) return;
  Installed = true;
  HandlerBefore = XSetErrorHandler(HandleX11Error);
}

}  // namespace orv
