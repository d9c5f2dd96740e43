// The show's window under the window managers of the desktops the program runs on (openbox, fluxbox,
// IceWM, twm, i3, fvwm, pekwm, bspwm, mutter on X11, and sway's for XWayland) and without one, each on
// an X server of the test's own (Xvfb, or the XWayland of a headless sway; SDL's x11 driver), with
// every core kept busy: one table of cases over the managers, each case run in one start of the
// program per show (a framed and a borderless one), in repeated starts. The show's window names no
// owner (a tiling manager floats a window that does, as a dialog). Where the window lands and how
// large its client area is, the slide scaled into whatever size the manager gave it (a tiling manager
// gives its own), full screen and back with Alt+Enter (also after the user sized or moved the window,
// from a maximized window and where the manager refuses full screen), the Menu key's menu over the
// window wherever the window is, a pop-up that holds the keyboard and the pointer while it is up, the
// About box a dialog of the show's window, and the keyboard still the show's after the menu (Escape
// ends the show, with the pointer resting where the menu came up) and after a click into the window.
// fvwm's settings bind the Menu key to a menu of fvwm's own: there the program's menu cannot be had,
// and its cases are left out. Then what a desktop gets wrong: a manager that notes its frame late,
// twice or never, one that says it makes windows full screen and does not, one that tiles and answers
// no request, a screen smaller than the show, and keys pressed while the menu comes up; and thirty
// Menu and Escape pairs typed fast under twm. Keys are pressed as a user presses them: they go to
// whichever window has the keyboard. Geometry, window properties, grabs and pixels are read back from
// the server. Last, a Wayland session without X, on SDL's Wayland driver.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/qxViewerUtils.h"
#include "player/tests/OwnCompositor.h"
#include "player/tests/PlayerProcess.h"
#include "player/tests/StandInManager.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

// After every other header: Xlib's names are macros.
#include <X11/Xutil.h>

namespace orv {
namespace {

using namespace std::chrono_literals;
using TArea = test::TOwnX::TArea;

constexpr int kScreenW = 1600;
constexpr int kScreenH = 900;
// Starts of the program for each show under each manager.
constexpr int kStarts = 2;

const char* const kCaption = "desktop";

// A repeating show of a red and a blue slide (2 s each), windowed at 960 x 540, framed or not.
std::string Show(bool framed) {
  return std::string("[Main]\nminorversion=34\nopt_repeat=repeat\nopt_scr_caption=") + kCaption +
         "\nopt_scr_full=0\nopt_scr_width=960\nopt_scr_height=540\nopt_withoutborder=" +
         (framed ? "0" : "1") +
         "\n[Times]\nopt_slidescount=2\nopt_synchpos1=2000\nopt_synchpos2=4000\n"
         "[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nend\n"
         "[Slide2]\nbstyle=1\nbcolor=16711680\nobject Container:Root\nend\n";
}

std::string Text(const TArea& r) {
  return "(" + std::to_string(r.X) + ", " + std::to_string(r.Y) + ") " + std::to_string(r.W) + " x " +
         std::to_string(r.H);
}

// Where the 16:9 slide lies in an area it is scaled into: as large as the area lets it, centred.
TArea Picture(const TArea& a) {
  const int w = std::min(a.W, a.H * 16 / 9), h = w * 9 / 16;
  return TArea{a.X + (a.W - w) / 2, a.Y + (a.H - h) / 2, w, h};
}

// The colour (0xRRGGBB) of the screen at a point, as one desktop or another reads it back.
using TPixelAt = std::function<unsigned long(int, int)>;

// Whether the show's slide (red or blue) is on the screen at every point.
bool SlideAt(const TPixelAt& pixel, const std::vector<std::pair<int, int>>& points) {
  return std::all_of(points.begin(), points.end(), [&](const std::pair<int, int>& at) {
    const unsigned long p = pixel(at.first, at.second);
    return p == 0xFF0000 || p == 0x0000FF;
  });
}

// Whether the slide is at the corners and the middle of R, inside the edges by 2 pixels.
bool SlideIn(const TPixelAt& pixel, const TArea& r) {
  return r.W > 4 && r.H > 4 &&
         SlideAt(pixel, {{r.X + 2, r.Y + 2},
                         {r.X + r.W - 3, r.Y + 2},
                         {r.X + 2, r.Y + r.H - 3},
                         {r.X + r.W - 3, r.Y + r.H - 3},
                         {r.X + r.W / 2, r.Y + r.H / 2}});
}

// Whether the slide is scaled into R as far as its aspect lets it, with black on either side.
bool LetterBoxed(const TPixelAt& pixel, const TArea& r) {
  const TArea p = Picture(r);
  if (!SlideIn(pixel, p)) return false;
  std::vector<std::pair<int, int>> beside;
  if (p.X - r.X >= 4) beside = {{r.X + 1, r.Y + r.H / 2}, {r.X + r.W - 2, r.Y + r.H / 2}};
  if (p.Y - r.Y >= 4) beside = {{r.X + r.W / 2, r.Y + 1}, {r.X + r.W / 2, r.Y + r.H - 2}};
  return std::all_of(beside.begin(), beside.end(),
                     [&](const std::pair<int, int>& at) { return pixel(at.first, at.second) == 0; });
}

// What a manager of the table does with the show's window, as far as the cases go.
struct TManagerWays {
  bool Tiles = false;          // sizes and places windows by a rule of its own (i3, bspwm): its size stands
  bool Maximizes = false;      // maximizes a window asked to through _NET_WM_STATE
  bool HandsKeyboard = false;  // gives windows the keyboard on a click and keeps account of it
  bool TakesMenuKey = false;   // its settings bind the Menu key to a menu of its own (fvwm's)
  bool MovesOnRequest = true;  // moves a window where a client asks (sway's leaves it where it put it)
};

TManagerWays WaysOf(const std::string& name) {
  TManagerWays ways;
  ways.Tiles = name == "i3" || name == "bspwm" || name == "sway_xwayland";
  // fvwm maximizes a window too, but does not say so in the window's state. pekwm takes every request
  // for the maximized state as a change of it: a request to keep a maximized window maximized (SDL
  // sends one as the window leaves full screen) takes the maximized size for the one to give back.
  ways.Maximizes = name == "openbox" || name == "fluxbox" || name == "icewm" || name == "mutter";
  ways.HandsKeyboard = name != "twm" && name != "none";
  ways.TakesMenuKey = name == "fvwm";
  ways.MovesOnRequest = name != "sway_xwayland";
  return ways;
}

// One desktop of the test's own: its server, its manager (or a stand-in of the test's), the program
// on it, and what the server tells of the program's windows.
class TDesktop {
 public:
  TDesktop(const test::TTempDir& dir, std::string name) : FDir(dir), FName(std::move(name)) {}
  ~TDesktop() {
    Player.reset();
    StandIn.reset();
  }

