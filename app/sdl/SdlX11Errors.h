#pragma once
// What the X server says of a window that is gone. The server answers some requests late, on
// connections that read only when they close: SDL wakes its waiting loop by sending an event to the
// window it waits on, from whichever thread posts, on a connection of its own, and a window destroyed
// meanwhile (a message box answered and closed) makes the server refuse that event as sent to no
// window. Xlib's own handler of errors ends the process with status 1 for any of them, which would
// turn a refused start (status 2) or a show that ended well into a failure, after the program's last
// line. The handler installed here passes those errors over and leaves every other one to the handler
// that was there before.

namespace orv {

// Installs the handler before SDL's video starts, so that SDL's own safety net hands errors on to it
// and SDL gives it back when its video ends. Once per process; the unit start calls it.
void InstallX11ErrorHandler();

// Whether an X error code says that the window or drawable named is gone.
bool IsGoneWindowError(int errorCode);

}  // namespace orv
