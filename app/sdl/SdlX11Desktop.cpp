#include "app/sdl/SdlX11Desktop.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orv {

namespace {

// The property's atom on the server of the last window watched.
std::atomic<Atom> FrameAtom{0};

bool GetInfo(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
         info.info.x11.display;
}

// While it lives, the errors of the questions asked on one connection are answers ("no such window":
// a manager may take its frame away while it is looked at), not the end of the program, which is
// what Xlib's own handler makes them; the errors of other connections go where they went before.
// Main thread only, as every caller here.
Display* TrappedDisplay = nullptr;
XErrorHandler HandlerBeforeTrap = nullptr;

int TrapError(Display* d, XErrorEvent* e) {
  if (d == TrappedDisplay) return 0;
  return HandlerBeforeTrap ? HandlerBeforeTrap(d, e) : 0;
}

class TErrorTrap {
 public:
  explicit TErrorTrap(Display* d) {
    XSync(d, False);
    FDisplay = d;
    TrappedDisplay = d;
    HandlerBeforeTrap = XSetErrorHandler(TrapError);
  }
  ~TErrorTrap() {
    XSync(FDisplay, False);
    XSetErrorHandler(HandlerBeforeTrap);
    TrappedDisplay = nullptr;
    HandlerBeforeTrap = nullptr;
  }
  TErrorTrap(const TErrorTrap&) = delete;
  TErrorTrap& operator=(const TErrorTrap&) = delete;

 private:
  Display* FDisplay;
};

// The 32-bit items of a property (cardinals, atoms, windows); empty when it is not there.
std::vector<long> LongsOf(Display* d, Window w, Atom property, Atom type) {
  std::vector<long> items;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      data && format == 32 && actual == type) {
    const long* values = reinterpret_cast<const long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

// The manager's check window when one of the freedesktop hints runs: named on the root and naming
// itself; 0 otherwise (none, a manager of the old hints alone, or one that went and left the note).
Window SupportingCheck(Display* d, Window root) {
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const std::vector<long> onRoot = LongsOf(d, root, check, XA_WINDOW);
  if (onRoot.size() != 1 || onRoot[0] == 0) return 0;
  const std::vector<long> onItself = LongsOf(d, Window(onRoot[0]), check, XA_WINDOW);
  return onItself.size() == 1 && onItself[0] == onRoot[0] ? Window(onRoot[0]) : 0;
}

bool ManagerRuns(Display* d, Window root) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, root, &a) && (a.all_event_masks & SubstructureRedirectMask) != 0;
}

constexpr long kCrossingMask = EnterWindowMask | LeaveWindowMask;

// Asks for what of the keyboard and the pointer W does not hold yet. The program's own windows get
// their presses and moves as ever; what goes elsewhere comes to W. No crossing is asked for: SDL would
// let go of both at the one the grab itself makes.
void Grab(Display* d, Window w, bool& keyboard, bool& pointer) {
  if (!keyboard)
    keyboard = XGrabKeyboard(d, w, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  if (!pointer)
    pointer = XGrabPointer(d, w, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
}

}  // namespace

void WatchWindowFrame(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return;
  FrameAtom.store(XInternAtom(info.info.x11.display, "_NET_FRAME_EXTENTS", False));
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

uint64_t X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  return GetInfo(window, info) ? static_cast<uint64_t>(info.info.x11.window) : 0;
}

void X11MakeUnowned(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return;
  Display* d = info.info.x11.display;
  const TErrorTrap trap(d);
  XInternAtom(d, "_MOTIF_WM_HINTS", False);
  Window owner = 0;
  if (XGetTransientForHint(d, info.info.x11.window, &owner) && owner == DefaultRootWindow(d))
    XDeleteProperty(d, info.info.x11.window, XA_WM_TRANSIENT_FOR);
}

uint64_t FrameNoteWindowOf(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return 0;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  // A manager that notes nothing frames a window by taking it into a window of its own.
  if (x.type == ReparentNotify) return static_cast<uint64_t>(x.xreparent.window);
  const Atom atom = FrameAtom.load();
  if (x.type != PropertyNotify || atom == 0 || x.xproperty.atom != atom) return 0;
  return static_cast<uint64_t>(x.xproperty.window);
}

uint64_t PressWindowOf(const SDL_Event& event, int* x, int* y) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return 0;
  const XEvent& e = event.syswm.msg->msg.x11.event;
  if (e.type != ButtonPress || e.xbutton.button < Button1 || e.xbutton.button > Button3) return 0;
  if (x) *x = e.xbutton.x;
  if (y) *y = e.xbutton.y;
  return static_cast<uint64_t>(e.xbutton.window);
}

