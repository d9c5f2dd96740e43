#pragma once
// What SDL does not ask the X desktop. The window manager's notes of the frame it puts around a
// window (the window's _NET_FRAME_EXTENTS property), taken from SDL's native window-system events:
// SDL reads the property into the window's borders but tells the program nothing; a manager may
// frame a window late, change its frame, or frame it without a note, and nothing else the program
// hears need follow a note. A frame without a note is measured from the window tree. Which manager
// runs, whether it makes windows full screen and whether it keeps a window maximized, where the
// server has a window and a manager's answer to a request for its place, who has the keyboard and
// which window the server sent a key to. What SDL2 has no word for: a pop-up that the manager leaves
// to the program and that holds the keyboard and the pointer, and a dialog's type. Kept apart: the
// X11 headers define macros that clash with the program's names.

#include <atomic>
#include <cstdint>
#include <vector>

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
// Makes Window, just made and not shown, a window of nobody's for the manager. SDL writes whether a
// window has a border into the Motif hints where the server has their atom, and where it has not
// (before any client asked for it: no manager, or one that reads no such hints, bspwm) it names the
// root window the window's owner (WM_TRANSIENT_FOR) instead, which makes a tiling manager float the
// window as a dialog. The atom is made, so that SDL writes the hints from then on, and an owner SDL
// named is taken back. The window a pop-up or a box belongs to is named later, when it is shown.
void X11MakeUnowned(SDL_Window* window);
// The X window whose frame Event notes or changes (the manager put it into a frame or took it out);
// 0 when Event is no such note.
uint64_t FrameNoteWindowOf(const SDL_Event& event);
// The X window in which Event pressed a mouse button (not the wheel), with the place of the press in
// it (which lies outside the window for a press reported to a window that holds the pointer); 0 when
// Event is no such press.
uint64_t PressWindowOf(const SDL_Event& event, int* x = nullptr, int* y = nullptr);
// The X window the server sent a key press or release to (the window with the keyboard, or the one
// that holds it); 0 when Event is no key event. SDL hands a key to the window it last heard had the
// keyboard, which it learns a fifth of a second after the server gave it.
uint64_t KeyWindowOf(const SDL_Event& event);
// A manager's word on where it keeps Window: a ConfigureNotify it sent itself (as the ICCCM has it
// answer a request for a window's place that it did not grant, and tell of a move it made), with the
// place of the client area on the screen. False when Event is no such word on Window, or when the
// manager sent it before the server had taken this program's request numbered Since: a word that
// came too early cannot answer that request, whatever it says.
bool X11PlaceWord(const SDL_Event& event, SDL_Window* window, SDL_Rect& place, unsigned long since);
// The number the next request this program makes on Window's display will carry (0 under another
// driver): an event the server sent after taking that request carries that number or a later one.
unsigned long X11NextRequest(SDL_Window* window);
// Waits until the server has dealt with every request made so far, so that SDL's next fetch of the
// desktop's events has all it sent before. Nothing under another driver.
void X11Sync(SDL_Window* window);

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
// The ways the manager keeps Window maximized (_NET_WM_STATE_MAXIMIZED_VERT and _HORZ).
struct TX11Maximized {
  bool Vert = false;
  bool Horz = false;
  bool Any() const { return Vert || Horz; }
};
TX11Maximized X11MaximizedState(SDL_Window* window);
// Asks the manager to keep Window maximized the ways given (the others are left as they are); with On
// false, to keep it so no longer.
void X11AskMaximized(SDL_Window* window, TX11Maximized ways, bool on = true);

// Makes Window, not shown, a pop-up as desktops know it: a window the manager leaves to the program
// (override-redirect), placed where the program puts it, of the pop-up menu type. False under another
// driver.
bool X11MakePopUp(SDL_Window* window);
// Makes Window, not shown, of the dialog type for the manager (SDL_SetWindowModalFor names the window
// it belongs to). False under another driver.
bool X11MakeDialog(SDL_Window* window);

