// The player program on a real X server of the test's own (Xvfb, SDL's x11 driver, key presses from
// xdotool through the server's test extension): the Menu key, the one way into the application menu
// on a desktop without a menu bar, brings the menu up over the playing show, and its first item the
// About box, its rows' texts standing on the menu's own colour; a password typed into the show's
// password box opens the show, a wrong one or none ends the program, and its log says why. What came
// up is read from the server's window list, what the menu shows from the server's screen.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "imaging/qxBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "player/qxViewerUtils.h"
#include "player/tests/PlayerTestShows.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/OwnX.h"
#include "testsupport/Spawn.h"

// Xlib's names are macros (None, Status and others): it comes after every other header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orv {
namespace {

// The program started on the display with the show and the options; its process id, -1 when it did
// not start.
pid_t StartPlayer(const std::string& display, const std::string& show, const std::string& outFile,
                  const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {ORV_PLAYER_PROGRAM, show};
  args.insert(args.end(), options.begin(), options.end());
  // SDL's x11 driver keeps a D-Bus connection for the process's life: no leak check of the program.
  // The open-file dialog, should the show not open, is answered "cancelled" at once.
  test::TSpawnOptions spawn;
  spawn.Environment =
      test::EnvironmentWith({"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                             "ASAN_OPTIONS=detect_leaks=0", "ORV_DIALOG_PROGRAM=/bin/false"});
  spawn.In = test::TChildStream::Null();
  spawn.Out = test::TChildStream::File(outFile);
  return test::Spawn(args, spawn);
}

// How far a colour lies from another: the largest difference of a channel.
int32_t Distance(const TFColorA& a, const TFColorA& b) {
  int32_t d = 0;
  for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int32_t(a[k]) - int32_t(b[k])));
  return d;
}
// Pixels this far from the menu's colour are ink of a row's text (the menu's divider is fainter).
constexpr int32_t kInk = 160;

// The colour most pixels of a picture have.
TFColorA MostCommonColour(TDirectBitmap* picture) {
  std::map<uint32_t, int32_t> counts;
  for (const TFColorALine& row : picture->Rows32)
    for (const TFColorA& p : row) ++counts[uint32_t(p.B) | uint32_t(p.G) << 8 | uint32_t(p.R) << 16];
  uint32_t best = 0;
  int32_t most = 0;
  for (const auto& [colour, count] : counts)
    if (count > most) {
      most = count;
      best = colour;
    }
  return TFColorA{uint8_t(best), uint8_t(best >> 8), uint8_t(best >> 16), 255};
}

// A band of picture rows that hold ink, with the box of its ink.
struct TInkBand {
  int32_t Top, Bottom, Left, Right;
};

// The bands of rows that hold ink (pixels far from Background) from the top down: each is one menu
// row's text.
std::vector<TInkBand> InkBands(TDirectBitmap* picture, const TFColorA& background) {
  std::vector<TInkBand> bands;
  for (int32_t y = 0; y < picture->Height;) {
    TInkBand band{y, y, picture->Width, -1};
    while (band.Bottom < picture->Height) {
      bool ink = false;
      for (int32_t x = 0; x < picture->Width; ++x)
        if (Distance(picture->Rows32[band.Bottom][x], background) >= kInk) {
          ink = true;
          band.Left = std::min(band.Left, x);
          band.Right = std::max(band.Right, x);
        }
      if (!ink) break;
      ++band.Bottom;
    }
    if (band.Bottom == y) {
      ++y;
      continue;
    }
    bands.push_back(band);
    y = band.Bottom;
  }
  return bands;
}

class ApplicationMenuX11 : public test::TOnOwnX<> {
 protected:
  ApplicationMenuX11() : TOnOwnX("800x600x24") {}
  // The menu of the program as the server shows it: its window (a top-level window of the program
  // without a title), read back from the screen once it holds text; nil until then.
  TRef<TDirectBitmap> MenuPicture(Display* server) {
    const Window root = DefaultRootWindow(server);
    const Atom pidAtom = XInternAtom(server, "_NET_WM_PID", False);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(server, root, &rootReturn, &parent, &children, &count)) return nullptr;
    TRef<TDirectBitmap> result;
    for (unsigned int i = 0; i < count && !result; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(server, children[i], &a) || a.map_state != IsViewable) continue;
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      long pid = -1;
      if (XGetWindowProperty(server, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                             &after, &data) == Success &&
          data && n == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
      if (data) XFree(data);
      XTextProperty name{};
      bool titled = false;
      if (XGetWMName(server, children[i], &name) && name.value) {
        titled = name.nitems > 0;
        XFree(name.value);
      }
      if (pid != FPid || titled) continue;
      XImage* image =
          XGetImage(server, root, a.x, a.y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
      if (!image) continue;
      TRef<TDirectBitmap> picture = New<TDirectBitmap>(a.width, a.height, PF_BGRA8);
      bool ink = false;
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          TFColorA& c = picture->Rows32[size_t(y)][size_t(x)];
          c = TFColorA{uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), 255};
          ink = ink || std::max({c.R, c.G, c.B}) < 0x40;
        }
      XDestroyImage(image);
      if (ink) result = picture;
    }
    if (children) XFree(children);
    return result;
  }

  // xdotool with the arguments, waiting at most 30 s (a window that never comes fails the step);
  // its exit status.
  int Xdotool(const std::vector<std::string>& args) { return X.Tool(args); }
  // A visible window of the program whose title matches Pattern is listed by the server, waiting
  // for it at most 30 s; with Focus it gets the keyboard.
  bool Listed(const std::string& pattern, bool focus = false) {
    std::vector<std::string> args = {
        "search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(FPid), "--name", pattern};
    if (focus) args.insert(args.end(), {"windowfocus", "--sync", "%1"});
    // xdotool ends with an X error when a window it is looking at goes meanwhile (a tooltip, a
    // window the program replaces): the search starts again.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      if (Xdotool(args) == 0) return true;
      if (std::chrono::steady_clock::now() > limit) return false;
    }
  }
  // No visible window of the program has a title that matches Pattern, waiting for that at most 30 s.
  bool Gone(const std::string& pattern) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(FPid), "--name", pattern}) ==
           0)
      if (std::chrono::steady_clock::now() > limit) return false;
    return true;
  }
  // Waits at most a minute for the program to end; false when it did not (TearDown ends it).
  bool Ended(int& status) {
    test::TGate gate;
    std::thread waiter([&] {
      waitpid(FPid, &status, 0);
      gate.Open();
    });
    const bool ended = gate.Wait(std::chrono::seconds(60));
    if (!ended) kill(FPid, SIGKILL);
    waiter.join();
    FPid = -1;
    return ended;
  }
  // The program goes before its X server.
  void TearDown() override {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  // The program on the test's own X server with a show whose window is "menu test", that window
  // focused.
  void StartMenuTestShow() {
    const std::string show = test::WritePackedShow(
        Dir.File("menu.orvandel"),
        test::ColourShowText("minorversion=34\nopt_repeat=repeat\nopt_scr_caption=menu test\n",
                             test::RedBlue()));
    FPid = StartPlayer(X.Name(), show, Dir.File("out.txt"));
    ASSERT_GT(FPid, 0);
    ASSERT_TRUE(Listed("^menu test$", true)) << "the show's window did not come up\n"
                                             << test::FileContent(Dir.File("out.txt"));
  }

  pid_t FPid = -1;
};