uint64_t KeyWindowOf(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return 0;
  const XEvent& e = event.syswm.msg->msg.x11.event;
  if (e.type != KeyPress && e.type != KeyRelease) return 0;
  return static_cast<uint64_t>(e.xkey.window);
}

bool X11PlaceWord(const SDL_Event& event, SDL_Window* window, SDL_Rect& place, unsigned long since) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& e = event.syswm.msg->msg.x11.event;
  if (e.type != ConfigureNotify || !e.xconfigure.send_event || e.xany.serial < since) return false;
  SDL_SysWMinfo info;
  if (!GetInfo(window, info) || e.xconfigure.window != info.info.x11.window) return false;
  // A word sent by a client gives the place on the screen (the ICCCM), not in the frame, of the
  // window's outer corner: the client area lies inside the window's own border (bspwm gives its
  // windows one).
  const int border = e.xconfigure.border_width;
  place = SDL_Rect{e.xconfigure.x + border, e.xconfigure.y + border, e.xconfigure.width, e.xconfigure.height};
  return true;
}

unsigned long X11NextRequest(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return 0;
  return NextRequest(info.info.x11.display);
}

void X11Sync(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (GetInfo(window, info)) XSync(info.info.x11.display, False);
}

bool X11NotedFrame(SDL_Window* window, TWindowBorders& noted) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return false;
  Display* d = info.info.x11.display;
  const TErrorTrap trap(d);
  const std::vector<long> e =
      LongsOf(d, info.info.x11.window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL);
  if (e.size() != 4) return false;
  noted = TWindowBorders{int(e[2]), int(e[0]), int(e[3]), int(e[1])};
  return true;
}

bool X11MeasuredFrame(SDL_Window* window, TWindowBorders& measured) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return false;
  Display* d = info.info.x11.display;
  const Window client = info.info.x11.window;
  const TErrorTrap trap(d);
  measured = TWindowBorders{};
  // The top-level window that holds the client: its ancestor whose parent is the root.
  Window top = client;
  Window root = 0;
  for (;;) {
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, top, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  if (top == client) return true;
  XWindowAttributes c{}, t{};
  int cx = 0, cy = 0, tx = 0, ty = 0;
  Window child = 0;
  if (!XGetWindowAttributes(d, client, &c) || !XGetWindowAttributes(d, top, &t) ||
      !XTranslateCoordinates(d, client, root, 0, 0, &cx, &cy, &child) ||
      !XTranslateCoordinates(d, top, root, 0, 0, &tx, &ty, &child))
    return false;
  // Inside the frame window's own border: a manager puts that corner where a window asks to be.
  measured.Left = cx - tx;
  measured.Top = cy - ty;
  measured.Right = (tx + t.width) - (cx + c.width);
  measured.Bottom = (ty + t.height) - (cy + c.height);
  return true;
}

bool X11ClientRect(SDL_Window* window, SDL_Rect& rect) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return false;
  Display* d = info.info.x11.display;
  const TErrorTrap trap(d);
  XWindowAttributes a{};
  int x = 0, y = 0;
  Window child = 0;
  if (!XGetWindowAttributes(d, info.info.x11.window, &a) ||
      !XTranslateCoordinates(d, info.info.x11.window, DefaultRootWindow(d), 0, 0, &x, &y, &child))
    return false;
  rect = SDL_Rect{x, y, a.width, a.height};
  return true;
}

