#pragma once
// What SDL does not ask the X desktop. The window manager's notes of the frame it puts around a
// window (the window's _NET_FRAME_EXTENTS property), taken from SDL's native window-system events:
// SDL reads the property into the window's borders but tells the program nothing; a manager may
// frame a window late, change its frame, or frame it without a note, and nothing else the program
// hears need follow a note. A frame without a note is measured from the window tree. Which manager
// runs and whether it makes windows full screen, where the server has a window, and who has the
// keyboard. Kept apart: the X11 headers define macros that clash with the program's names.

#include <cstdint>

#include <SDL.h>

namespace orv {

// The frame a window manager put around a window's client area, in SDL points.
struct TWindowBorders {
  int Top = 0;
  int Left = 0;
  int Bottom = 0;
  int Right = 0;
};

// Under the x11 driver: asks SDL for the native events (SDL_SYSWMEVENT), among them the notes of
// Window's frame. Called for every window made: SDL forgets the choice when its events start again.
void WatchWindowFrame(SDL_Window* window);
// The X window of an SDL window; 0 under any other driver.
uint64_t X11WindowOf(SDL_Window* window);
// The X window whose frame Event notes or changes (the manager put it into a frame or took it out);
// 0 when Event is no such note.
uint64_t FrameNoteWindowOf(const SDL_Event& event);
// The X window in which Event pressed a mouse button (not the wheel); 0 when Event is no such press.
uint64_t PressWindowOf(const SDL_Event& event);

// The frame the manager noted on Window (its _NET_FRAME_EXTENTS); false without a note or under
// another driver.
bool X11NotedFrame(SDL_Window* window, TWindowBorders& noted);
// The frame as the window tree has it: where Window's client area lies in the top-level window that
// holds it (a manager's frame window, inside its own border), none when Window is top-level itself.
// False under another driver.
bool X11MeasuredFrame(SDL_Window* window, TWindowBorders& measured);
// Where the server has Window's client area on the screen, in SDL points; false when it cannot tell.
bool X11ClientRect(SDL_Window* window, SDL_Rect& rect);

// The window manager of the desktop a window is on, as far as placing it goes.
enum TX11Manager : uint8_t {
  xm_NotX11,      // another driver
  xm_None,        // no manager: the program places its windows itself
  xm_Plain,       // a manager that does not make windows full screen (no _NET_WM_STATE_FULLSCREEN)
  xm_FullScreen,  // a manager that makes a window full screen when asked
};
TX11Manager X11ManagerOf(SDL_Window* window);
// Whether the manager keeps Window full screen (_NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN).
bool X11FullScreenState(SDL_Window* window);
// Whether the server gives Window the keyboard now (SDL hears of a loss a little later). False under
// another driver.
bool X11HasKeyboard(SDL_Window* window);
// Whether Window may take the keyboard, not having it: nobody holds it (the focus is None or the
// pointer's root, or is on a window no longer viewable), or no manager runs that would hand it to
// anybody. False under another driver.
bool X11KeyboardUnclaimed(SDL_Window* window);

}  // namespace orv
