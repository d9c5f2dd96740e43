// Makes the X server speak of a window that is gone, for the program tests: loaded with LD_PRELOAD
// into the player, it stands in for XDestroyWindow, passes every call on to Xlib and, when the window
// had the title ORV_GONE_WINDOW_TITLE names, then sends that window an event. The server refuses the
// event as sent to no window (BadWindow for X_SendEvent) and the program reads the refusal later, as
// it reads the one for the wake-up SDL sends to the window it waits on when a thread posts while that
// window goes (a message box answered with Return, say). So the refusal comes in every run, not by
// chance. Without the variable it sends nothing.
//
// Built without the sanitizers, so that it needs nothing of their run time; a program built with
// AddressSanitizer is then started with "verify_asan_link_order=0", since this library comes before
// the sanitizer's in the list of loaded libraries.

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <dlfcn.h>

using TDestroyFn = int (*)(Display*, Window);

namespace {

bool HasWatchedTitle(Display* display, Window window) {
  const char* watched = std::getenv("ORV_GONE_WINDOW_TITLE");
  if (!watched || !*watched) return false;
  char* name = nullptr;
  const bool same = XFetchName(display, window, &name) && name && std::strcmp(name, watched) == 0;
  if (name) XFree(name);
  return same;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int XDestroyWindow(Display* display, Window window) {
  static const TDestroyFn next = reinterpret_cast<TDestroyFn>(dlsym(RTLD_NEXT, "XDestroyWindow"));
  const bool watched = display && window && HasWatchedTitle(display, window);
  const int result = next ? next(display, window) : 0;
  if (watched) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.format = 32;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  }
  return result;
}