TX11Manager X11ManagerOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return xm_NotX11;
  Display* d = info.info.x11.display;
  const Window root = DefaultRootWindow(d);
  const TErrorTrap trap(d);
  if (!ManagerRuns(d, root)) return xm_None;
  if (!SupportingCheck(d, root)) return xm_Plain;
  const Atom fullScreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  for (const long a : LongsOf(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM))
    if (Atom(a) == fullScreen) return xm_FullScreen;
  return xm_Plain;
}

bool X11FullScreenState(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return false;
  Display* d = info.info.x11.display;
  const TErrorTrap trap(d);
  const Atom fullScreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  for (const long a : LongsOf(d, info.info.x11.window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM))
    if (Atom(a) == fullScreen) return true;
  return false;
}

TX11Maximized X11MaximizedState(SDL_Window* window) {
  TX11Maximized ways;
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return ways;
  Display* d = info.info.x11.display;
  const TErrorTrap trap(d);
  const Atom vert = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horz = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  for (const long a : LongsOf(d, info.info.x11.window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM)) {
    ways.Vert = ways.Vert || Atom(a) == vert;
    ways.Horz = ways.Horz || Atom(a) == horz;
  }
  return ways;
}

void X11AskMaximized(SDL_Window* window, TX11Maximized ways, bool on) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info) || !ways.Any()) return;
  Display* d = info.info.x11.display;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = info.info.x11.window;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
  e.xclient.data.l[1] = long(
      XInternAtom(d, ways.Vert ? "_NET_WM_STATE_MAXIMIZED_VERT" : "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  e.xclient.data.l[2] =
      ways.Vert && ways.Horz ? long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)) : 0;
  e.xclient.data.l[3] = 1;  // an application's request
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

namespace {

// Gives Window the type TypeName for the manager (_NET_WM_WINDOW_TYPE); override-redirect too with
// Unmanaged. False under another driver.
bool SetWindowType(SDL_Window* window, const char* typeName, bool unmanaged) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return false;
  Display* d = info.info.x11.display;
  const TErrorTrap trap(d);
  if (unmanaged) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(d, info.info.x11.window, CWOverrideRedirect, &a);
  }
  const Atom type = XInternAtom(d, typeName, False);
  XChangeProperty(d, info.info.x11.window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
  return true;
}

}  // namespace

bool X11MakePopUp(SDL_Window* window) {
  return SetWindowType(window, "_NET_WM_WINDOW_TYPE_POPUP_MENU", true);
}

bool X11MakeDialog(SDL_Window* window) {
  return SetWindowType(window, "_NET_WM_WINDOW_TYPE_DIALOG", false);
}

TInputHold InputHold;

int SDLCALL TInputHold::NoteLetGo(void* hold, SDL_Event* event) {
  auto* self = static_cast<TInputHold*>(hold);
  if (self->FWindowId.load() == 0) return 1;
  bool lost = false;
  if (event->type == SDL_WINDOWEVENT)
    lost = event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
           event->window.event == SDL_WINDOWEVENT_FOCUS_LOST;
  else if (event->type == SDL_MOUSEBUTTONUP)
    lost = true;
  else if (event->type == SDL_SYSWMEVENT && event->syswm.msg &&
           event->syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = event->syswm.msg->msg.x11.event;
    lost = (x.type == FocusIn || x.type == FocusOut) && x.xfocus.mode == NotifyUngrab;
  }
  if (lost) self->FMayBeLost.store(true);
  return 1;
}