  // Starts the server; xs_Missing with the reason when it cannot be had here.
  test::TOwnX::TStart Start(int width, int height, std::string& why) {
    FScreenW = width;
    FScreenH = height;
    return X.Start(std::to_string(width) + "x" + std::to_string(height) + "x24", true, why);
  }
  // Starts a compositor with XWayland instead, the server its XWayland. A rootless XWayland keeps no
  // picture of its root: the screen is read from the windows, whose pictures are what XWayland hands
  // the compositor to show (sway's output read through grim showed the same, at a hundred times the
  // cost of a look).
  test::TOwnX::TStart StartCompositor(test::TOwnCompositor::TKind kind, int width, int height,
                                      std::string& why) {
    FScreenW = width;
    FScreenH = height;
    Compositor = std::make_unique<test::TOwnCompositor>();
    const test::TOwnX::TStart started = Compositor->Start(kind, true, width, height, why);
    if (started != test::TOwnX::xs_Started) return started;
    const test::TOwnX::TStart attached = X.Attach(Compositor->XDisplay, true, why);
    X.PixelSource = [this](int x, int y) { return X.StackedWindowPixel(x, y); };
    return attached;
  }

  bool StartPlayer(bool framed) {
    const std::string path = FDir.File(FName + "-show" + std::to_string(++FRuns) + ".orvandel");
    test::WriteFileBytes(path, test::BuildPackedShow({test::TPackItem{"Project.zyl", Show(framed)}}, {}));
    Player = std::make_unique<test::TPlayerProcess>(FDir, FName + "-player" + std::to_string(FRuns));
    return Player->Start({path}, X.Env({"ORV_DIALOG_PROGRAM=/bin/false"}));
  }
  std::string Output() const { return Player ? Player->Out() + Player->Err() : std::string(); }

  Window WaitWindow() {
    Window w = 0;
    test::Await([&] { return (w = X.FindNamed(kCaption)) != 0; }, 60s);
    return w;
  }
  // Waits until the client area of W is what Want accepts; what it was at the end.
  TArea AwaitArea(Window w, const std::function<bool(const TArea&)>& want,
                  std::chrono::milliseconds limit = 30s) {
    TArea r;
    test::Await([&] { return want(r = X.ClientArea(w)); }, limit);
    return r;
  }
  // Whether the show's slide (red or blue) is on the screen at every point.
  bool SlideShownAt(const std::vector<std::pair<int, int>>& points) { return SlideAt(Pixel(), points); }
  // Whether the slide is at the corners and the middle of R, inside the edges by 2 pixels.
  bool SlideOver(const TArea& r) { return SlideIn(Pixel(), r); }
  // Whether the slide is scaled into R as far as its aspect lets it, with black on either side.
  bool LetterBoxedIn(const TArea& r) { return LetterBoxed(Pixel(), r); }
  TPixelAt Pixel() {
    return [this](int x, int y) { return X.ScreenPixel(x, y); };
  }
  // Waits until the slide is over R.
  bool AwaitSlideOver(const TArea& r) {
    return test::Await([&] { return SlideOver(r); }, 30s);
  }
  // Waits until the client area of W is what Want accepts, has the slide scaled into it and stays
  // where it is while the server is asked ten times over (a manager may frame and move a window after
  // it took its size); the area at the end.
  TArea AwaitSettledSlide(Window w, const std::function<bool(const TArea&)>& want) {
    TArea r;
    TArea last;
    int same = 0;
    test::Await(
        [&] {
          r = X.ClientArea(w);
          same = r == last ? same + 1 : 0;
          last = r;
          return same >= 10 && want(r) && SlideOver(Picture(r));
        },
        60s);
    return r;
  }
  int ScreenW() const { return FScreenW; }
  int ScreenH() const { return FScreenH; }
  bool Covers(const TArea& r) const {
    return r.X <= 0 && r.Y <= 0 && r.X + r.W >= FScreenW && r.Y + r.H >= FScreenH;
  }
  bool OnScreen(const TArea& r) const {
    return r.W > 0 && r.X >= 0 && r.Y >= 0 && r.X + r.W <= FScreenW && r.Y + r.H <= FScreenH;
  }

  // Puts the pointer into W, near its top-left corner (the menu comes up at its middle): twm gives the
  // keyboard to the window under the pointer, and nobody has it while the pointer is elsewhere.
  void PointInto(Window w) {
    const TArea r = X.ClientArea(w);
    X.Tool({"mousemove", std::to_string(r.X + 10), std::to_string(r.Y + 10)});
  }

  // Puts the pointer where the menu comes up, at the middle of W, and leaves it resting there.
  void PointAtMiddle(Window w) {
    const TArea r = X.ClientArea(w);
    X.Tool({"mousemove", std::to_string(r.X + r.W / 2 + 4), std::to_string(r.Y + r.H / 2 + 4)});
  }

