#pragma once
// An X server of a test's own for the tests about programs on a desktop: the server (Xvfb) with the
// window manager a case asks for, the top-level windows as the server lists them, pixels read back
// from the screen, keys pressed with xdotool, and every core kept busy for the checks that must hold on
// a loaded machine. Every wait is bounded: it answers false at its limit instead of hanging.
//
// A fixture derives from TOnOwnX<> (or TOnOwnX<testing::TestWithParam<P>>) and finds the server in
// its member X; a test that needs several servers at once holds a TOwnX for each.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/types.h>

// Xlib's macros (Bool, None, Status) clash with GoogleTest's names: after it.
#include <X11/Xlib.h>

#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"

namespace orv::test {

// Waits until Fd is readable, at most Limit; false at the limit. A limit of 0 asks whether it is
// readable now.
bool WaitReadable(int fd, std::chrono::milliseconds limit);

// Polls Done every 20 ms, at most Limit; whether it came true.
bool Await(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Runs a program (its full path, then its arguments; no shell) with only DISPLAY set, and waits for
// its end: its exit status, -1 when it did not start, did not exit normally or did not end within
// Limit (it is killed then).
int RunOnDisplay(const std::vector<std::string>& args, const std::string& display,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));

// Every core busy while it lives, so that the window manager, the X server and the program take turns
// with other work, as on a machine that does more than show a slide show. Tests run in parallel share
// one load: only the holder of a lock file common to every test program spins, the others look for the
// lock every few milliseconds and take the load over when its holder ends. Every core is busy while
// any such test runs, and never several times over, which would starve the programs under test far
// beyond what a busy machine does to them.
class TBusyCores {
 public:
  TBusyCores();
  ~TBusyCores();
  TBusyCores(const TBusyCores&) = delete;
  TBusyCores& operator=(const TBusyCores&) = delete;

 private:
  std::atomic<bool> FStop{false};
  std::atomic<bool> FLoading{false};
  std::atomic<uint64_t> FSink{0};
  int FLockFd = -1;
  std::vector<std::thread> FThreads;
};

// The top-level windows of an X display, watched through the structure events of its root.
class TXWindows {
 public:
  explicit TXWindows(const std::string& display);
  ~TXWindows();
  TXWindows(const TXWindows&) = delete;
  TXWindows& operator=(const TXWindows&) = delete;
  bool Opened() const;

  // A viewable top-level window whose name is Name; 0 when there is none.
  Window Find(const std::string& name);

  // The top-level windows, mapped or not, whose class hint names ResName (a program's windows).
  std::vector<Window> OfClass(const std::string& resName);
  bool Viewable(Window window);
  // Whether Window was mapped since this watch began: the server reported every map, however short
  // the window stayed up.
  bool WasMapped(Window window);
  // How many windows that the manager leaves to their program (override-redirect: menus, pop-ups) were
  // mapped since this watch began, however short each stayed up.
  int PopUpsMapped();

  // Waits until such a window is up, at most Limit; 0 at the limit.
  Window WaitFor(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits until no such window is up, at most Limit; false at the limit.
  bool WaitGone(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  // Calls Visit for the root's children until Visit answers true.
  template <class F>
  void ForTopLevel(F visit) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!FDisplay || !XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &root, &parent, &children, &count))
      return;
    for (unsigned int i = 0; i < count; ++i)
      if (visit(children[i])) break;
    if (children) XFree(children);
  }

  template <class F>
  bool Wait(F done, std::chrono::milliseconds limit) {
    if (!FDisplay) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      while (XPending(FDisplay)) {
        XEvent event;
        XNextEvent(FDisplay, &event);
        if (event.type == MapNotify) {
          FMapped.push_back(event.xmap.window);
          if (event.xmap.override_redirect) ++FPopUpsMapped;
        }
      }
      if (done()) return true;
      if (XQLength(FDisplay) > 0) continue;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return done();
      // A window's name may change after it was mapped, which the root hears nothing of: the wait
      // looks again at least five times a second.
      WaitReadable(ConnectionNumber(FDisplay), std::min(left, std::chrono::milliseconds(200)));
    }
  }

  Display* FDisplay;
  std::vector<Window> FMapped;  // every top-level window mapped since the watch began
  int FPopUpsMapped = 0;        // of them, the override-redirect ones
};

// One X server of a test's own, with a connection to it, its window list and, when asked, a window
// manager on it; everything goes with the object.
class TOwnX {
 public:
  enum TStart { xs_Started, xs_Missing, xs_Failed };

  TOwnX() = default;
  TOwnX(const TOwnX&) = delete;
  TOwnX& operator=(const TOwnX&) = delete;
  ~TOwnX();

  // Starts Xvfb with Screen ("1024x768x24"); with NeedXdotool xdotool must be there too. xs_Missing
  // (skip the test) or xs_Failed, with the reason in Why, when it cannot be done.
  TStart Start(const std::string& screen, bool needXdotool, std::string& why);

  // Connects to a display that runs already (a compositor's XWayland) instead of starting one, as
  // Start does otherwise: xs_Missing when xdotool is asked for and missing, xs_Failed when the display
  // does not take the connections.
  TStart Attach(const std::string& display, bool needXdotool, std::string& why);

  // The display's name (":7").
  const std::string& Name() const;

  // The environment a program on this server is started with: the display and SDL's x11 driver, and
  // silent sound unless Extra names a driver; Extra comes last.
  std::vector<std::string> Env(std::vector<std::string> extra = {}) const;