bool TInputHold::Take(SDL_Window* window, const std::vector<SDL_Window*>& own) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return false;
  Display* d = info.info.x11.display;
  const Window w = info.info.x11.window;
  {
    const TErrorTrap trap(d);  // a window may go meanwhile
    for (SDL_Window* other : own) {
      SDL_SysWMinfo otherInfo;
      if (!GetInfo(other, otherInfo) || otherInfo.info.x11.display != d) continue;
      const Window o = otherInfo.info.x11.window;
      if (std::any_of(FHushed.begin(), FHushed.end(), [&](const THushed& h) { return h.Window == o; }))
        continue;
      XWindowAttributes a{};
      if (!XGetWindowAttributes(d, o, &a) || !(a.your_event_mask & kCrossingMask)) continue;
      FHushed.push_back(THushed{o, a.your_event_mask});
      XSelectInput(d, o, a.your_event_mask & ~kCrossingMask);
    }
  }
  // Another client may hold them for a moment (a manager running one of its key bindings): the grab
  // is tried again, a bounded time, as toolkits do.
  constexpr uint32_t kHoldTryMs = 2000;
  const uint32_t start = SDL_GetTicks();
  bool keyboard = false, pointer = false;
  for (;;) {
    Grab(d, w, keyboard, pointer);
    if ((keyboard && pointer) || SDL_GetTicks() - start >= kHoldTryMs) break;
    SDL_Delay(10);
  }
  if (!keyboard) {
    if (pointer) XUngrabPointer(d, CurrentTime);
    FWindowId.store(0);
    FMayBeLost.store(false);
    RestoreCrossings(window);
    XFlush(d);
    return false;
  }
  XFlush(d);
  // Once, however often SDL started over (it forgets its watches when it ends).
  SDL_DelEventWatch(&TInputHold::NoteLetGo, this);
  SDL_AddEventWatch(&TInputHold::NoteLetGo, this);
  FMayBeLost.store(!pointer);
  FWindowId.store(SDL_GetWindowID(window));
  return true;
}

void TInputHold::Release(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!HeldBy(window) || !GetInfo(window, info)) return;
  FWindowId.store(0);
  FMayBeLost.store(false);
  Display* d = info.info.x11.display;
  // SDL hears of crossings again before the grab ends, so that it knows which window the pointer is
  // over once it has.
  RestoreCrossings(window);
  XUngrabPointer(d, CurrentTime);
  XUngrabKeyboard(d, CurrentTime);
  XFlush(d);
}

bool TInputHold::HeldBy(SDL_Window* window) const {
  const uint32_t id = FWindowId.load();
  return window && id != 0 && SDL_GetWindowID(window) == id;
}

bool TInputHold::PointerAt(int& x, int& y) const {
  const uint32_t id = FWindowId.load();
  if (id == 0) return false;
  SDL_SysWMinfo info;
  if (!GetInfo(SDL_GetWindowFromID(id), info)) return false;
  Display* d = info.info.x11.display;
  Window root = 0, child = 0;
  int winX = 0, winY = 0;
  unsigned int buttons = 0;
  return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &winX, &winY, &buttons) == True;
}

void TInputHold::Keep() {
  const uint32_t id = FWindowId.load();
  if (id == 0 || !FMayBeLost.exchange(false)) return;
  SDL_Window* window = SDL_GetWindowFromID(id);
  SDL_SysWMinfo info;
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) || !GetInfo(window, info)) return;
  Display* d = info.info.x11.display;
  // Asked again of a server that still gives them to this window, the grabs change nothing.
  bool keyboard = false, pointer = false;
  Grab(d, info.info.x11.window, keyboard, pointer);
  XFlush(d);
  // Another client holds them for a moment: tried again after the next fetch.
  if (!keyboard || !pointer) FMayBeLost.store(true);
}

void TInputHold::RestoreCrossings(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (FHushed.empty() || !GetInfo(window, info)) return;
  Display* d = info.info.x11.display;
  const TErrorTrap trap(d);
  for (const THushed& h : FHushed) XSelectInput(d, Window(h.Window), h.Mask);
  FHushed.clear();
}

