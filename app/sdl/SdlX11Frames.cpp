/*
 * Interns the frame property's atom when a window is watched and switches on SDL's native events,
 * then compares later property changes with that atom. Until a window has been watched under the
 * x11 driver the atom is 0, and no event counts as a note.
 */
#include "app/sdl/SdlX11Frames.h"

#include <atomic>

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace orv {

namespace {

// The property's atom on the server of the last window watched.
std::atomic<Atom> FrameAtom{0};

bool GetInfo(SDL_Window* window, SDL_SysWMinfo& info) {
  // SDL checks this field against its own version before it fills the rest, so it has to be set
  // first.
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

void WatchWindowFrame(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info) || !info.info.x11.display) return;
  FrameAtom.store(XInternAtom(info.info.x11.display, "_NET_FRAME_EXTENTS", False));
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

uint64_t X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  return GetInfo(window, info) ? static_cast<uint64_t>(info.info.x11.window) : 0;
}

uint64_t FrameNoteWindowOf(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return 0;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  const Atom atom = FrameAtom.load();
  if (x.type != PropertyNotify || atom == 0 || x.xproperty.atom != atom) return 0;
  return static_cast<uint64_t>(x.xproperty.window);
}

}  // namespace orv