// The keyboard and the pointer that a pop-up of the program (a menu) holds while it is up. The server
// gives them to one grab at a time, and the program has this one hold: whether a window holds them is
// asked of it alone. SDL's X11 code lets go of the program's grabs on its own as it handles the
// desktop's events: the pointer entering one of the program's windows (whatever the crossing's cause,
// a grab's own among them) lets go of both, leaving one lets go of the keyboard, a window gaining or
// losing the keyboard and a button let go let go of both. While the hold lasts SDL hears of no crossing
// of the program's windows (they move nothing of the pop-up's: its presses and moves come as ever),
// and what it still lets go of is taken again after the fetch of events that let it go, before any
// event of that fetch is handled: the program fetches the desktop's events only through FetchEvent and
// FetchEvents, which see to it. Main thread, but for the note that SDL let go, which SDL's queue makes
// on whatever thread queues an event.
class TInputHold {
 public:
  // Gives Window, shown, the keyboard and the pointer: every key goes to it, and so does a press
  // outside the program's windows (outside its area); presses and moves over the program's other
  // windows go to them. The window that held them before holds them no more. Tries a bounded time while
  // another client holds them; false when it could not (nothing is held then), or under another
  // driver. Own: the program's windows, whose crossings SDL would let go of both at (it hears of none
  // until they are let go).
  bool Take(SDL_Window* window, const std::vector<SDL_Window*>& own);
  // Lets the keyboard and the pointer go, when Window holds them.
  void Release(SDL_Window* window);
  // Whether Window holds them.
  bool HeldBy(SDL_Window* window) const;
  // Where the pointer is on the screen while it is held, asked of the server: SDL follows the pointer
  // by events the server sends only to the grab's holder while a grab lasts, and keeps the place it
  // had before. False when nothing is held.
  bool PointerAt(int& x, int& y) const;

 private:
  friend bool FetchEvent(SDL_Event* event, int timeoutMs);
  friend void FetchEvents();
  // After a fetch of the desktop's events: the window that holds the keyboard and the pointer takes
  // again what SDL let go, before a press or a key can go elsewhere. Nothing when nothing is held or
  // nothing was let go.
  void Keep();
  // SDL hears of the crossings of the program's windows on Window's display again.
  void RestoreCrossings(SDL_Window* window);
  // The event watch that notes what tells that SDL let go: the server's word that the keyboard's grab
  // ended, the keyboard moving between the program's windows, a button let go.
  static int SDLCALL NoteLetGo(void* hold, SDL_Event* event);

  // SDL's number of the window that holds them; 0 when none.
  std::atomic<uint32_t> FWindowId{0};
  // SDL may have let them go since they were taken.
  std::atomic<bool> FMayBeLost{false};
  // The program's windows whose crossings SDL does not hear of while the hold lasts, with the events
  // SDL had asked for on each.
  struct THushed {
    uint64_t Window;
    long Mask;
  };
  std::vector<THushed> FHushed;
};
// The program's one hold.
extern TInputHold InputHold;

// The program's fetches of the desktop's events, the only ones it makes: each takes what SDL let go of
// the input hold back as soon as SDL has fetched, before any event of the fetch is handled.
// Waits at most TimeoutMs (for good with -1, not at all with 0) for an event, and takes it out of the
// queue into Event; with Event nil it stays queued. Whether there was one.
bool FetchEvent(SDL_Event* event, int timeoutMs);
// Fetches what the desktop has sent so far into SDL's queue (SDL handles it, the program does not yet).
void FetchEvents();
// Puts Events at the head of SDL's queue, before every event queued: events the program took out of
// the queue and gives back, which came before those.
void PutEventsFirst(const std::vector<SDL_Event>& events);
// The keys the desktop sent to From, just hidden, that wait in SDL's queue are To's: in the queue,
// the notes of the window a key was sent to (KeyWindowOf) name To instead. A pop-up that held the
// keyboard sent them there while it was up, typed after the key that closed it and fetched only once
// it had gone. Nothing under another driver.
void X11HandKeysOver(SDL_Window* from, SDL_Window* to);

// Tells the manager the smallest client area the user may size Window to (its size hints), and nothing
// else. SDL's own call asks for the window's size and place again as well, as SDL last heard of them,
// which a manager that is changing the window's state meanwhile (leaving full screen for maximized,
// framing it late) takes for the user's: it gives the window that size, or keeps it as the size to
// give back. A window the user may not size gets no limit. False under another driver.
bool X11SetMinimumSize(SDL_Window* window, int width, int height);
// Whether the server gives Window the keyboard now (SDL hears of a loss a little later). False under
// another driver.
bool X11HasKeyboard(SDL_Window* window);
// Whether Window may take the keyboard, not having it: nobody holds it (the focus is None or the
// pointer's root, or is on a window no longer viewable), or no manager runs that would hand it to
// anybody. False under another driver.
bool X11KeyboardUnclaimed(SDL_Window* window);

}  // namespace orv
