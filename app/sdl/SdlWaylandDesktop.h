#pragma once
// What SDL does not ask the Wayland desktop before its video driver for it starts. SDL 2.26's Wayland
// driver takes the compositor's seat (its keyboard and pointer) for granted: started on a compositor
// that offers none (weston's headless back end, a kiosk compositor without input devices), it
// reads through a null pointer while it starts its mouse (Wayland_InitMouse) and the process dies of
// SIGSEGV, whatever libdecor's plugins. The compositor is asked first, on a connection of its own, and
// SDL is kept from that driver where it would fail so.

#include <string>

namespace orv {

enum TWaylandSeat {
  ws_Unknown,  // no compositor answers (none runs, or the connection is handed over: WAYLAND_SOCKET)
  ws_Seat,     // the compositor offers a seat
  ws_NoSeat,   // it offers none: SDL's Wayland driver would crash as it starts
};
// Connects to the compositor SDL would connect to (WAYLAND_DISPLAY, else "wayland-0" in the runtime
// folder) and asks it for its globals.
TWaylandSeat AskWaylandSeat();

// Settles, once, before SDL's video first starts, whether SDL may start its Wayland driver: where the
// compositor offers no seat, the driver is taken out of the ones SDL tries (SDL_VIDEODRIVER's list, or
// x11 alone where a display of X is set and nothing was asked). The reason the video cannot start
// when no other driver is left, else empty. Main thread.
const std::string& SettleWaylandVideo();

}  // namespace orv