bool FetchEvent(SDL_Event* event, int timeoutMs) {
  const bool got = SDL_WaitEventTimeout(event, timeoutMs) == 1;
  InputHold.Keep();
  return got;
}

void FetchEvents() {
  SDL_PumpEvents();
  InputHold.Keep();
}

namespace {

// Every event of SDL's queue, taken out in its order. SDL keeps the window-system message of an event
// taken out of its queue only until events are next taken out: each is copied at once, into Messages.
std::vector<SDL_Event> TakeQueue(std::deque<SDL_SysWMmsg>& messages) {
  std::vector<SDL_Event> queued;
  // Other threads may queue meanwhile: taken out as well, a bounded number of times.
  for (int round = 0; round < 8; ++round) {
    const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (count <= 0) break;
    const size_t at = queued.size();
    queued.resize(at + size_t(count));
    const int taken = SDL_PeepEvents(&queued[at], count, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    queued.resize(at + size_t(std::max(taken, 0)));
    for (size_t i = at; i < queued.size(); ++i) {
      if (queued[i].type != SDL_SYSWMEVENT || !queued[i].syswm.msg) continue;
      messages.push_back(*queued[i].syswm.msg);
      queued[i].syswm.msg = &messages.back();
    }
  }
  return queued;
}

// Puts Events at the end of SDL's queue as they are: no filter or watch sees them again.
void AddToQueue(std::vector<SDL_Event>& events) {
  if (!events.empty()) SDL_PeepEvents(events.data(), int(events.size()), SDL_ADDEVENT, 0, 0);
}

}  // namespace

void PutEventsFirst(const std::vector<SDL_Event>& events) {
  if (events.empty()) return;
  std::deque<SDL_SysWMmsg> messages;
  std::vector<SDL_Event> queued = TakeQueue(messages);
  std::vector<SDL_Event> first = events;
  AddToQueue(first);
  AddToQueue(queued);
}

void X11HandKeysOver(SDL_Window* from, SDL_Window* to) {
  SDL_SysWMinfo fromInfo, toInfo;
  if (!GetInfo(from, fromInfo) || !GetInfo(to, toInfo)) return;
  // Everything the server sent so far comes into SDL's queue while SDL still has From: it drops a key
  // of a window it no longer has, and the pop-up's window goes soon after it is hidden.
  XSync(fromInfo.info.x11.display, False);
  FetchEvents();
  std::deque<SDL_SysWMmsg> messages;
  std::vector<SDL_Event> queued = TakeQueue(messages);
  for (SDL_Event& e : queued) {
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) continue;
    XEvent& x = e.syswm.msg->msg.x11.event;
    if ((x.type == KeyPress || x.type == KeyRelease) && x.xkey.window == fromInfo.info.x11.window)
      x.xkey.window = toInfo.info.x11.window;
  }
  AddToQueue(queued);
}

bool X11SetMinimumSize(SDL_Window* window, int width, int height) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return false;
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE)) return true;
  Display* d = info.info.x11.display;
  const TErrorTrap trap(d);
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return true;
  long supplied = 0;
  XGetWMNormalHints(d, info.info.x11.window, hints, &supplied);
  hints->min_width = width;
  hints->min_height = height;
  hints->flags |= PMinSize;
  XSetWMNormalHints(d, info.info.x11.window, hints);
  XFree(hints);
  XFlush(d);
  return true;
}

bool X11HasKeyboard(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(info.info.x11.display, &focus, &revert);
  return focus == info.info.x11.window;
}

bool X11KeyboardUnclaimed(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!GetInfo(window, info)) return false;
  Display* d = info.info.x11.display;
  const TErrorTrap trap(d);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == info.info.x11.window) return false;
  if (focus == None || focus == PointerRoot) return true;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, focus, &a) || a.map_state != IsViewable) return true;
  return !ManagerRuns(d, DefaultRootWindow(d));
}

}  // namespace orv
