/*
 * Asks the X server for single facts over connections of its own, each opened for one call and
 * closed by its unique_ptr on every return path. HeldServer is the exception: it stays open
 * between the hold and release calls.
 */
#include "app/sdl/SdlX11Sample.h"

#include <memory>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orv {

namespace {

// Scales a channel of any width to 0..255. With mask 0xF800 the shift is 11 and max is 31, so a
// channel value of 16 gives 16 * 255 / 31 = 131.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = __builtin_ctzl(mask);
  const unsigned long max = mask >> shift;
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

// The connection HoldX11Server keeps; main thread.
std::unique_ptr<Display, int (*)(Display*)> HeldServer(nullptr, XCloseDisplay);

}  // namespace

bool X11SampleRootPixel(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) {
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return false;
  const Window root = DefaultRootWindow(display.get());
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(display.get(), root, &attrs)) return false;
  // XGetImage answers a point outside the root with an X error instead of a null image, so the
  // range is checked first.
  if (x < 0 || y < 0 || x >= attrs.width || y >= attrs.height) return false;
  XImage* img = XGetImage(display.get(), root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return false;
  const unsigned long pixel = XGetPixel(img, 0, 0);
  r = Channel(pixel, img->red_mask);
  g = Channel(pixel, img->green_mask);
  b = Channel(pixel, img->blue_mask);
  XDestroyImage(img);
  return true;
}

int32_t X11RootDepth() {
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return 0;
  return DefaultDepth(display.get(), DefaultScreen(display.get()));
}

void HoldX11Server() {
  if (!HeldServer) HeldServer.reset(XOpenDisplay(nullptr));
}

void ReleaseX11Server() {
  HeldServer.reset();
}

}  // namespace orv