TEST_F(ApplicationMenuX11, TheMenuKeyOpensTheApplicationMenuAndItsAboutBox) {
  StartMenuTestShow();
  if (HasFatalFailure()) return;

  // The menu: a window of its own without a title over the show, a pop-up the desktop leaves to the
  // program.
  const Window show = X.FindNamed("menu test");
  ASSERT_EQ(Xdotool({"key", "Menu"}), 0);
  ASSERT_TRUE(Listed("^$", true)) << "no menu came up";
  const Window menu = X.FindInTree([&](Window w) { return X.PidOf(w) == FPid && X.NameOf(w) == ""; });
  EXPECT_TRUE(X.OverrideRedirect(menu));
  EXPECT_EQ(X.WindowType(menu), "_NET_WM_WINDOW_TYPE_POPUP_MENU");
  EXPECT_EQ(X.TransientFor(menu), show);
  // Its first item is About: a dialog of the show's window.
  ASSERT_EQ(Xdotool({"key", "Down", "Return"}), 0);
  const std::string product = test::N(qxViewerUtils::GetProductName());
  ASSERT_TRUE(Listed("^" + product + "$", true)) << "no About box came up";
  const Window box = X.FindNamed(product);
  EXPECT_EQ(X.WindowType(box), "_NET_WM_WINDOW_TYPE_DIALOG");
  EXPECT_EQ(X.TransientFor(box), show);
  // The box closes and the show goes on; Ctrl+Q ends the program.
  ASSERT_EQ(Xdotool({"key", "Escape"}), 0);
  ASSERT_TRUE(Gone("^" + test::N(qxViewerUtils::GetProductName()) + "$")) << "the About box stayed";
  ASSERT_TRUE(Listed("^menu test$", true));
  ASSERT_EQ(Xdotool({"key", "ctrl+q"}), 0);
  int status = 0;
  ASSERT_TRUE(Ended(status)) << "Ctrl+Q did not end the program";
  EXPECT_TRUE(WIFEXITED(status)) << test::FileContent(Dir.File("out.txt"));
}

