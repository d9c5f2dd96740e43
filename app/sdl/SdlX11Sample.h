#pragma once
// One pixel of the X server's root window, the depth of its screen, and a connection held across a
// gap between two of SDL's. Kept apart: the X11 headers define macros that clash with the program's
// names.

#include <cstdint>

namespace orv {

// False when there is no X server or the point lies outside the root window.
bool X11SampleRootPixel(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b);
// The depth of the X server's default screen (its bits of colour per pixel); 0 when there is no X
// server.
int32_t X11RootDepth();

// A connection of the program's own to the X server, held until ReleaseX11Server. A server that
// serves no other client starts over when its last client leaves (unless it was started with
// -noreset: a bare server, one a kiosk session starts) and refuses the clients that connect
// meanwhile; held while SDL's video is ended and started again, it keeps the server from starting
// over under the program. Nothing without an X server, or while one is held already.
void HoldX11Server();
void ReleaseX11Server();

}  // namespace orv
