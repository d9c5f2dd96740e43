#pragma once
// A window manager of the test's own for an X display of the test's: it frames every window it is
// asked to map, and notes the frame (the window's _NET_FRAME_EXTENTS) when the test says so: before
// it maps the window, later, more than once, or never. A new frame goes round the client area where
// it is, or fits into the window's bounds (the client area gets what the frame leaves), as a manager
// may do. It runs on a thread of its own with a connection of its own; every wait for it is bounded.
// It may say it makes windows full screen, and then never does, as a manager may refuse. A window may
// go while the manager works on it: the test keeps an X error handler that answers errors instead of
// ending the program (Xlib's own). It may tile instead, as sway's manager of XWayland's windows does:
// every window gets one place and size of the manager's at its map and keeps them, and a request for
// another is left without any answer, against the ICCCM.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

namespace orv::test {

class TStandInManager {
 public:
  // The frame's widths on each side.
  struct TFrame {
    long Left = 0, Right = 0, Top = 0, Bottom = 0;
  };
  enum TFit {
    fit_AroundClient,  // the client area keeps its size and place; the frame goes round it
    fit_IntoBounds,    // the frame takes the window's bounds as they are; the client area gets the rest
  };

  TStandInManager() = default;
  TStandInManager(const TStandInManager&) = delete;
  TStandInManager& operator=(const TStandInManager&) = delete;
  ~TStandInManager() { Stop(); }

  // Takes the screen of Display; AtMap is the frame noted before a window is mapped (none: the window
  // is mapped in a frame without edges and without a note). With ClaimsFullScreen it says it makes
  // windows full screen, and never does. False when the display did not open or another manager has
  // the screen.
  bool Start(const std::string& display, std::optional<TFrame> atMap, bool claimsFullScreen = false) {
    FDisplay = XOpenDisplay(display.c_str());
    if (!FDisplay || pipe(FWake) != 0) return false;
    FAtMap = atMap;
    FClaimsFullScreen = claimsFullScreen;
    FRoot = DefaultRootWindow(FDisplay);
    FExtents = XInternAtom(FDisplay, "_NET_FRAME_EXTENTS", False);
    // Only one client may redirect the root's structure: another manager makes the request fail.
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
      Refused() = true;
      return 0;
    });
    Refused() = false;
    XSelectInput(FDisplay, FRoot, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(FDisplay, False);
    const bool refused = Refused();
    XSetErrorHandler(previous);
    if (refused) return false;
    AnnounceSelf();
    XSync(FDisplay, False);
    FThread = std::thread([this] { Run(); });
    return true;
  }

  // A client area on the screen.
  struct TTile {
    int X = 0, Y = 0, W = 0, H = 0;
  };
  // Tiles from now on: every window it maps gets the client area Tile and keeps it; requests for
  // another place or size go unanswered. Called before the window is mapped.
  void TileSilently(const TTile& tile) {
    std::lock_guard<std::mutex> lock(FMutex);
    FTile = tile;
  }

  // Frames every managed window anew with Frame, fitted as Fit says, and notes it; true once the
  // server has it all.
  bool Reframe(TFrame frame, TFit fit, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(FMutex);
    FRequest = TRequest{frame, fit};
    const uint64_t done = FDone + 1;
    if (write(FWake[1], "r", 1) != 1) return false;
    return FCond.wait_for(lock, limit, [&] { return FDone >= done; });
  }

