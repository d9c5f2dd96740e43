// The show's window on a real X server of the test's own (Xvfb, SDL's x11 driver), with no window
// manager, with openbox and with a stand-in manager of the test's: where a windowed show lands and
// how large its client area is, also when the manager frames the window early, late, twice or never
// and on a machine whose every core is busy, a full-screen show that covers the screen with its
// slide, Alt+Enter and the window layer's shortcut switching between the two, the start-up options
// that choose the display, the smallest size the desktop lets the user give the window, and what a
// slide whose picture file is cut short shows.
// Geometry and pixels are read back from the server; keys are pressed with xdotool.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "imaging/tests/GifTestUtils.h"
#include "player/tests/PlayerProcess.h"
#include "player/tests/StandInManager.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

extern char** environ;

namespace orv {
namespace {

using namespace std::chrono_literals;

constexpr int kScreenW = 1600;
constexpr int kScreenH = 900;

// A repeating show of a red and a blue slide (2 s each) with the window keys given.
std::string Show(const std::string& caption, const std::string& windowKeys) {
  return "[Main]\nminorversion=34\nopt_repeat=repeat\nopt_scr_caption=" + caption + "\n" + windowKeys +
         "[Times]\nopt_slidescount=2\nopt_synchpos1=2000\nopt_synchpos2=4000\n"
         "[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nend\n"
         "[Slide2]\nbstyle=1\nbcolor=16711680\nobject Container:Root\nend\n";
}

std::string Windowed(int w, int h, bool border) {
  return "opt_scr_full=0\nopt_scr_width=" + std::to_string(w) + "\nopt_scr_height=" + std::to_string(h) +
         "\nopt_withoutborder=" + (border ? "0" : "1") + "\n";
}

// Where a window's client area is on the screen.
struct TClientRect {
  int X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const TClientRect&) const = default;
};

std::string Text(const TClientRect& r) {
  return "(" + std::to_string(r.X) + ", " + std::to_string(r.Y) + ") " + std::to_string(r.W) + " x " +
         std::to_string(r.H);
}

// An Xvfb of the test's own, with openbox on it when asked; what the server tells of the program's
// window.
class ShowWindowX11 : public test::TOnOwnX<> {
 protected:
  ShowWindowX11() : TOnOwnX(std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24") {}
  void TearDown() override {
    Player.reset();
    FStandIn.reset();
  }

  // Starts openbox; false when it is missing or did not take the screen.
  bool StartWindowManager(std::string& skip) {
    return X.StartManager("openbox", {"--sm-disable"}, skip, "_NET_SUPPORTING_WM_CHECK");
  }

  // Items are packed beside the project file.
  void StartPlayer(const std::string& show, std::vector<std::string> args = {},
                   std::vector<test::TPackItem> items = {}) {
    const std::string path = Dir.File("show" + std::to_string(++FRuns) + ".orvandel");
    items.insert(items.begin(), test::TPackItem{"Project.zyl", show});
    test::WriteFileBytes(path, test::BuildPackedShow(items, {}));
    // The show comes first: the first token without a dash ends the scan for it, also a value such
    // as the display's number.
    args.insert(args.begin(), path);
    Player = std::make_unique<test::TPlayerProcess>(Dir, "player" + std::to_string(FRuns));
    ASSERT_TRUE(Player->Start(args, X.Env({"ORV_DIALOG_PROGRAM=/bin/false"})));
  }
  void EndPlayer() { Player.reset(); }

  // A viewable window named Name anywhere in the tree (a managed window is a child of its frame).
  Window FindNamed(Window w, const std::string& name) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(X.Server, w, &a)) return 0;
    if (a.map_state == IsViewable) {
      XTextProperty text{};
      bool match = false;
      if (XGetWMName(X.Server, w, &text) && text.value) {
        match = std::string(reinterpret_cast<const char*>(text.value), text.nitems) == name;
        XFree(text.value);
      }
      if (match) return w;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(X.Server, w, &root, &parent, &children, &count))
      for (unsigned int i = 0; i < count && !found; ++i) found = FindNamed(children[i], name);
    if (children) XFree(children);
    return found;
  }
  Window WaitWindow(const std::string& name) {
    Window w = 0;
    test::Await([&] { return (w = FindNamed(DefaultRootWindow(X.Server), name)) != 0; }, 60s);
    return w;
  }