// The menu's rows show their texts with the ink only: between the letters of every row lies the
// menu's own colour, read back from the server.
TEST_F(ApplicationMenuX11, BetweenTheLettersOfTheMenuRowsLiesTheMenusColour) {
  StartMenuTestShow();
  if (HasFatalFailure()) return;
  // The pointer out of the menu's way, so that no row is lit by it.
  ASSERT_EQ(Xdotool({"mousemove", "0", "0"}), 0);
  ASSERT_EQ(Xdotool({"key", "Menu"}), 0);
  ASSERT_TRUE(Listed("^$", true)) << "no menu came up";

  Display* server = X.Server;
  // The menu's picture once both rows are drawn (ink as dark as text in two bands): on a slow build
  // the server may show the menu's window before its last row is painted.
  TRef<TDirectBitmap> menu;
  std::vector<TInkBand> bands;
  TFColorA background{};
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    menu = MenuPicture(server);
    if (!menu) continue;
    background = MostCommonColour(menu.Get());
    bands = InkBands(menu.Get(), background);
  } while (bands.size() < 2 && std::chrono::steady_clock::now() < limit);
  ASSERT_NE(menu, nullptr) << "the menu's rows were not drawn";
  ASSERT_EQ(bands.size(), 2u) << "About and Quit";

  // Each band's ink box holds one row's text, ink only over the menu's colour.
  for (size_t i = 0; i < bands.size(); ++i) {
    const TInkBand& band = bands[i];
    TFColorA ink = background;
    for (int32_t r = band.Top; r < band.Bottom; ++r)
      for (int32_t x = band.Left; x <= band.Right; ++x)
        if (Distance(menu->Rows32[r][x], background) > Distance(ink, background)) ink = menu->Rows32[r][x];
    EXPECT_TRUE(test::TextInkOnlyOver(menu.Get(), band.Left, band.Top, band.Right + 1 - band.Left,
                                      band.Bottom - band.Top, background, ink, 4))
        << "the text of the menu's row " << i + 1;
  }
}

// A password with capitals, punctuation and an underscore typed into the show's password box opens
// the show.
TEST_F(ApplicationMenuX11, ATypedPasswordOpensTheShow) {
  const std::string show = test::WritePackedShow(
      Dir.File("pass.orvandel"),
      test::ColourShowText("minorversion=34\nopt_repeat=repeat\nopt_scr_caption=pass test\nopt_usepass=1\n"
                           "opt_pass=Open_Sesame-42!\n",
                           test::RedBlue()));
  FPid = StartPlayer(X.Name(), show, Dir.File("out.txt"));
  ASSERT_GT(FPid, 0);
  ASSERT_TRUE(Listed("^Password required$", true)) << "no password box came up\n"
                                                   << test::FileContent(Dir.File("out.txt"));
  // A dialog of the program's window, for the desktop's window manager.
  const Window box = X.FindNamed("Password required");
  EXPECT_EQ(X.WindowType(box), "_NET_WM_WINDOW_TYPE_DIALOG");
  EXPECT_EQ(X.PidOf(X.TransientFor(box)), long(FPid)) << "the box belongs to no window of the program";
  ASSERT_EQ(Xdotool({"type", "Open_Sesame-42!"}), 0);
  ASSERT_EQ(Xdotool({"key", "Return"}), 0);
  EXPECT_TRUE(Listed("^pass test$")) << "the show did not open\n" << test::FileContent(Dir.File("out.txt"));
}

// A refused password ends the program as a failed start (status 2) with no message of its own; the
// log says which refusal it was, and holds neither what was typed nor the show's password.
TEST_F(ApplicationMenuX11, ARefusedPasswordEndsTheProgramAndTheLogSaysWhy) {
  const std::string show = test::WritePackedShow(
      Dir.File("locked.orvandel"),
      test::ColourShowText("minorversion=34\nopt_repeat=repeat\nopt_scr_caption=locked\nopt_usepass=1\n"
                           "opt_pass=Open_Sesame-42!\n",
                           test::RedBlue()));
  struct TCase {
    const char* Name;
    const char* Key;  // pressed after the text was typed into the box
    std::string Why;
  };
  const TCase cases[] = {
      {"wrong", "Return", "the password typed is not the show's"},
      {"cancelled", "Escape", "the password box was closed without a password"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string out = Dir.File(std::string(c.Name) + ".txt");
    FPid = StartPlayer(X.Name(), show, out, {"-log"});
    ASSERT_GT(FPid, 0);
    ASSERT_TRUE(Listed("^Password required$", true)) << "no password box came up\n" << test::FileContent(out);
    ASSERT_EQ(Xdotool({"type", "Wrong_Guess-7"}), 0);
    ASSERT_EQ(Xdotool({"key", c.Key}), 0);
    int status = 0;
    ASSERT_TRUE(Ended(status)) << "the program did not end\n" << test::FileContent(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    const std::string log = test::FileContent(out);
    EXPECT_NE(log.find("Can`t open show \"" + show + "\": " + c.Why), std::string::npos) << log;
    EXPECT_NE(log.find("No show opened: the program ends"), std::string::npos) << log;
    EXPECT_EQ(log.find("Wrong_Guess"), std::string::npos) << log;
    EXPECT_EQ(log.find("Open_Sesame"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace orv