  // The 32-bit items of a property of W (atoms, windows); empty when it has none.
  std::vector<unsigned long> Items(Window w, const char* property, Atom type) {
    std::vector<unsigned long> items;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(X.Server, w, XInternAtom(X.Server, property, False), 0, 64, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data && format == 32)
      items.assign(reinterpret_cast<const unsigned long*>(data),
                   reinterpret_cast<const unsigned long*>(data) + count);
    if (data) XFree(data);
    return items;
  }
  // Whether the manager has W maximized both ways.
  bool Maximized(Window w) {
    const std::vector<unsigned long> state = Items(w, "_NET_WM_STATE", XA_ATOM);
    auto has = [&](const char* name) {
      return std::find(state.begin(), state.end(), XInternAtom(X.Server, name, False)) != state.end();
    };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
  }
  // Asks the manager to maximize W both ways or to take that back, as a title bar's button does.
  void AskMaximized(Window w, bool on) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(X.Server, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    e.xclient.data.l[1] = long(XInternAtom(X.Server, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = long(XInternAtom(X.Server, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 2;  // a user's request, as a pager's
    XSendEvent(X.Server, DefaultRootWindow(X.Server), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(X.Server, False);
  }
  // Whether the first row of the menu M is lit (as the pointer over it lights it): down the menu's left
  // margin, where no letter stands, a band of a row's height in another colour than the menu's own.
  bool FirstRowLit(Window m) {
    const TArea a = X.ClientArea(m);
    if (a.W < 8 || a.H < 16) return false;
    std::vector<unsigned long> pixels;
    if (X.PixelSource) {
      for (int y = 0; y < a.H; ++y) pixels.push_back(X.ScreenPixel(a.X + 3, a.Y + y));
    } else {
      XImage* column = XGetImage(X.Server, DefaultRootWindow(X.Server), a.X + 3, a.Y, 1, unsigned(a.H),
                                 AllPlanes, ZPixmap);
      if (!column) return false;
      for (int y = 0; y < a.H; ++y) pixels.push_back(XGetPixel(column, 0, y));
      XDestroyImage(column);
    }
    std::vector<unsigned long> sorted = pixels;
    std::sort(sorted.begin(), sorted.end());
    unsigned long own = sorted.front();
    size_t most = 0;
    for (size_t i = 0; i < sorted.size();) {
      const size_t j = size_t(std::upper_bound(sorted.begin(), sorted.end(), sorted[i]) - sorted.begin());
      if (j - i > most) {
        most = j - i;
        own = sorted[i];
      }
      i = j;
    }
    // The first row lies in the upper half; a divider or a border is a line, not a band.
    constexpr int kBand = 8;
    int run = 0;
    for (int y = 0; y < a.H / 2; ++y) {
      run = pixels[size_t(y)] != own && y > 0 && pixels[size_t(y)] == pixels[size_t(y - 1)] ? run + 1 : 0;
      if (run + 1 >= kBand) return true;
    }
    return false;
  }
  // The program's menu: a viewable window of its process without a title; 0 when there is none.
  Window Menu() {
    const long pid = Player ? long(Player->Pid) : -1;
    return X.FindInTree([&](Window w) {
      const std::optional<std::string> name = X.NameOf(w);
      return X.PidOf(w) == pid && name && name->empty();
    });
  }

  // Before the server's connections, which go first: a compositor takes its XWayland with it.
  std::unique_ptr<test::TOwnCompositor> Compositor;
  test::TOwnX X;
  TManagerWays Ways;
  std::unique_ptr<test::TStandInManager> StandIn;
  std::unique_ptr<test::TPlayerProcess> Player;

 private:
  const test::TTempDir& FDir;
  std::string FName;
  int FRuns = 0;
  int FScreenW = 0;
  int FScreenH = 0;
};

// Alt+Enter twice: full screen with the slide to the screen's corners, then the window back at
// Before.
void CheckFullScreenAndBack(TDesktop& d, Window w, const TArea& before) {
  d.PointInto(w);
  ASSERT_EQ(d.X.Press({"alt+Return"}), 0);
  const TArea full = d.AwaitArea(w, [&](const TArea& r) { return d.Covers(r); });
  ASSERT_TRUE(d.Covers(full)) << "Alt+Enter did not fill the screen: " << Text(full) << "\n" << d.Output();
  // The 16:9 show fills as much of the screen as its aspect lets it.
  const TArea picture = Picture(TArea{0, 0, d.ScreenW(), d.ScreenH()});
  EXPECT_TRUE(d.AwaitSlideOver(picture)) << "the slide does not fill " << Text(picture);
  ASSERT_EQ(d.X.Press({"alt+Return"}), 0);
  // Back, and staying there: what the user does next starts from a window at rest.
  const TArea back = d.AwaitSettledSlide(w, [&](const TArea& r) { return r == before; });
  ASSERT_EQ(back, before) << "Alt+Enter gave the window back at " << Text(back) << " instead of "
                          << Text(before);
  EXPECT_TRUE(d.SlideOver(Picture(back))) << "no slide in " << Text(back);
}

// The manager maximizes the window (as its title bar's button does), then Alt+Enter twice: full
// screen, then back maximized where the manager had the window. The manager gives the window its
// size back after.
void CheckMaximizedFullScreenAndBack(TDesktop& d, Window w) {
  const TArea before = d.X.ClientArea(w);
  d.AskMaximized(w, true);
  const TArea maximized = d.AwaitSettledSlide(
      w, [&](const TArea& r) { return d.Maximized(w) && r.W > before.W && r.H > before.H; });
  ASSERT_TRUE(d.Maximized(w) && maximized.W > before.W)
      << "the manager did not maximize the window: " << Text(maximized);
  CheckFullScreenAndBack(d, w, maximized);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_TRUE(d.Maximized(w)) << "the window came back from full screen no longer maximized";
  d.AskMaximized(w, false);
  const TArea restored =
      d.AwaitSettledSlide(w, [&](const TArea& r) { return !d.Maximized(w) && r == before; });
  ASSERT_EQ(restored, before) << "the manager did not give the window its size back: " << Text(restored)
                              << "\n"
                              << d.Output();
}

// The Menu key brings the menu up over the window, all of it on the screen; the menu's window.
Window CheckMenuOverTheWindow(TDesktop& d, Window w) {
  EXPECT_EQ(d.X.Press({"Menu"}), 0);
  Window menu = 0;
  EXPECT_TRUE(test::Await([&] { return (menu = d.Menu()) != 0; }, 30s)) << "no menu came up\n" << d.Output();
  if (!menu) return 0;
  const TArea area = d.AwaitArea(menu, [&](const TArea& r) { return r.W > 0 && d.OnScreen(r); });
  const TArea window = d.X.ClientArea(w);
  EXPECT_TRUE(d.OnScreen(area)) << "the menu " << Text(area) << " is not wholly on the screen";
  EXPECT_TRUE(window.Contains(area.X, area.Y) && window.Contains(area.X + area.W / 2, area.Y + area.H / 2))
      << "the menu " << Text(area) << " is not over the window " << Text(window);
  return menu;
}

// The menu is a pop-up as desktops know it: a window the manager leaves to the program
// (override-redirect), of the pop-up menu type, the show's window's, holding the keyboard and the
// pointer while it is up; Escape closes it and both are free again.
void CheckTheMenuIsAPopUp(TDesktop& d, Window w, Window menu) {
  EXPECT_TRUE(d.X.OverrideRedirect(menu)) << "the manager took the menu in";
  EXPECT_EQ(d.X.WindowType(menu), "_NET_WM_WINDOW_TYPE_POPUP_MENU");
  EXPECT_EQ(d.X.TransientFor(menu), w) << "the menu is not the show's window's";
  EXPECT_TRUE(test::Await([&] { return d.X.KeyboardHeld() && d.X.PointerHeld(); }, 5s))
      << "the menu holds the keyboard " << d.X.KeyboardHeld() << ", the pointer " << d.X.PointerHeld();
  ASSERT_EQ(d.X.Press({"Escape"}), 0);
  ASSERT_TRUE(test::Await([&] { return d.Menu() == 0; }, 30s)) << "Escape did not close the menu";
  EXPECT_TRUE(test::Await([&] { return !d.X.KeyboardHeld() && !d.X.PointerHeld(); }, 5s))
      << "the keyboard or the pointer stays held after the menu closed";
  // Up again, the row under the pointer is lit, as in every menu, and the menu still holds both once
  // the pointer has left the program's windows for the screen's corner (the desktop, or the title bar
  // a tiling manager puts there), as a user reaching for the desktop moves it, and the program has seen
  // it go (the row no longer lit). Then a click there closes the menu and lets both go.
  ASSERT_EQ(d.X.Press({"Menu"}), 0);
  Window again = 0;
  ASSERT_TRUE(test::Await([&] { return (again = d.Menu()) != 0 && d.X.PointerHeld(); }, 30s))
      << "the menu did not come up again holding the pointer: a menu " << (d.Menu() != 0)
      << ", the pointer held " << d.X.PointerHeld() << ", the keyboard " << d.X.KeyboardFocus()
      << ", the window " << w << "\n"
      << d.Output();
  const TArea rows = d.X.ClientArea(again);
  ASSERT_EQ(d.X.Tool({"mousemove", std::to_string(rows.X + rows.W / 2), std::to_string(rows.Y + rows.H / 4)}),
            0);
  EXPECT_TRUE(test::Await([&] { return d.FirstRowLit(again); }, 30s))
      << "the first row is not lit under the pointer " << Text(rows);
  ASSERT_EQ(d.X.Tool({"mousemove", "3", "3"}), 0);
  EXPECT_TRUE(test::Await([&] { return !d.FirstRowLit(again); }, 30s))
      << "the row stays lit after the pointer left";
  EXPECT_TRUE(test::Await([&] { return d.X.KeyboardHeld() && d.X.PointerHeld(); }, 5s))
      << "the menu let go as the pointer left the program's windows: the keyboard held " << d.X.KeyboardHeld()
      << ", the pointer " << d.X.PointerHeld();
  ASSERT_EQ(d.X.Tool({"click", "1"}), 0);
  ASSERT_TRUE(test::Await([&] { return d.Menu() == 0; }, 30s)) << "a click outside did not close the menu\n"
                                                               << d.Output();
  EXPECT_TRUE(test::Await([&] { return !d.X.KeyboardHeld() && !d.X.PointerHeld(); }, 5s))
      << "the keyboard or the pointer stays held after a click closed the menu";
  // Back over the window, where a manager that gives the keyboard to the window under the pointer
  // (twm) gives it to the show.
  d.PointInto(w);
}

// The menu's first item brings up the About box: a dialog of the show's window (of the dialog type,
// transient for that window), which Escape closes.
void CheckTheAboutBoxBelongsToTheWindow(TDesktop& d, Window w) {
  const Window menu = CheckMenuOverTheWindow(d, w);
  ASSERT_NE(menu, 0u);
  ASSERT_EQ(d.X.Press({"Down", "Return"}), 0);
  const std::string name = test::N(qxViewerUtils::GetProductName());
  Window box = 0;
  ASSERT_TRUE(test::Await([&] { return (box = d.X.FindNamed(name)) != 0; }, 30s)) << "no About box came up\n"
                                                                                  << d.Output();
  EXPECT_EQ(d.X.WindowType(box), "_NET_WM_WINDOW_TYPE_DIALOG");
  EXPECT_EQ(d.X.TransientFor(box), w) << "the About box is not the show's window's";
  ASSERT_EQ(d.X.Press({"Escape"}), 0);
  ASSERT_TRUE(test::Await([&] { return d.X.FindNamed(name) == 0; }, 30s)) << "Escape did not close the box";
}

// With the pointer resting where the menu comes up, the Menu key, Escape closes the menu; the
// keyboard is the show's again: Escape ends it.
void CheckEscapeClosesTheMenuThenEndsTheShow(TDesktop& d, Window w) {
  d.PointAtMiddle(w);
  if (!CheckMenuOverTheWindow(d, w)) return;
  ASSERT_EQ(d.X.Press({"Escape"}), 0);
  ASSERT_TRUE(test::Await([&] { return d.Menu() == 0; }, 30s)) << "Escape did not close the menu";
  ASSERT_EQ(d.X.Press({"Escape"}), 0);
  const std::optional<int> status = d.Player->WaitEnd(60s);
  ASSERT_TRUE(status.has_value()) << "Escape did not end the show: the keyboard is " << d.X.KeyboardFocus()
                                  << ", the window " << w << "\n"
                                  << d.Output();
  EXPECT_EQ(*status, 0) << d.Output();
}

// The cases of one start of the program, one after the other; each failure says which case it was.
// The user sizes a framed window and moves one without border (which a manager does not let the user
// size); a tiling manager sizes and places windows itself.
void RunTheCases(TDesktop& d, bool framed) {
  // The user may not size a show without border: a tiling manager leaves such a window of fixed size
  // floating.
  const bool tiled = d.Ways.Tiles && framed;
  const Window w = d.WaitWindow();
  ASSERT_NE(w, 0u) << "the show's window did not come up\n" << d.Output();
  // The show's window belongs to nobody: a window that names an owner (the root window, say) is a
  // dialog to a tiling manager, which floats it.
  EXPECT_EQ(d.X.TransientFor(w), 0u) << "the show's window names an owner (the root window is "
                                     << DefaultRootWindow(d.X.Server) << ")";

  // The start: the show's client area, centred in the part of the screen the desktop leaves to
  // windows (a manager's frame is not quite even on every side), or the tile a tiling manager gave
  // the window, larger than the show's size (a window it floats keeps that); the slide scaled into it.
  const TArea work = d.X.WorkArea();
  const TArea placed = d.AwaitSettledSlide(
      w, [&](const TArea& r) { return tiled ? r.W > 960 && r.H > 540 : r.W == 960 && r.H == 540; });
  {
    SCOPED_TRACE("the start");
    ASSERT_GT(placed.W, 0) << "the window has no area\n" << d.Output();
    EXPECT_TRUE(d.SlideOver(Picture(placed))) << "the slide is not scaled into " << Text(placed) << "\n"
                                              << d.Output();
    if (tiled) {
      EXPECT_TRUE(placed.W > 960 && placed.H > 540)
          << "the tiling manager did not tile the window: " << Text(placed);
    } else {
      ASSERT_EQ(placed.W, 960) << Text(placed) << "\n" << d.Output();
      ASSERT_EQ(placed.H, 540) << Text(placed);
    }
    if (!d.Ways.Tiles) {
      EXPECT_NEAR(placed.X + placed.W / 2, work.X + work.W / 2, 30) << Text(placed) << " in " << Text(work);
      EXPECT_NEAR(placed.Y + placed.H / 2, work.Y + work.H / 2, 30) << Text(placed) << " in " << Text(work);
    }
  }
  {
    SCOPED_TRACE("Alt+Enter twice");
    CheckFullScreenAndBack(d, w, placed);
    if (::testing::Test::HasFatalFailure()) return;
  }
  if (framed && d.Ways.Maximizes) {
    SCOPED_TRACE("maximized, then Alt+Enter twice");
    CheckMaximizedFullScreenAndBack(d, w);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // The user sizes (or moves) the window; Alt+Enter twice gives it back at the user's size and place.
  // Under a manager that moves no window a client asks it to, the user moves it with the manager's
  // own keys, which the test does not press.
  if (!tiled && (framed || d.Ways.MovesOnRequest)) {
    SCOPED_TRACE(framed ? "sized by hand, then Alt+Enter twice" : "moved by hand, then Alt+Enter twice");
    if (framed) {
      ASSERT_EQ(d.X.Tool({"windowsize", std::to_string(w), "800", "450"}), 0);
    } else {
      ASSERT_EQ(d.X.Tool({"windowmove", std::to_string(w), "120", "100"}), 0);
    }
    // What the manager made of the request.
    const TArea user = d.AwaitSettledSlide(w, [&](const TArea& r) {
      return framed ? r.W == 800 && r.H == 450 : r.X != placed.X && r.Y != placed.Y;
    });
    ASSERT_NE(user, placed) << "the window did not follow the user's hand: " << Text(user);
    ASSERT_TRUE(d.SlideOver(user)) << "no slide in " << Text(user);
    CheckFullScreenAndBack(d, w, user);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // The window moved to the lower right: the menu comes up over it there, a pop-up of the program's.
  if (!d.Ways.TakesMenuKey) {
    SCOPED_TRACE(tiled ? "the Menu key" : "moved, then the Menu key");
    if (!tiled && d.Ways.MovesOnRequest) {
      const TArea before = d.X.ClientArea(w);
      ASSERT_EQ(d.X.Tool({"windowmove", std::to_string(w), std::to_string(d.ScreenW() - before.W - 40),
                          std::to_string(d.ScreenH() - before.H - 60)}),
                0);
      const TArea moved =
          d.AwaitSettledSlide(w, [&](const TArea& r) { return r.X > before.X && r.Y > before.Y; });
      ASSERT_GT(moved.X, before.X) << "the window did not move: " << Text(moved);
    }
    d.PointInto(w);
    const Window menu = CheckMenuOverTheWindow(d, w);
    ASSERT_NE(menu, 0u);
    CheckTheMenuIsAPopUp(d, w, menu);
    if (::testing::Test::HasFatalFailure()) return;
  }
  if (!d.Ways.TakesMenuKey) {
    SCOPED_TRACE("the About box");
    CheckTheAboutBoxBelongsToTheWindow(d, w);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Nobody has the keyboard (as after a program that took it went): a click into the window gives it
  // back. A manager of the freedesktop hints keeps its own account of who has the keyboard, which a
  // focus set behind its back would not change.
  if (!d.Ways.HandsKeyboard) {
    SCOPED_TRACE("the keyboard taken away, then a click into the window");
    XSetInputFocus(d.X.Server, None, RevertToNone, CurrentTime);
    XSync(d.X.Server, False);
    const TArea now = d.X.ClientArea(w);
    ASSERT_EQ(d.X.Tool({"mousemove", std::to_string(now.X + now.W / 2), std::to_string(now.Y + now.H / 2),
                        "click", "1"}),
              0);
    ASSERT_TRUE(test::Await([&] { return d.X.KeyboardFocus() == w; }, 30s))
        << "a click did not give the window the keyboard: " << d.X.KeyboardFocus();
  }
  if (!d.Ways.TakesMenuKey) {
    SCOPED_TRACE("the pointer resting where the menu comes up: Menu, Escape, Escape");
    CheckEscapeClosesTheMenuThenEndsTheShow(d, w);
  } else {
    SCOPED_TRACE("Escape");
    d.PointAtMiddle(w);
    ASSERT_EQ(d.X.Press({"Escape"}), 0);
    const std::optional<int> status = d.Player->WaitEnd(60s);
    ASSERT_TRUE(status.has_value()) << "Escape did not end the show: the keyboard is " << d.X.KeyboardFocus()
                                    << ", the window " << w << "\n"
                                    << d.Output();
  }
}

class EveryDesktop : public ::testing::TestWithParam<std::string> {
 protected:
  test::TTempDir Dir;
};

// Under each manager and without one, a framed and a borderless show, each in repeated starts with
// every core busy: the start, Alt+Enter twice, the window maximized and Alt+Enter twice, the window
// sized or moved by hand and Alt+Enter twice, the window moved and the Menu key's pop-up, the About
// box, Menu and Escape twice.
TEST_P(EveryDesktop, TheShowsWindowFullScreenMenuAndKeyboard) {
  TDesktop d(Dir, "desk");
  std::string why;
  // A Wayland compositor runs the show's window on its XWayland, and manages it itself.
  const bool compositor = GetParam() == "sway_xwayland";
  const test::TOwnX::TStart started =
      compositor ? d.StartCompositor(test::TOwnCompositor::oc_Sway, kScreenW, kScreenH, why)
                 : d.Start(kScreenW, kScreenH, why);
  if (started == test::TOwnX::xs_Missing) GTEST_SKIP() << why;
  ASSERT_EQ(started, test::TOwnX::xs_Started) << why;
  // The manager's settings go to the test's folder.
  if (!compositor && !d.X.StartNamedManager(GetParam(), Dir.Path(), why)) {
    if (why.find("is not installed") != std::string::npos) GTEST_SKIP() << why;
    FAIL() << why;
  }
  d.Ways = WaysOf(GetParam());
  const test::TBusyCores busy;
  for (const bool framed : {true, false}) {
    for (int start = 1; start <= kStarts; ++start) {
      SCOPED_TRACE(std::string(framed ? "framed" : "borderless") + " show, start " + std::to_string(start));
      ASSERT_TRUE(d.StartPlayer(framed));
      RunTheCases(d, framed);
      if (HasFatalFailure()) return;
      d.Player.reset();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Managers, EveryDesktop,
                         ::testing::Values("openbox", "fluxbox", "icewm", "twm", "none", "i3", "fvwm",
                                           "pekwm", "sway_xwayland", "bspwm", "mutter"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// What a desktop gets wrong: a stand-in manager of the test's that notes its frame late, twice or
// never, one that says it makes windows full screen and never does, and openbox on a screen smaller
// than the show. The window is on the screen with the slide in it, goes full screen and back, and the
// program answers every key: Alt+Enter, the Menu key, Escape, also the Menu key and Escape pressed at
// once. Every core is busy.
TEST(DesktopFaults, TheWindowIsOnTheScreenAndTheProgramAnswersEveryKey) {
  using TFrame = test::TStandInManager::TFrame;
  const TFrame title{1, 1, 20, 5};
  const TFrame wide{4, 4, 30, 4};
  struct TCase {
    std::string What;
    int W, H;
    std::string Manager;  // empty: the stand-in
    std::optional<TFrame> AtMap, Later;
    bool ClaimsFullScreen;
  };
  const TCase cases[] = {
      {"a frame noted late", kScreenW, kScreenH, "", std::nullopt, title, false},
      {"a frame noted twice", kScreenW, kScreenH, "", wide, title, false},
      {"a frame never noted", kScreenW, kScreenH, "", std::nullopt, std::nullopt, false},
      {"full screen said and refused", kScreenW, kScreenH, "", title, std::nullopt, true},
      {"a screen smaller than the show, under openbox", 800, 600, "openbox", std::nullopt, std::nullopt,
       false},
  };
  test::TTempDir dir;
  const test::TBusyCores busy;
  int index = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TDesktop d(dir, "fault" + std::to_string(++index));
    std::string why;
    const test::TOwnX::TStart started = d.Start(c.W, c.H, why);
    if (started == test::TOwnX::xs_Missing) GTEST_SKIP() << why;
    ASSERT_EQ(started, test::TOwnX::xs_Started) << why;
    if (c.Manager.empty()) {
      // The server lets the screen go only once it has seen the last manager's connection close.
      ASSERT_TRUE(test::Await(
          [&] {
            d.StandIn = std::make_unique<test::TStandInManager>();
            return d.StandIn->Start(d.X.Name(), c.AtMap, c.ClaimsFullScreen);
          },
          10s))
          << "the stand-in manager did not take the screen";
    } else if (!d.X.StartNamedManager(c.Manager, dir.Path(), why)) {
      if (why.find("is not installed") == std::string::npos) ADD_FAILURE() << why;
      continue;
    }
    ASSERT_TRUE(d.StartPlayer(true));
    const Window w = d.WaitWindow();
    ASSERT_NE(w, 0u) << "the show's window did not come up\n" << d.Output();
    ASSERT_TRUE(test::Await(
        [&] {
          const TArea r = d.X.ClientArea(w);
          return r.W > 0 && d.SlideShownAt({{r.X + r.W / 2, r.Y + r.H / 2}});
        },
        60s))
        << "no slide in the window " << Text(d.X.ClientArea(w)) << "\n"
        << d.Output();
    if (c.Later) {
      ASSERT_TRUE(d.StandIn->Reframe(*c.Later, test::TStandInManager::fit_IntoBounds));
    }
    // The show's size where the screen has room for it, on the screen in every case.
    const bool room = c.W >= 1024;
    const TArea area = d.AwaitSettledSlide(
        w, [&](const TArea& r) { return d.OnScreen(r) && (!room || (r.W == 960 && r.H == 540)); });
    EXPECT_TRUE(d.OnScreen(area)) << Text(area) << " is not on the " << c.W << " x " << c.H << " screen";
    if (room) {
      EXPECT_TRUE(area.W == 960 && area.H == 540) << Text(area);
    }
    ASSERT_TRUE(d.SlideOver(area)) << "the slide does not fill " << Text(area);
    CheckFullScreenAndBack(d, w, area);
    if (HasFatalFailure()) return;
    // The Menu key and Escape at once: the Escape that comes while the menu is on its way is the
    // menu's, which comes up and goes; the show plays on.
    {
      SCOPED_TRACE("Menu and Escape at once");
      d.PointInto(w);
      const int popUps = d.X.Windows->PopUpsMapped();
      // A wait shorter than the clock's step would never see the end.
      const auto running = [&] { return !d.Player->WaitEnd(20ms).has_value(); };
      ASSERT_EQ(d.X.Press({"Menu", "Escape"}), 0);
      EXPECT_TRUE(test::Await(
          [&] {
            return running() && d.X.Windows->PopUpsMapped() > popUps && d.Menu() == 0 && !d.X.KeyboardHeld();
          },
          30s))
          << "the menu did not come up and go, the show running " << running() << "\n"
          << d.Output();
      ASSERT_TRUE(running()) << "the Escape meant for the menu ended the show\n" << d.Output();
    }
    CheckEscapeClosesTheMenuThenEndsTheShow(d, w);
    if (HasFatalFailure()) return;
  }
}

// A manager that tiles the show's window and keeps it so without a word, as sway's manager of
// XWayland's windows does: it tells the program nothing when it keeps the window where it is, against
// the ICCCM. Whatever the program asks for after the map (its own placing of the show, full screen
// with Alt+Enter, the way back), the slide is scaled into the tile the window has, with black on
// either side, and the keyboard is the show's. Every core is busy.
TEST(DesktopFaults, TheSlideIsScaledIntoATileKeptWithoutAWord) {
  const test::TStandInManager::TTile tile{2, 25, 1596, 873};
  const TArea area{tile.X, tile.Y, tile.W, tile.H};
  test::TTempDir dir;
  TDesktop d(dir, "tile");
  std::string why;
  const test::TOwnX::TStart started = d.Start(kScreenW, kScreenH, why);
  if (started == test::TOwnX::xs_Missing) GTEST_SKIP() << why;
  ASSERT_EQ(started, test::TOwnX::xs_Started) << why;
  ASSERT_TRUE(test::Await(
      [&] {
        d.StandIn = std::make_unique<test::TStandInManager>();
        return d.StandIn->Start(d.X.Name(), std::nullopt);
      },
      10s))
      << "the stand-in manager did not take the screen";
  d.StandIn->TileSilently(tile);
  const test::TBusyCores busy;
  for (const bool framed : {true, false}) {
    SCOPED_TRACE(framed ? "framed show" : "borderless show");
    ASSERT_TRUE(d.StartPlayer(framed));
    const Window w = d.WaitWindow();
    ASSERT_NE(w, 0u) << "the show's window did not come up\n" << d.Output();
    const TArea placed =
        d.AwaitSettledSlide(w, [&](const TArea& r) { return r == area && d.LetterBoxedIn(r); });
    ASSERT_EQ(placed, area) << Text(placed) << "\n" << d.Output();
    EXPECT_TRUE(d.LetterBoxedIn(area)) << "the slide is not scaled into the tile " << Text(area);
    for (const char* step : {"Alt+Enter", "Alt+Enter again"}) {
      SCOPED_TRACE(step);
      const int asked = d.StandIn->Requests();
      d.PointInto(w);
      ASSERT_EQ(d.X.Press({"alt+Return"}), 0);
      ASSERT_TRUE(test::Await([&] { return d.StandIn->Requests() > asked; }, 30s))
          << "the program asked the manager for nothing\n"
          << d.Output();
      // No answer comes: the program is done with its request once it drew a slide after it.
      const int midX = area.X + area.W / 2, midY = area.Y + area.H / 2;
      const unsigned long shown = d.X.ScreenPixel(midX, midY);
      ASSERT_TRUE(test::Await(
          [&] {
            const unsigned long now = d.X.ScreenPixel(midX, midY);
            return now != shown && d.SlideShownAt({{midX, midY}});
          },
          30s))
          << "no slide came after the request\n"
          << d.Output();
      EXPECT_EQ(d.X.ClientArea(w), area) << Text(d.X.ClientArea(w));
      EXPECT_TRUE(d.LetterBoxedIn(area)) << "the slide is not scaled into the tile " << Text(area) << "\n"
                                         << d.Output();
    }
    d.PointAtMiddle(w);
    ASSERT_EQ(d.X.Press({"Escape"}), 0);
    const std::optional<int> status = d.Player->WaitEnd(60s);
    ASSERT_TRUE(status.has_value()) << "Escape did not end the show\n" << d.Output();
    EXPECT_EQ(*status, 0) << d.Output();
    d.Player.reset();
  }
}

// A Wayland session without X: the compositor alone, DISPLAY unset, the video driver left to SDL.
// weston's headless output offers no seat (no keyboard, no pointer), on which SDL 2.26's Wayland driver
// dies as it starts: the start says what is missing and ends with status 2. sway has its seat: the
// show plays on SDL's Wayland driver, scaled into the tile sway gives its window, goes full screen
// with Alt+Enter and back twice, and Escape ends it. sway's output is read through grim, keys come
// through its virtual keyboard (wtype). A framed and a borderless show; every core is busy.
class WaylandSession : public ::testing::TestWithParam<std::string> {};

TEST_P(WaylandSession, TheShowIsScaledIntoTheCompositorsSizeOrTheStartSaysWhatIsMissing) {
  const bool sway = GetParam() == "sway";
  test::TTempDir dir;
  test::TOwnCompositor c;
  std::string why;
  const test::TOwnX::TStart started = c.Start(
      sway ? test::TOwnCompositor::oc_Sway : test::TOwnCompositor::oc_Weston, false, kScreenW, kScreenH, why);
  if (started == test::TOwnX::xs_Missing) GTEST_SKIP() << why;
  ASSERT_EQ(started, test::TOwnX::xs_Started) << why;
  if (sway && (!c.CanCapture() || test::FindProgram("wtype").empty()))
    GTEST_SKIP() << "grim or wtype is not installed (packages grim, wtype)";
  std::vector<std::string> env = c.WaylandEnv();
  env.insert(env.end(), {"SDL_AUDIODRIVER=dummy", "ORV_DIALOG_PROGRAM=/bin/false"});
  const TPixelAt pixel = [&](int x, int y) { return c.Pixel(x, y); };
  // A virtual keyboard is new to the program each time: it binds the keyboard before the keys come.
  const std::vector<std::string> altEnter{"-s", "1500", "-M", "alt", "-k", "Return", "-m", "alt"};
  const test::TBusyCores busy;
  for (const bool framed : {true, false}) {
    SCOPED_TRACE(framed ? "framed show" : "borderless show");
    const std::string name = std::string("wayland-") + (framed ? "framed" : "borderless");
    const std::string path = dir.File(name + ".orvandel");
    test::WriteFileBytes(path, test::BuildPackedShow({test::TPackItem{"Project.zyl", Show(framed)}}, {}));
    test::TPlayerProcess player(dir, name);
    ASSERT_TRUE(player.Start({path}, env, {"DISPLAY", "SDL_VIDEODRIVER"}));
    const auto output = [&] { return player.Out() + player.Err(); };
    if (!sway) {
      const std::optional<int> status = player.WaitEnd(60s);
      ASSERT_TRUE(status.has_value()) << "the start did not end\n" << output();
      EXPECT_EQ(*status, 2) << output();
      EXPECT_NE(output().find("the Wayland compositor offers no seat"), std::string::npos) << output();
      continue;
    }
    // Where the window shows its content: sway's tile, or the whole output in full screen.
    const auto shown = [&] {
      const std::optional<test::TOwnCompositor::TPlace> p = c.ViewPlace(kCaption);
      return p ? TArea{p->X, p->Y, p->W, p->H} : TArea{};
    };
    TArea tile;
    ASSERT_TRUE(test::Await([&] { return (tile = shown()).W > 0 && LetterBoxed(pixel, tile); }, 60s))
        << "the slide is not scaled into the tile " << Text(tile) << "\n"
        << output();
    ASSERT_NE(tile.W, 960) << "sway did not tile the window";
    const TArea screen{0, 0, kScreenW, kScreenH};
    for (const char* step : {"Alt+Enter twice", "Alt+Enter twice again"}) {
      SCOPED_TRACE(step);
      ASSERT_EQ(c.Type(altEnter), 0);
      TArea full;
      ASSERT_TRUE(test::Await([&] { return (full = shown()) == screen && LetterBoxed(pixel, screen); }, 30s))
          << "Alt+Enter did not fill the screen with the slide: " << Text(full) << "\n"
          << output();
      ASSERT_EQ(c.Type(altEnter), 0);
      TArea back;
      ASSERT_TRUE(test::Await([&] { return (back = shown()) == tile && LetterBoxed(pixel, tile); }, 30s))
          << "the slide is not scaled into the tile " << Text(tile) << " after full screen, the window at "
          << Text(back) << "\n"
          << output();
    }
    ASSERT_EQ(c.Type({"-s", "1500", "-k", "Escape"}), 0);
    const std::optional<int> status = player.WaitEnd(60s);
    ASSERT_TRUE(status.has_value()) << "Escape did not end the show\n" << output();
    EXPECT_EQ(*status, 0) << output();
  }
}

INSTANTIATE_TEST_SUITE_P(WithoutX, WaylandSession, ::testing::Values("weston", "sway"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Thirty Menu and Escape pairs a tenth of a second apart under twm, with the pointer resting where the
// menu comes up (twm gives the keyboard to the window under the pointer): every key from the Menu key
// until its menu has closed is the menu's, whether it comes while the menu is on its way, while it
// comes up (sent to the show's window before the menu took the keyboard) or while it goes. Alt+Enter
// behind them fills the screen once every key before it was handled: the show plays on, no menu is
// up and the keyboard is free; Escape then ends the show. In repeated starts, every core busy.
TEST(RapidMenu, ThirtyMenuEscapePairsUnderTwmLeaveTheShowPlaying) {
  test::TTempDir dir;
  TDesktop d(dir, "rapid");
  std::string why;
  const test::TOwnX::TStart started = d.Start(kScreenW, kScreenH, why);
  if (started == test::TOwnX::xs_Missing) GTEST_SKIP() << why;
  ASSERT_EQ(started, test::TOwnX::xs_Started) << why;
  if (!d.X.StartNamedManager("twm", dir.Path(), why)) {
    if (why.find("is not installed") != std::string::npos) GTEST_SKIP() << why;
    FAIL() << why;
  }
  std::vector<std::string> pairs{"key", "--delay", "100"};
  for (int i = 0; i < 30; ++i) {
    pairs.emplace_back("Menu");
    pairs.emplace_back("Escape");
  }
  const test::TBusyCores busy;
  constexpr int kRuns = 2;
  for (int run = 1; run <= kRuns; ++run) {
    SCOPED_TRACE("start " + std::to_string(run));
    ASSERT_TRUE(d.StartPlayer(true));
    const Window w = d.WaitWindow();
    ASSERT_NE(w, 0u) << "the show's window did not come up\n" << d.Output();
    const TArea placed = d.AwaitSettledSlide(w, [](const TArea& r) { return r.W == 960 && r.H == 540; });
    ASSERT_EQ(placed.W, 960) << "the show did not come up at its size: " << Text(placed) << "\n"
                             << d.Output();
    d.PointAtMiddle(w);
    ASSERT_TRUE(test::Await([&] { return d.X.KeyboardFocus() == w; }, 30s))
        << "twm did not give the show's window the keyboard: " << d.X.KeyboardFocus();
    // A wait shorter than the clock's step would never see the end.
    const auto running = [&] { return !d.Player->WaitEnd(20ms).has_value(); };
    const int popUps = d.X.Windows->PopUpsMapped();
    ASSERT_EQ(d.X.Tool(pairs), 0);
    ASSERT_EQ(d.X.Press({"alt+Return"}), 0);
    // The show's window goes as soon as an Escape reaches the show; the program may take a while to
    // end after.
    const TArea full = d.AwaitArea(
        w, [&](const TArea& r) { return r.W == 0 || !running() || d.Covers(r); }, 60s);
    ASSERT_TRUE(full.W > 0 && running()) << "an Escape meant for the menu ended the show\n" << d.Output();
    EXPECT_TRUE(d.Covers(full)) << "Alt+Enter behind the keys did not fill the screen: " << Text(full);
    EXPECT_GT(d.X.Windows->PopUpsMapped(), popUps) << "no menu came up";
    EXPECT_EQ(d.Menu(), 0u) << "a menu stays up";
    EXPECT_FALSE(d.X.KeyboardHeld()) << "the keyboard stays held";
    ASSERT_EQ(d.X.Press({"Escape"}), 0);
    const std::optional<int> status = d.Player->WaitEnd(60s);
    ASSERT_TRUE(status.has_value()) << "Escape did not end the show: the keyboard is " << d.X.KeyboardFocus()
                                    << ", the window " << w << "\n"
                                    << d.Output();
    EXPECT_EQ(*status, 0) << d.Output();
    d.Player.reset();
  }
}

}  // namespace
}  // namespace orv
