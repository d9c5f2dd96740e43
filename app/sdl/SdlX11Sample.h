#pragma once
// One pixel of the X server's root window, and the depth of its screen. Kept apart: the X11 headers
// define macros that clash with the program's names.

#include <cstdint>

namespace orv {

// False when there is no X server or the point lies outside the root window.
bool X11SampleRootPixel(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b);
// The depth of the X server's default screen (its bits of colour per pixel); 0 when there is no X
// server.
int32_t X11RootDepth();

}  // namespace orv