  TClientRect ClientOf(Window w) {
    XSync(X.Server, False);
    XWindowAttributes a;
    if (!XGetWindowAttributes(X.Server, w, &a)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(X.Server, w, DefaultRootWindow(X.Server), 0, 0, &x, &y, &child);
    return TClientRect{x, y, a.width, a.height};
  }
  // Waits until the client area is Want (it settles after the window manager framed the window);
  // what it was at the end.
  TClientRect AwaitClient(Window w, const std::function<bool(const TClientRect&)>& want,
                          std::chrono::milliseconds limit = 30s) {
    TClientRect r;
    test::Await([&] { return want(r = ClientOf(w)); }, limit);
    return r;
  }

  // Whether a manager framed the window: it is a child of the manager's frame and carries the note
  // of the frame's edges, not all of them empty.
  bool Framed(Window w) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(X.Server, w, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool edges = false;
    if (XGetWindowProperty(X.Server, w, XInternAtom(X.Server, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data && items == 4 && format == 32) {
      const long* e = reinterpret_cast<const long*>(data);
      edges = e[0] > 0 || e[1] > 0 || e[2] > 0 || e[3] > 0;
    }
    if (data) XFree(data);
    return edges;
  }

  // Starts the stand-in manager with the frame it notes before it maps a window. The server lets
  // the screen go only once it has seen the last manager's connection close.
  bool StartStandIn(std::optional<test::TStandInManager::TFrame> atMap) {
    return test::Await(
        [&] {
          FStandIn = std::make_unique<test::TStandInManager>();
          return FStandIn->Start(X.Name(), atMap);
        },
        10s);
  }

  // Waits until the show's slide is in the window (and the manager framed it, when Framed): the
  // program placed the window for the show before it drew its first frame.
  bool AwaitSlide(Window w, bool framed) {
    return test::Await(
        [&] {
          if (framed && !Framed(w)) return false;
          const TClientRect r = ClientOf(w);
          return r.W > 0 && SlideShownAt({{r.X + r.W / 2, r.Y + r.H / 2}});
        },
        60s);
  }

  // Whether the client area of a framed 960 x 540 show comes to be 960 x 540, near the screen's
  // centre (the frame is the manager's), with the slide to its corners.
  ::testing::AssertionResult HasTheShowsClientArea(Window w) {
    const TClientRect r = AwaitClient(
        w, [](const TClientRect& c) { return c.W == 960 && c.H == 540; }, 10s);
    if (r.W != 960 || r.H != 540) return ::testing::AssertionFailure() << Text(r);
    if (std::abs(r.X + r.W / 2 - kScreenW / 2) > 30 || std::abs(r.Y + r.H / 2 - kScreenH / 2) > 30)
      return ::testing::AssertionFailure() << "not near the centre: " << Text(r);
    if (!test::Await([&] { return SlideShownAt({{r.X + 2, r.Y + 2}, {r.X + r.W - 3, r.Y + r.H - 3}}); }, 30s))
      return ::testing::AssertionFailure() << "the slide does not fill " << Text(r);
    return ::testing::AssertionSuccess();
  }

  // The colour of a screen pixel as 0xRRGGBB.
  unsigned long Pixel(int x, int y) { return X.ScreenPixel(x, y); }
  // How many pixels of the screen row Y from X on (Width of them) are within 3 of Colour (0xRRGGBB) in
  // every channel.
  int CountNear(int x, int y, int width, unsigned long colour) {
    XImage* image =
        XGetImage(X.Server, DefaultRootWindow(X.Server), x, y, unsigned(width), 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    int n = 0;
    for (int i = 0; i < width; ++i) {
      const unsigned long p = XGetPixel(image, i, 0);
      bool near = true;
      for (int shift : {0, 8, 16})
        near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 3;
      n += near;
    }
    XDestroyImage(image);
    return n;
  }
  // Whether the show's slide (red or blue) is on the screen at every point.
  bool SlideShownAt(const std::vector<std::pair<int, int>>& points) {
    for (const auto& [x, y] : points) {
      const unsigned long p = Pixel(x, y);
      if (p != 0xFF0000 && p != 0x0000FF) return false;
    }
    return true;
  }

  int Xdotool(const std::vector<std::string>& args) { return X.Tool(args); }
  void PressOn(Window w, const std::string& keys) {
    ASSERT_EQ(Xdotool({"windowfocus", "--sync", std::to_string(w)}), 0);
    ASSERT_EQ(Xdotool({"key", "--clearmodifiers", keys}), 0);
  }

  std::string Output() const { return Player ? Player->Out() + Player->Err() : std::string(); }

  std::unique_ptr<test::TStandInManager> FStandIn;
  std::unique_ptr<test::TPlayerProcess> Player;
  int FRuns = 0;
};

bool Covers(const TClientRect& r) {
  return r.X <= 0 && r.Y <= 0 && r.X + r.W >= kScreenW && r.Y + r.H >= kScreenH;
}

// A windowed show is centred on the screen at its own size, or scaled down to fit, keeping its aspect;
// the options that choose the display pick the only one there is.
TEST_F(ShowWindowX11, AWindowedShowIsCentredOnTheScreen) {
  struct TCase {
    std::string What;
    std::string Keys;
    std::vector<std::string> Args;
    TClientRect Want;
  };
  const TCase cases[] = {
      {"960 x 540 without border", Windowed(960, 540, false), {}, {320, 180, 960, 540}},
      {"1280 x 720 with border", Windowed(1280, 720, true), {}, {160, 90, 1280, 720}},
      {"1920 x 1080 scaled to the screen", Windowed(1920, 1080, false), {}, {0, 0, 1600, 900}},
      {"-display 1", Windowed(960, 540, false), {"-display", "1"}, {320, 180, 960, 540}},
      {"-display 3: no such display, the primary one",
       Windowed(640, 360, false),
       {"-display", "3"},
       {480, 270, 640, 360}},
      {"-desktopalign", Windowed(800, 450, false), {"-desktopalign"}, {400, 225, 800, 450}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    StartPlayer(Show("placed", c.Keys), c.Args);
    const Window w = WaitWindow("placed");
    ASSERT_NE(w, 0u) << "the show's window did not come up\n" << Output();
    const TClientRect got = AwaitClient(w, [&](const TClientRect& r) { return r == c.Want; });
    EXPECT_EQ(got, c.Want) << Text(got) << " instead of " << Text(c.Want);
    const int cx = c.Want.X + c.Want.W / 2, cy = c.Want.Y + c.Want.H / 2;
    EXPECT_TRUE(test::Await(
        [&] {
          return SlideShownAt({{cx, cy}, {c.Want.X + 2, c.Want.Y + 2}});
        },
        30s))
        << "the slide is not on the screen: " << std::hex << Pixel(cx, cy);
    EndPlayer();
  }
}

// A full-screen show covers the screen with its slide; the window layer's shortcut leaves full
// screen and enters it again; Alt+Enter takes a windowed show to full screen.
TEST_F(ShowWindowX11, FullScreenCoversTheScreenAndTheShortcutsSwitchIt) {
  StartPlayer(Show("full", "opt_scr_full=1\n"));
  Window w = WaitWindow("full");
  ASSERT_NE(w, 0u) << "the show's window did not come up\n" << Output();
  TClientRect got = AwaitClient(w, Covers);
  ASSERT_TRUE(Covers(got)) << Text(got) << "\n" << Output();
  const std::vector<std::pair<int, int>> corners{{2, 2},
                                                 {kScreenW - 3, 2},
                                                 {2, kScreenH - 3},
                                                 {kScreenW - 3, kScreenH - 3},
                                                 {kScreenW / 2, kScreenH / 2}};
  EXPECT_TRUE(test::Await([&] { return SlideShownAt(corners); }, 30s))
      << "the slide does not fill the screen: centre " << std::hex << Pixel(kScreenW / 2, kScreenH / 2);

  // A show that was never windowed leaves full screen for the screen less 128 pixels on every side.
  // The place and the size change one after the other: the wait is for both.
  PressOn(w, "super+ctrl+f");
  const TClientRect inset{128, 128, kScreenW - 256, kScreenH - 256};
  got = AwaitClient(w, [&](const TClientRect& r) { return r == inset; });
  EXPECT_EQ(got, inset) << Text(got) << " instead of " << Text(inset);
  PressOn(w, "super+ctrl+f");
  got = AwaitClient(w, Covers);
  EXPECT_TRUE(Covers(got)) << "not full screen again: " << Text(got);
  EndPlayer();

  StartPlayer(Show("windowed", Windowed(960, 540, false)));
  w = WaitWindow("windowed");
  ASSERT_NE(w, 0u) << Output();
  const TClientRect placed{320, 180, 960, 540};
  ASSERT_EQ(AwaitClient(w, [&](const TClientRect& r) { return r == placed; }), placed);
  PressOn(w, "alt+Return");
  got = AwaitClient(w, Covers);
  EXPECT_TRUE(Covers(got)) << "Alt+Enter did not fill the screen: " << Text(got);
  EXPECT_TRUE(test::Await([&] { return SlideShownAt(corners); }, 30s));
  PressOn(w, "alt+Return");
  got = AwaitClient(w, [&](const TClientRect& r) { return r == placed; });
  EXPECT_EQ(got, placed) << "Alt+Enter did not give the window back: " << Text(got);
}

// Under a window manager the framed window's client area is the show's size, near the screen's centre
// (the frame is the manager's), a window without border is placed exactly, full screen covers the
// screen, and the window keeps the main window's smallest size when the desktop resizes it.
TEST_F(ShowWindowX11, UnderAWindowManagerTheClientAreaIsTheShowsSize) {
  std::string skip;
  if (!StartWindowManager(skip)) GTEST_SKIP() << skip;

  StartPlayer(Show("framed", Windowed(960, 540, true)));
  Window w = WaitWindow("framed");
  ASSERT_NE(w, 0u) << "the show's window did not come up\n" << Output();
  TClientRect got = AwaitClient(w, [](const TClientRect& r) { return r.W == 960 && r.H == 540; });
  EXPECT_EQ(got.W, 960) << Text(got);
  EXPECT_EQ(got.H, 540) << Text(got);
  // The frame (a title bar and borders) takes a few dozen pixels at most.
  EXPECT_NEAR(got.X + got.W / 2, kScreenW / 2, 30) << Text(got);
  EXPECT_NEAR(got.Y + got.H / 2, kScreenH / 2, 30) << Text(got);
  EXPECT_TRUE(test::Await([&] { return SlideShownAt({{got.X + got.W / 2, got.Y + got.H / 2}}); }, 30s));

  // The main window's smallest size is the desktop's limit: a resize to 50 x 50 stops there.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(X.Server, w, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_GE(hints.min_width, 250);
  EXPECT_LE(hints.min_width, 320);
  EXPECT_GE(hints.min_height, 110);
  EXPECT_LE(hints.min_height, 180);
  ASSERT_EQ(Xdotool({"windowsize", std::to_string(w), "50", "50"}), 0);
  got = AwaitClient(w, [](const TClientRect& r) { return r.W < 960; });
  EXPECT_LT(got.W, 960) << "the resize did not reach the window: " << Text(got);
  EXPECT_GE(got.W, hints.min_width) << Text(got);
  EXPECT_GE(got.H, hints.min_height) << Text(got);

  // Full screen and back, twice: the window comes back where it was, at its size; the manager's
  // frame, away while the window was full screen, is not added to it.
  ASSERT_EQ(Xdotool({"windowsize", std::to_string(w), "960", "540"}), 0);
  const TClientRect framed = AwaitClient(w, [](const TClientRect& r) { return r.W == 960 && r.H == 540; });
  ASSERT_EQ(framed.W, 960) << Text(framed);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PressOn(w, "alt+Return");
    got = AwaitClient(w, Covers);
    EXPECT_TRUE(Covers(got)) << "Alt+Enter did not fill the screen: " << Text(got);
    PressOn(w, "alt+Return");
    got = AwaitClient(w, [&](const TClientRect& r) { return r == framed; });
    EXPECT_EQ(got, framed) << Text(got) << " instead of " << Text(framed);
  }
  EndPlayer();

  StartPlayer(Show("clear", Windowed(960, 540, false)));
  w = WaitWindow("clear");
  ASSERT_NE(w, 0u) << Output();
  const TClientRect want{320, 180, 960, 540};
  got = AwaitClient(w, [&](const TClientRect& r) { return r == want; });
  EXPECT_EQ(got, want) << Text(got);
  // Back from full screen, a window without border has none again and is where it was.
  PressOn(w, "alt+Return");
  got = AwaitClient(w, Covers);
  EXPECT_TRUE(Covers(got)) << "Alt+Enter did not fill the screen: " << Text(got);
  PressOn(w, "alt+Return");
  got = AwaitClient(w, [&](const TClientRect& r) { return r == want; });
  EXPECT_EQ(got, want) << Text(got) << " instead of " << Text(want);
  EXPECT_TRUE(test::Await(
      [&] {
        return SlideShownAt({{want.X + 2, want.Y + 2}, {want.X + 480, want.Y + 270}});
      },
      30s))
      << "the slide is not in the window: " << std::hex << Pixel(want.X + 480, want.Y + 270);
  EndPlayer();

  StartPlayer(Show("full", "opt_scr_full=1\n"));
  w = WaitWindow("full");
  ASSERT_NE(w, 0u) << Output();
  got = AwaitClient(w, Covers);
  EXPECT_TRUE(Covers(got)) << Text(got);
  EXPECT_TRUE(test::Await([&] { return SlideShownAt({{2, 2}, {kScreenW - 3, kScreenH - 3}}); }, 30s));
}

// A GIF cut short as slide 1's picture, in the real program: the rows its data gave over the black
// background, or, where its loader refuses it, the grey error picture; never the background alone.
// The 64 x 36 picture fills the 960 x 540 window fifteen times over.
TEST_F(ShowWindowX11, AGifCutShortShowsItsRowsOrTheErrorPicture) {
  const TClientRect window{320, 180, 960, 540};
  // Slide 1 of the show: black, the picture on it, shown long enough to be read.
  const std::string project =
      "[Main]\nminorversion=34\nopt_scr_caption=cut\n" + Windowed(960, 540, false) +
      "[Times]\nopt_slidescount=1\nopt_synchpos1=600000\n"
      "[Slide1]\nbstyle=1\nbcolor=0\nobject Container:Root\nobject I:Image\nGUID=i\nImageName=cut.gif\n"
      "end\nend\n";
  const struct {
    const char* What;
    std::string Gif;
    std::function<bool()> Seen;
  } cases[] = {
      {"64 x 36, cut at half: its top rows", test::CutGif(64, 36, false, 0.5),
       [&] {
         // Picture rows 0 to 16 of 36 at the top, the black background from row 20 down.
         return CountNear(window.X, window.Y + 7, 960, 0xC82828) == 960 &&
                CountNear(window.X, window.Y + 15 * 8 + 7, 960, 0xC82828) == 960 &&
                CountNear(window.X, window.Y + 15 * 28 + 7, 960, 0x000000) == 960;
       }},
      {"2400 x 1600, cut at a quarter: the error picture", test::CutGif(2400, 1600, false, 0.25),
       [&] { return CountNear(window.X, window.Y + 270, 960, 0x646464) > 200; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    StartPlayer(project, {}, {test::TPackItem{"cut.gif", c.Gif}});
    const Window w = WaitWindow("cut");
    ASSERT_NE(w, 0u) << "the show's window did not come up\n" << Output();
    ASSERT_EQ(AwaitClient(w, [&](const TClientRect& r) { return r == window; }), window);
    EXPECT_TRUE(test::Await(c.Seen, 60s)) << "centre " << std::hex << Pixel(window.X + 480, window.Y + 270)
                                          << ", top " << Pixel(window.X + 480, window.Y + 7) << "\n"
                                          << Output();
    EndPlayer();
  }
}

// Under openbox, on an idle machine and on one whose every core is busy, a framed window's client
// area is the show's size in every start, whenever the program learns of the manager's frame:
// before it places the window for the show, between its two placements or after them. The window
// is near the screen's centre, and Alt+Enter takes it to full screen and back to its place and size.
TEST_F(ShowWindowX11, AFramedWindowHasTheShowsSizeInEveryStart) {
  std::string skip;
  if (!StartWindowManager(skip)) GTEST_SKIP() << skip;
  constexpr int kStarts = 10;
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "every core busy" : "an idle machine");
    std::optional<test::TBusyCores> load;
    if (busy) load.emplace();
    std::string lost;
    int lostCount = 0;
    for (int start = 1; start <= kStarts; ++start) {
      StartPlayer(Show("framed", Windowed(960, 540, true)));
      const Window w = WaitWindow("framed");
      ASSERT_NE(w, 0u) << "start " << start << ": the show's window did not come up\n" << Output();
      ASSERT_TRUE(AwaitSlide(w, true))
          << "start " << start << ": no slide in a framed window " << Text(ClientOf(w)) << "\n"
          << Output();
      const ::testing::AssertionResult has = HasTheShowsClientArea(w);
      if (!has) {
        ++lostCount;
        lost += "\n  start " + std::to_string(start) + ": " + has.message();
      } else if (start == kStarts) {
        const TClientRect placed = ClientOf(w);
        PressOn(w, "alt+Return");
        const TClientRect full = AwaitClient(w, Covers);
        EXPECT_TRUE(Covers(full)) << "Alt+Enter did not fill the screen: " << Text(full);
        PressOn(w, "alt+Return");
        const TClientRect back = AwaitClient(w, [&](const TClientRect& r) { return r == placed; });
        EXPECT_EQ(back, placed) << Text(back) << " instead of " << Text(placed);
      }
      EndPlayer();
    }
    EXPECT_EQ(lostCount, 0) << "the client area lost the show's size in " << lostCount << " of " << kStarts
                            << " starts:" << lost;
  }
}

// A stand-in manager notes its frame before it maps the window, late (after the program placed the
// window for the show, fitting the frame into the window's bounds, so that the client area
// shrinks), twice (a wide frame round the client area when it maps the window, a narrower one
// fitted into its bounds later, so that the client area grows) or never: each time the client area
// comes to be the show's size, near the screen's centre.
TEST_F(ShowWindowX11, AFramedWindowHasTheShowsSizeWhenTheFrameIsNotedLateTwiceOrNever) {
  using TFrame = test::TStandInManager::TFrame;
  struct TCase {
    std::string What;
    std::optional<TFrame> AtMap;
    std::optional<TFrame> Later;
  };
  const TFrame title{1, 1, 20, 5};
  const TFrame wide{4, 4, 30, 4};
  const TCase cases[] = {
      {"noted before the window is mapped", title, std::nullopt},
      {"noted late, fitted into the window's bounds", std::nullopt, title},
      {"noted twice", wide, title},
      {"never noted", std::nullopt, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(StartStandIn(c.AtMap)) << "the stand-in manager did not take the screen";
    StartPlayer(Show("framed", Windowed(960, 540, true)));
    const Window w = WaitWindow("framed");
    ASSERT_NE(w, 0u) << "the show's window did not come up\n" << Output();
    ASSERT_TRUE(AwaitSlide(w, c.AtMap.has_value())) << "no slide in the window " << Text(ClientOf(w));
    if (c.Later) {
      ASSERT_TRUE(FStandIn->Reframe(*c.Later, test::TStandInManager::fit_IntoBounds));
    }
    EXPECT_TRUE(HasTheShowsClientArea(w)) << Output();
    EndPlayer();
    FStandIn.reset();
  }
}

}  // namespace
}  // namespace orv
