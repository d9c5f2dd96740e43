#pragma once
// The window manager's notes of the frame it puts around a window (the window's _NET_FRAME_EXTENTS
// property), taken from SDL's native window-system events. SDL reads the property into the window's
// borders but tells the program nothing: a manager may frame a window late, change its frame, or
// frame it without a note, and nothing else the program hears need follow a note. Kept apart: the
// X11 headers define macros that clash with the program's names.

#include <cstdint>

#include <SDL.h>

namespace orv {

// Under the x11 driver: asks SDL for the native events (SDL_SYSWMEVENT), among them the notes of
// Window's frame. Called for every window made: SDL forgets the choice when its events start again.
void WatchWindowFrame(SDL_Window* window);
// The X window of an SDL window; 0 under any other driver.
uint64_t X11WindowOf(SDL_Window* window);
// The X window whose frame Event notes; 0 when Event is no such note.
uint64_t FrameNoteWindowOf(const SDL_Event& event);

}  // namespace orv