  // How many requests for a place or a size of a window it frames it had.
  int Requests() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRequests;
  }

  // How many windows it frames.
  size_t Managed() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FClients.size();
  }

 private:
  struct TRequest {
    TFrame Frame;
    TFit Fit;
  };
  struct TClient {
    Window Frame = 0;
    TFrame Edges;
  };

  static bool& Refused() {
    static bool refused = false;
    return refused;
  }

  void Stop() {
    if (FThread.joinable()) {
      if (write(FWake[1], "q", 1) == 1) FThread.join();
    }
    if (FDisplay) XCloseDisplay(FDisplay);
    FDisplay = nullptr;
    for (int& fd : FWake) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }

  // The supporting-manager check window and the root's list of what is supported, which programs
  // read to learn that a manager runs.
  void AnnounceSelf() {
    const Window check = XCreateSimpleWindow(FDisplay, FRoot, -10, -10, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(FDisplay, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(FDisplay, check, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const std::string name = "stand-in";
    XChangeProperty(FDisplay, check, XInternAtom(FDisplay, "_NET_WM_NAME", False),
                    XInternAtom(FDisplay, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.data()), int(name.size()));
    const Atom supported[] = {supporting, FExtents, XInternAtom(FDisplay, "_NET_WM_STATE", False),
                              XInternAtom(FDisplay, "_NET_WM_STATE_FULLSCREEN", False)};
    XChangeProperty(FDisplay, FRoot, XInternAtom(FDisplay, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(supported),
                    FClaimsFullScreen ? 4 : 2);
    XChangeProperty(FDisplay, FRoot, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  }

  void Run() {
    for (;;) {
      while (XPending(FDisplay)) {
        XEvent e;
        XNextEvent(FDisplay, &e);
        Handle(e);
      }
      XFlush(FDisplay);
      pollfd p[2] = {{ConnectionNumber(FDisplay), POLLIN, 0}, {FWake[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0) continue;
      if (p[1].revents & POLLIN) {
        char c = 0;
        if (read(FWake[0], &c, 1) != 1 || c == 'q') return;
        std::optional<TRequest> request;
        {
          std::lock_guard<std::mutex> lock(FMutex);
          request.swap(FRequest);
        }
        if (request) {
          for (auto& [client, state] : FClients) Frame(client, state, request->Frame, request->Fit);
          XSync(FDisplay, False);
          std::lock_guard<std::mutex> lock(FMutex);
          ++FDone;
          FCond.notify_all();
        }
      }
    }
  }

  // Where the client area is on the screen.
  void ClientRect(Window client, int& x, int& y, int& w, int& h) {
    XWindowAttributes a{};
    XGetWindowAttributes(FDisplay, client, &a);
    Window child = 0;
    XTranslateCoordinates(FDisplay, client, FRoot, 0, 0, &x, &y, &child);
    w = a.width;
    h = a.height;
  }

  // The ICCCM's word to a framed client of where it is on the screen.
  void TellPlace(Window client) {
    int x = 0, y = 0, w = 0, h = 0;
    ClientRect(client, x, y, w, h);
    XEvent n{};
    n.xconfigure.type = ConfigureNotify;
    n.xconfigure.display = FDisplay;
    n.xconfigure.event = client;
    n.xconfigure.window = client;
    n.xconfigure.x = x;
    n.xconfigure.y = y;
    n.xconfigure.width = w;
    n.xconfigure.height = h;
    XSendEvent(FDisplay, client, False, StructureNotifyMask, &n);
  }

  void Note(Window client, const TFrame& f) {
    const long extents[4] = {f.Left, f.Right, f.Top, f.Bottom};
    XChangeProperty(FDisplay, client, FExtents, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
  }

  // Puts the client into a frame of the given edges, then notes the frame: a manager notes the frame
  // it has put up.
  void Frame(Window client, TClient& state, const TFrame& f, TFit fit) {
    int x = 0, y = 0, w = 0, h = 0;
    ClientRect(client, x, y, w, h);
    if (fit == fit_IntoBounds) {
      // The bounds the window had: its client area and the old frame's edges.
      x -= int(state.Edges.Left);
      y -= int(state.Edges.Top);
      w += int(state.Edges.Left + state.Edges.Right - f.Left - f.Right);
      h += int(state.Edges.Top + state.Edges.Bottom - f.Top - f.Bottom);
      XMoveResizeWindow(FDisplay, state.Frame, x, y, unsigned(w + f.Left + f.Right),
                        unsigned(h + f.Top + f.Bottom));
    } else {
      XMoveResizeWindow(FDisplay, state.Frame, int(x - f.Left), int(y - f.Top),
                        unsigned(w + f.Left + f.Right), unsigned(h + f.Top + f.Bottom));
    }
    XMoveResizeWindow(FDisplay, client, int(f.Left), int(f.Top), unsigned(std::max(w, 1)),
                      unsigned(std::max(h, 1)));
    state.Edges = f;
    Note(client, f);
    TellPlace(client);
  }

  void Handle(XEvent& e) {
    switch (e.type) {
      case MapRequest:
        Manage(e.xmaprequest.window);
        return;
      case ConfigureRequest: {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        auto it = FClients.find(r.window);
        if (it == FClients.end()) {
          XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
          XConfigureWindow(FDisplay, r.window, unsigned(r.value_mask), &c);
          return;
        }
        {
          std::lock_guard<std::mutex> lock(FMutex);
          ++FRequests;
        }
        // A tiling manager keeps its tile and says nothing.
        if (Tile()) return;
        // A framed client asks for its client area; the place it asks for is the frame's (the
        // north-west gravity of the ICCCM).
        const TFrame& f = it->second.Edges;
        XWindowAttributes fa{};
        XGetWindowAttributes(FDisplay, it->second.Frame, &fa);
        int x = fa.x, y = fa.y, w = fa.width - int(f.Left + f.Right), h = fa.height - int(f.Top + f.Bottom);
        if (r.value_mask & CWX) x = r.x;
        if (r.value_mask & CWY) y = r.y;
        if (r.value_mask & CWWidth) w = r.width;
        if (r.value_mask & CWHeight) h = r.height;
        XMoveResizeWindow(FDisplay, it->second.Frame, x, y, unsigned(w + f.Left + f.Right),
                          unsigned(h + f.Top + f.Bottom));
        XMoveResizeWindow(FDisplay, r.window, int(f.Left), int(f.Top), unsigned(w), unsigned(h));
        TellPlace(r.window);
        return;
      }
      case UnmapNotify: {
        auto it = FClients.find(e.xunmap.window);
        if (it != FClients.end() && e.xunmap.event == it->second.Frame)
          XUnmapWindow(FDisplay, it->second.Frame);
        return;
      }
      case DestroyNotify: {
        auto it = FClients.find(e.xdestroywindow.window);
        if (it == FClients.end()) return;
        XDestroyWindow(FDisplay, it->second.Frame);
        std::lock_guard<std::mutex> lock(FMutex);
        FClients.erase(it);
        return;
      }
      default:
        return;
    }
  }

  void Manage(Window client) {
    auto it = FClients.find(client);
    if (it != FClients.end()) {
      XMapWindow(FDisplay, client);
      XMapWindow(FDisplay, it->second.Frame);
      return;
    }
    int x = 0, y = 0, w = 0, h = 0;
    ClientRect(client, x, y, w, h);
    TClient state;
    state.Frame = XCreateSimpleWindow(FDisplay, FRoot, x, y, unsigned(w), unsigned(h), 0, 0, 0x808080);
    XSelectInput(FDisplay, state.Frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XAddToSaveSet(FDisplay, client);
    XReparentWindow(FDisplay, client, state.Frame, 0, 0);
    {
      std::lock_guard<std::mutex> lock(FMutex);
      it = FClients.emplace(client, state).first;
    }
    if (FAtMap) Frame(client, it->second, *FAtMap, fit_AroundClient);
    const std::optional<TTile> tile = Tile();
    if (tile) {
      // The tile's place and size, which the server alone tells the client.
      const TFrame& f = it->second.Edges;
      XMoveResizeWindow(FDisplay, it->second.Frame, int(tile->X - f.Left), int(tile->Y - f.Top),
                        unsigned(tile->W + f.Left + f.Right), unsigned(tile->H + f.Top + f.Bottom));
      XMoveResizeWindow(FDisplay, client, int(f.Left), int(f.Top), unsigned(tile->W), unsigned(tile->H));
    }
    XMapWindow(FDisplay, client);
    XMapWindow(FDisplay, it->second.Frame);
    XSetInputFocus(FDisplay, client, RevertToPointerRoot, CurrentTime);
    if (!tile) TellPlace(client);
  }

  std::optional<TTile> Tile() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FTile;
  }

  Display* FDisplay = nullptr;
  Window FRoot = 0;
  Atom FExtents = 0;
  std::optional<TFrame> FAtMap;
  bool FClaimsFullScreen = false;
  int FWake[2] = {-1, -1};
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FCond;
  std::optional<TRequest> FRequest;    // under FMutex
  std::optional<TTile> FTile;          // under FMutex
  uint64_t FDone = 0;                  // under FMutex
  int FRequests = 0;                   // under FMutex
  std::map<Window, TClient> FClients;  // written on the manager's thread, under FMutex
};

}  // namespace orv::test