  // Starts a window manager (its name on PATH and its arguments) and waits until it took the screen:
  // a client redirects the root's structure, and the root has the property ReadyAtom when one is
  // named (a manager of the freedesktop hints names itself in "_NET_SUPPORTING_WM_CHECK" once it is
  // ready). Env ("NAME=value") is added to the manager's environment, each entry in place of this
  // process's variable of that name. False with the reason in Why when it is not installed, did not
  // start, ended at once or did not take the screen within 30 s.
  bool StartManager(const std::string& name, const std::vector<std::string>& args, std::string& why,
                    const char* readyAtom = nullptr, const std::vector<std::string>& extraEnv = {});

  // Starts one of the window managers of the desktops the program runs on, by its program's name, as
  // such a desktop starts it: openbox without a session manager, IceWM alone (its session program
  // starts others as well), fluxbox, IceWM, fvwm, pekwm, bspwm and mutter (on X11, compositing) with
  // a home folder of their own in Home, where they keep their settings, i3 with the settings file
  // below. "none" starts nothing. Its reason in Why and false when it cannot be done.
  bool StartNamedManager(const std::string& name, const std::string& home, std::string& why);

  void StopManager();

  // The first window value of a property; 0 without one.
  Window WindowProperty(Window w, Atom property);

  // A viewable window anywhere in the tree (a managed window sits in its manager's frame) that Match
  // accepts; 0 when there is none.
  Window FindInTree(const std::function<bool(Window)>& match);
  // Such a window named Name.
  Window FindNamed(const std::string& name);
  // A window's name (WM_NAME); nothing when it has none.
  std::optional<std::string> NameOf(Window w);
  // The process a window says it belongs to (_NET_WM_PID); -1 when it says nothing.
  long PidOf(Window w);

  // A window's type for the manager (the first atom of _NET_WM_WINDOW_TYPE): its name, "none" without
  // one.
  std::string WindowType(Window w);
  // The window W belongs to for the manager (WM_TRANSIENT_FOR); 0 for none.
  Window TransientFor(Window w);
  // Whether the manager leaves W to its program (override-redirect).
  bool OverrideRedirect(Window w);
  // Whether another client holds the keyboard (the pointer): the server refuses the test's own grab,
  // which is let go at once when it is granted.
  bool KeyboardHeld();
  bool PointerHeld();

  // Where a window's client area is on the screen.
  struct TArea {
    int X = 0, Y = 0, W = 0, H = 0;
    bool operator==(const TArea&) const = default;
    bool Contains(int x, int y) const;
  };
  // The area of Window; all 0 when it is gone.
  TArea ClientArea(Window w);
  // The part of the screen the desktop leaves to windows (_NET_WORKAREA of the first desktop), the
  // whole screen when no manager says.
  TArea WorkArea();

  // The screen's colour (0xRRGGBB) at a point of the root; 0xFFFFFFFF when it cannot be read. Read
  // from the root, or through PixelSource where one is set (a compositor that shows the screen).
  unsigned long ScreenPixel(int x, int y);
  // The colour an X window shows at a point of the root: the top-most viewable window there, read
  // from the window itself. A rootless XWayland keeps no picture of its root: there the windows hold
  // what the compositor shows of them.
  unsigned long StackedWindowPixel(int x, int y);
  std::function<unsigned long(int, int)> PixelSource;
  // What the screen shows at a point of a window's client area (what covers the window included);
  // 0xFFFFFFFF when the window is gone.
  unsigned long WindowPixel(Window w, int x, int y);
  // The same at the middle of the window's client area.
  unsigned long MiddlePixel(Window w);

  // The window that has the keyboard: None (0), PointerRoot (1) or a window.
  Window KeyboardFocus();
  // Presses Keys ("Escape", "alt+Return"...) as a user does: they go to the window that has the
  // keyboard, whichever that is.
  int Press(const std::vector<std::string>& keys);

  // xdotool with Args on this server: its exit status, -1 when it did not end within 30 s.
  int Tool(const std::vector<std::string>& args);
  // Focuses Window and presses Keys ("Return", "alt+Return"...) in it.
  int Keys(Window window, const std::vector<std::string>& keys);

  TVirtualX Xvfb;
  Display* Server = nullptr;
  std::unique_ptr<TXWindows> Windows;
  std::string Xdotool;
  pid_t Manager = -1;

 private:
  Window FindBelow(Window w, const std::function<bool(Window)>& match);
};

// A fixture with an X server of its own in X, started before each test; the test is skipped when Xvfb
// (or xdotool, when asked for) is not installed. A fixture with a SetUp of its own calls this one first
// and returns when it skipped or failed.
template <class TBase = ::testing::Test>
class TOnOwnX : public TBase {
 protected:
  explicit TOnOwnX(std::string screen = "1024x768x24", bool needXdotool = true)
      : FScreen(std::move(screen)), FNeedXdotool(needXdotool) {}
  void SetUp() override {
    std::string why;
    const TOwnX::TStart started = X.Start(FScreen, FNeedXdotool, why);
    if (started == TOwnX::xs_Missing) GTEST_SKIP() << why;
    ASSERT_EQ(started, TOwnX::xs_Started) << why;
  }
  bool Ready() const { return !this->IsSkipped() && !this->HasFatalFailure(); }

  TTempDir Dir;
  TOwnX X;

 private:
  std::string FScreen;
  bool FNeedXdotool;
};

}  // namespace orv::test
