// The player program on an X server of the test's own (Xvfb, SDL's x11 driver), with a frame counter
// preloaded into it (tests/presents/PresentCounter.cpp, which counts every SDL_GL_SwapWindow), in the
// states where nothing on its screen changes: a show played to its end (on a plain slide and on a
// clip's last frame) or sent there with End, paused with Space (with and without its navigation
// panel), held at a pausing slide, on a clip that is a pipe nobody writes (refused unopened: its error
// picture), under a modal box and under a help dialog, and with its menu open. In each the program presents
// no frame and uses at most 5 % of a core over 5 s (its CPU time read from /proc); the figures are printed.
// What moves keeps moving, read back from the server's screen: a dissolve of 10 s, a clip, an animated GIF, a
// box along its key frames, the help dialog fading in and the navigation panel fading in and out; a still
// window that is covered and uncovered, resized or sent to full screen gets a fresh picture and is still
// again, and under a compositing manager (mutter) its picture is back within a second of every exposure.
//
// The still figures are measurements over a span of 5 s, taken once the program has presented
// nothing for a second (a frame under way when the state is reached is not counted); a program that
// keeps presenting never gets there and is measured as it is after 20 s.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/tests/FFmpegTestSupport.h"
#include "media/tests/MediaTestSupport.h"
#include "player/qxViewerUtils.h"
#include "player/tests/NavBarTestOwner.h"
#include "player/tests/PlayerProcess.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/TestSupport.h"

// Xlib's names are macros (None, Status and others): it comes after every other header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orv {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int kShowW = 320, kShowH = 180;
// How long the program may take to show its window and first slide: a checked build on a busy machine.
constexpr auto kStartLimit = 90s;
// How long a state may take to be reached once it was asked for.
constexpr auto kStateLimit = 60s;
// The span a still state is measured over, and what the program may use of a core meanwhile.
constexpr auto kStillSpan = 5s;
// At most 5 % of a core. The address-checked build pays for every allocation, lock and wake-up of
// the program's threads (the main loop's turn, the sound device's callback, the feeder) on top of
// the work itself: there the still program measured 2.2 to 5.4 % in parallel test runs on two and
// eight cores (a single span up to 6.4 % on two cores busy with other tests and this test's own
// load, hence the spans ExpectStill measures again), so the bound there is a fifth more. In that build a
// modal window or menu that looks for events every millisecond measured 6.2 and 7.0 %, a show that presents
// its unchanged picture 10 to 22 %.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kMaxCorePercent = 6.0;
#else
constexpr double kMaxCorePercent = 5.0;
#endif
// While the show plays, its clock runs and the animator turns every 15 ms to learn whether anything
// is due; a turn that finds nothing presents nothing but costs its look. In the checked builds the
// still slides of a playing show measured about 1.3 times what the same program costs paused, so
// their bound is half as much again: a program that presents the picture again (20 to 30 %) or
// spins still fails it.
constexpr double kMaxPlayingCorePercent = 1.5 * kMaxCorePercent;
// Under the thread checker every lock and every wake-up of the program's threads costs many times
// what it costs otherwise: its share of a core is printed but not held to the bound there.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCpuBound = false;
#else
constexpr bool kCpuBound = true;
#endif

// The slide colours as a project writes them (blue in the high byte).
constexpr char kRed[] = "255", kGreen[] = "65280", kBlue[] = "16711680";

// A slide of the colour lasting until End (ms), with Extra lines in its section and Objects inside its
// root container.
struct TSlide {
  TSlide(std::string colour, int end, std::string extra = {}, std::string objects = {})
      : Colour(std::move(colour)), End(end), Extra(std::move(extra)), Objects(std::move(objects)) {}
  std::string Colour;
  int End = 0;
  std::string Extra;
  std::string Objects;
};

// A project of the slides in a window of 320 x 180 without border, called Caption; Main holds more
// keys of its [Main] section and Tail more sections.
std::string Project(const std::string& caption, const std::string& main, const std::vector<TSlide>& slides,
                    const std::string& tail = {}) {
  std::string text = "[Main]\nminorversion=34\nopt_scr_caption=" + caption +
                     "\nopt_scr_full=0\nopt_scr_width=" + std::to_string(kShowW) +
                     "\nopt_scr_height=" + std::to_string(kShowH) + "\n" + main;
  text += "[Times]\nopt_slidescount=" + std::to_string(slides.size()) + "\n";
  for (size_t i = 0; i < slides.size(); ++i)
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(slides[i].End) + "\n";
  for (size_t i = 0; i < slides.size(); ++i)
    text += "[Slide" + std::to_string(i + 1) + "]\nbstyle=1\nbcolor=" + slides[i].Colour + "\n" +
            slides[i].Extra + "object Container:Root\n" + slides[i].Objects + "end\n";
  return text + tail;
}

// The navigation panel of the tests: a bar of grey cells holding two orange buttons, 36 pixels high
// along the bottom of the window, written into Dir; Main holds more keys, Objects the slide's objects.
std::string NavPanelShow(const test::TTempDir& dir, const std::string& main,
                         const std::string& objects = {}) {
  test::WritePicture(dir.File("cells.png"), 8, 40, {{TRect{0, 0, 8, 40}, test::Opaque(40, 40, 40)}});
  test::WritePicture(dir.File("a.png"), 46, 128, {{TRect{0, 0, 46, 128}, test::Opaque(200, 100, 0)}});
  std::string bar =
      "[Common]\nColsCount=1\nRowsCount=1\n"
      "[CellWithObjects]\nCell=1,1\nLeftOffset=10\nTopOffset=4\nRightOffset=10\nBottomOffset=4\n"
      "[Cell(1:1)]\nBounds=0,0,8,40\nflnm_Texture=cells.png\nTextureType=Repeat\n"
      "[Objects]\nCount=2\n[Object1]\nSpace=5\n[Object2]\nSpace=5\n";
  for (const char* name : {"home", "forward"})
    bar += std::string("[Action-") + name +
           "]\nBgTextureNormalBounds=0,0,30,32\nflnm_BgTextureNormal=a.png\n"
           "BtnTextureNormalBounds=30,0,16,16\nflnm_BtnTextureNormal=a.png\n";
  test::MakeFile(dir.File("bar.ini"), bar);
  return Project(
      "still",
      "opt_repeat=stop\nopt_fcp=1\nopt_cp=Bottom\nopt_nav_viewscale=20\nopt_newnavbuttons_count=2\n"
      "opt_newnavbutton1=home\nopt_newnavbutton2=forward\nopt_nav_inifile=" +
          dir.File("bar.ini") + "\n" + main,
      {{kRed, 60000, "", objects}});
}
// A point of the window on the panel's first button, and what the panel shows there.
constexpr int kPanelX = 140, kPanelY = kShowH - 20;

// A small white box that moves along the slide's top from the show's start for Length ms: while it
// moves the picture changes at every turn, and the test reads the rate this machine reaches from it.
std::string RateProbe(int length) {
  return "object Probe:Box\nGUID=probe\nSize=200,200\nColor1=255,255,255\nColor2=255,255,255\n"
         "object KeyPoint1:KeyPoint\nTime=0\nPosition=-70,-60\nScaleX=10\nScaleY=10\nend\n"
         "object KeyPoint2:KeyPoint\nTime=" +
         std::to_string(length) + "\nPosition=70,-60\nScaleX=10\nScaleY=10\nend\nend\n";
}
// How long the rate probe moves: the test measures a second of it once it sees the show.
constexpr int kProbeMs = 4000;

// A video object in the middle of the slide, at Scale %, showing the clip File.
std::string ClipObject(const std::string& file, int duration, int scale) {
  return "object Clip:Video\nGUID=clip\nFileName=" + file + "\nDuration=" + std::to_string(duration) +
         "\nobject KeyPoint1:KeyPoint\nTime=0\nScaleX=" + std::to_string(scale) +
         "\nScaleY=" + std::to_string(scale) + "\nend\nend\n";
}

// The example show's clip: a turning colour wheel, a bouncing ball and the frame's number.
std::string ExampleClip() {
  return std::string(ORV_SOURCE_DIR) + "/examples/demo/clip.mp4";
}

int Channel(unsigned long p, int shift) {
  return int((p >> shift) & 0xFF);
}
// Whether the screen's colour is near (R, G, B).
bool Near(unsigned long p, int r, int g, int b, int tolerance = 40) {
  return p != 0xFFFFFFFF && std::abs(Channel(p, 16) - r) <= tolerance &&
         std::abs(Channel(p, 8) - g) <= tolerance && std::abs(Channel(p, 0) - b) <= tolerance;
}
bool IsRed(unsigned long p) {
  return Near(p, 255, 0, 0);
}
bool IsBlue(unsigned long p) {
  return Near(p, 0, 0, 255);
}
bool IsPanel(unsigned long p) {
  return Near(p, 200, 100, 0);
}
bool IsGreen(unsigned long p) {
  return Near(p, 0, 255, 0);
}
// The help dialog's box when it has faded in wholly.
bool IsDialogGreen(unsigned long p) {
  return Near(p, 0, 255, 0, 8);
}

// What the program used over a span: its CPU time as a share of one core, and the frames it presented.
struct TFigures {
  double CorePercent = 0;
  uint64_t Frames = 0;
};

class StillShows : public test::TOnOwnX<> {
 public:
  // The steps of the cases below use what follows.
  StillShows() : TOnOwnX("640x480x24") {}
  void TearDown() override { Player.reset(); }

  // Starts the program with the project and waits for its window, called Caption. More files of the
  // show are written by the caller beside it first.
  bool Start(const std::string& caption, const std::string& project) {
    CountFile = Dir.File("presents");
    const std::string show = Dir.File("show.zyl");
    test::MakeFile(show, project);
    Player = std::make_unique<test::TPlayerProcess>(Dir, "player");
    // The counter comes before the sanitizer's run time in the list of loaded libraries.
    if (!Player->Start(
            {"-filename", show},
            X.Env({"LD_PRELOAD=" ORV_PRESENT_COUNTER, "ORV_PRESENT_COUNT=" + CountFile,
                   "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0", "ORV_DIALOG_PROGRAM=/bin/false"})))
      return false;
    Show = X.Windows->WaitFor(caption, kStartLimit);
    return Show != 0;
  }
  std::string Output() const { return Player ? Player->Out() + Player->Err() : std::string(); }

  // The frames the program presented so far (every window of it).
  uint64_t Presents() const {
    std::ifstream in(CountFile, std::ios::binary);
    uint64_t count = 0;
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    return in ? count : 0;
  }
  // The CPU time the program used so far (every thread), in seconds.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(Player->Pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which may hold spaces and ends with the last ')': state is
    // the first of them, utime and stime the 12th and 13th.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
      if (i >= 12) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
  }

  // The screen's colour at a point of the show window's client area.
  unsigned long Pixel(int x, int y) { return X.WindowPixel(Show, x, y); }
  unsigned long Centre() { return Pixel(kShowW / 2, kShowH / 2); }
  bool AwaitCentre(bool (*colour)(unsigned long), std::chrono::seconds limit = kStateLimit) {
    return test::Await([&] { return colour(Centre()); }, limit);
  }

  // Waits until the program has presented nothing for a second, at most Limit; false when it kept
  // presenting.
  bool Settle(std::chrono::seconds limit = 20s) {
    const auto end = TClock::now() + limit;
    uint64_t last = Presents();
    auto since = TClock::now();
    while (TClock::now() < end) {
      std::this_thread::sleep_for(100ms);
      const uint64_t now = Presents();
      if (now != last) {
        last = now;
        since = TClock::now();
      } else if (TClock::now() - since >= 1s) {
        return true;
      }
    }
    return false;
  }
  // The program's use over the span from now.
  TFigures Measure(std::chrono::seconds span = kStillSpan) {
    const uint64_t frames = Presents();
    const double cpu = CpuSeconds();
    const auto start = TClock::now();
    std::this_thread::sleep_until(start + span);
    const double wall = std::chrono::duration<double>(TClock::now() - start).count();
    return TFigures{100.0 * (CpuSeconds() - cpu) / wall, Presents() - frames};
  }
  // The program, in a state where nothing on its screen changes, presents nothing and uses at most
  // 5 % of a core over 5 s (a fifth more in the address-checked build). The figures are printed.
  // What the machine does beside the program (the parallel test run, this test's own load on every
  // core) adds to what a span costs it, never takes away: a span over the bound is measured again,
  // three spans at most, and the lowest share counts, while every span must present nothing. A
  // program that presents its picture again or keeps a loop spinning pays for it in every span.
  // A state that lasts only a while (a slide between two transitions) is measured over a shorter
  // Length, and at most Spans times.
  void ExpectStill(const std::string& what, std::chrono::seconds length = kStillSpan, int spans = 3,
                   double maxPercent = kMaxCorePercent) {
    const bool settled = Settle();
    double lowest = 0;
    for (int span = 1; span <= spans; ++span) {
      const TFigures f = Measure(length);
      std::printf("[ still    ] %s: %.1f %% of a core, %llu frames in %lld s%s\n", what.c_str(),
                  f.CorePercent, static_cast<unsigned long long>(f.Frames),
                  static_cast<long long>(length.count()), settled ? "" : " (never stopped presenting)");
      EXPECT_EQ(f.Frames, 0u) << what << ": the unchanged picture was presented again";
      lowest = span == 1 ? f.CorePercent : std::min(lowest, f.CorePercent);
      if (!kCpuBound || lowest <= maxPercent || f.Frames != 0) break;
    }
    if (kCpuBound) {
      EXPECT_LE(lowest, maxPercent) << what << ": the still program kept a core busy";
    }
  }

  // The rate at which this machine lets the program present, in frames a second: its presents over
  // a second in which its picture changes at every turn (while a show's rate probe moves). A fade of
  // a given length gets as many frames as that rate gives it, however slow or busy the machine.
  double RateReached() {
    const TFigures f = Measure(1s);
    return double(f.Frames);
  }
  // The frames a fade of Length must have been presented in at Rate: a third of what the rate gives
  // it, and a step on the way and the end at least (on two busy cores, the slowest machine the tests
  // run on, the help dialog's fade of 200 ms got two).
  static uint64_t FadeFramesWanted(double rate, std::chrono::milliseconds length) {
    return std::max<uint64_t>(2, uint64_t(rate * double(length.count()) / 1000 / 3));
  }
  // Whether a fade of Length was presented frame by frame: in as many Frames as the Rate gives it, or
  // in Steps read back from the screen. The rate is measured before the fade and the machine's load
  // may change meanwhile; a program that presents fewer frames then shows each the longer, and the
  // test that reads the screen sees one at least. A fade shown at once (one frame, no step) fails on
  // any machine. The figures are printed.
  void ExpectFrameByFrame(const std::string& what, uint64_t frames, double rate,
                          std::chrono::milliseconds length, int steps) {
    const uint64_t wanted = FadeFramesWanted(rate, length);
    std::printf(
        "[ fade     ] %s: %llu frames in %lld ms (%d steps read back), %llu wanted at %.0f frames a "
        "second\n",
        what.c_str(), static_cast<unsigned long long>(frames), static_cast<long long>(length.count()), steps,
        static_cast<unsigned long long>(wanted), rate);
    EXPECT_TRUE(frames >= wanted || steps >= 1) << what << " was not presented frame by frame";
  }

  // The steps of a fade read back from the screen: polls Look every few milliseconds until it shows
  // what Ended accepts, at most Limit, and answers how many colours it showed on the way that are
  // neither what Started nor what Ended accepts.
  int FadeSteps(const std::function<unsigned long()>& look, bool (*started)(unsigned long),
                bool (*ended)(unsigned long), std::chrono::seconds limit = kStateLimit) {
    const auto end = TClock::now() + limit;
    std::set<unsigned long> between;
    for (unsigned long now = look(); !ended(now) && TClock::now() < end; now = look()) {
      if (now != 0xFFFFFFFF && !started(now)) between.insert(now);
      std::this_thread::sleep_for(2ms);
    }
    return int(between.size());
  }

  // Polls Look every 40 ms until it has changed Wanted times, at most Limit: how often it changed.
  int Changes(const std::function<unsigned long()>& look, int wanted, std::chrono::seconds limit = 30s) {
    const auto end = TClock::now() + limit;
    unsigned long last = look();
    int changes = 0;
    while (changes < wanted && TClock::now() < end) {
      std::this_thread::sleep_for(40ms);
      const unsigned long now = look();
      if (now != last) ++changes;
      last = now;
    }
    return changes;
  }
  // The colours along the row Y of the window, folded into one number.
  unsigned long RowLook(int y) {
    XImage* row = XGetImage(X.Server, Show, 0, y, kShowW, 1, AllPlanes, ZPixmap);
    if (!row) return 0;
    unsigned long look = 0;
    for (int x = 0; x < kShowW; ++x) look = look * 1000003u + XGetPixel(row, x, 0);
    XDestroyImage(row);
    return look;
  }
  // Where along the row Y of the window the white pixels lie, on the average; -1 without any.
  int WhiteAt(int y) {
    XImage* row = XGetImage(X.Server, Show, 0, y, kShowW, 1, AllPlanes, ZPixmap);
    if (!row) return -1;
    long sum = 0, count = 0;
    for (int x = 0; x < kShowW; ++x)
      if (Near(XGetPixel(row, x, 0), 255, 255, 255, 60)) {
        sum += x;
        ++count;
      }
    XDestroyImage(row);
    return count ? int(sum / count) : -1;
  }

  // How many colours (up to 3) a window of the program shows on a grid of points over it, read back
  // from the screen; 0 when it is not shown.
  int Colours(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(X.Server, w, &a) || a.map_state != IsViewable) return 0;
    std::set<unsigned long> seen;
    for (int y = 1; y < 16 && seen.size() < 3; ++y)
      for (int x = 1; x < 16 && seen.size() < 3; ++x) {
        const unsigned long p = X.WindowPixel(w, a.width * x / 16, a.height * y / 16);
        if (p != 0xFFFFFFFF) seen.insert(p);
      }
    return int(seen.size());
  }

  // Whether the program shows a window besides the show's (a menu, a box) and every such window has
  // been painted: mapped is not yet painted, and on a busy machine the first picture may come a
  // while later.
  bool OthersPainted() {
    int others = 0;
    for (Window w : X.Windows->OfClass("orvandel-player")) {
      XWindowAttributes a;
      if (w == Show || !XGetWindowAttributes(X.Server, w, &a) || a.map_state != IsViewable) continue;
      if (Colours(w) < 2) return false;
      ++others;
    }
    return others > 0;
  }

  // Keys pressed in the show's window.
  void Press(const std::vector<std::string>& keys) { ASSERT_EQ(X.Keys(Show, keys), 0); }
  // xdotool with Args: its exit status.
  int Tool(const std::vector<std::string>& args) { return X.Tool(args); }
  // A window of the server called Name, waiting at most Limit; 0 at the limit.
  Window WaitWindow(const std::string& name, std::chrono::seconds limit) {
    return X.Windows->WaitFor(name, limit);
  }

  std::unique_ptr<test::TPlayerProcess> Player;
  std::string CountFile;
  Window Show = 0;
};

// ---------------------------------------------------------------------------------------------
// Still states, every way they are reached

// One way into a still state: the show, what is done once its window is up, and how the test sees
// that the state was reached.
struct TStillCase {
  const char* What;
  std::function<std::string(const test::TTempDir& dir)> Show;
  std::function<void(StillShows& test)> Enter;
};

class StillStates : public StillShows, public ::testing::WithParamInterface<TStillCase> {};

std::string PlainThree(const std::string& caption, const std::string& main, int last) {
  return Project(caption, "opt_repeat=stop\n" + main, {{kRed, 1000}, {kGreen, 2000}, {kBlue, 2000 + last}});
}

const TStillCase kStillCases[] = {
    {"a show played to its end", [](const test::TTempDir&) { return PlainThree("still", "", 1000); },
     [](StillShows& t) { ASSERT_TRUE(t.AwaitCentre(IsBlue)) << "the last slide never came"; }},
    {"a show played to its end on a clip's last frame",
     [](const test::TTempDir&) {
       return Project("still", "opt_repeat=stop\n",
                      {{kRed, 1000}, {kGreen, 2000}, {kBlue, 3500, "", ClipObject(ExampleClip(), 3000, 30)}});
     },
     [](StillShows& t) {
       // The clip lies over the middle of the blue slide.
       ASSERT_TRUE(test::Await([&] { return IsBlue(t.Pixel(2, 2)); }, kStateLimit))
           << "the clip's slide never came";
     }},
    {"a show sent to its end with End",
     [](const test::TTempDir&) {
       return Project("still", "opt_repeat=stop\n", {{kRed, 60000}, {kGreen, 120000}, {kBlue, 121000}});
     },
     [](StillShows& t) {
       ASSERT_TRUE(t.AwaitCentre(IsRed));
       t.Press({"End"});
       ASSERT_TRUE(t.AwaitCentre(IsBlue)) << "End did not go to the last slide";
     }},
    {"a show paused with Space",
     [](const test::TTempDir&) {
       return Project("still", "opt_repeat=stop\n", {{kRed, 60000}});
     },
     [](StillShows& t) {
       ASSERT_TRUE(t.AwaitCentre(IsRed));
       t.Press({"space"});
     }},
    {"a show paused with Space, its navigation panel shown",
     [](const test::TTempDir& dir) { return NavPanelShow(dir, ""); },
     [](StillShows& t) {
       ASSERT_TRUE(t.AwaitCentre(IsRed));
       ASSERT_TRUE(test::Await([&] { return IsPanel(t.Pixel(kPanelX, kPanelY)); }, kStateLimit))
           << "the navigation panel never showed";
       t.Press({"space"});
     }},
    {"a show held at a pausing slide",
     [](const test::TTempDir&) {
       return Project("still", "opt_repeat=stop\n",
                      {{kRed, 1000, "Pers_EndAction=pause\n"}, {kGreen, 60000}});
     },
     [](StillShows& t) { ASSERT_TRUE(t.AwaitCentre(IsRed)); }},
    {"a show whose clip is a pipe nobody writes",
     [](const test::TTempDir& dir) {
       // A pipe that nobody writes, which a read would wait on for ever: the clip is refused without
       // being opened, and its slide comes at its time with the error picture; the show ends there.
       const std::string pipe = dir.File("never.mp4");
       EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
       return Project("still", "opt_repeat=stop\n",
                      {{kRed, 1000}, {kBlue, 2000, "", ClipObject(pipe, 1000, 30)}});
     },
     [](StillShows& t) {
       // Measured once the clip's slide has come: the red slide before it is still only for its
       // second (which a test that looks late may never see). The clip lies over the slide's middle.
       ASSERT_TRUE(test::Await([&] { return IsBlue(t.Pixel(2, 2)); }, kStateLimit))
           << "the clip's slide did not come";
     }},
    {"a show under its open menu",
     [](const test::TTempDir&) {
       return Project("still", "opt_repeat=stop\n", {{kRed, 60000}});
     },
     [](StillShows& t) {
       ASSERT_TRUE(t.AwaitCentre(IsRed));
       t.Press({"Menu"});
       // The menu is a window of the program without a name, and it holds the program until closed.
       ASSERT_TRUE(test::Await(
           [&] {
             return t.Tool({"search", "--onlyvisible", "--pid", std::to_string(t.Player->Pid), "--name",
                            "^$"}) == 0;
           },
           kStateLimit))
           << "no menu came up";
       ASSERT_TRUE(test::Await([&] { return t.OthersPainted(); }, kStateLimit)) << "the menu was not painted";
     }},
    {"a show under a modal box",
     [](const test::TTempDir&) {
       return Project("still", "opt_repeat=stop\n", {{kRed, 60000}});
     },
     [](StillShows& t) {
       ASSERT_TRUE(t.AwaitCentre(IsRed));
       // The application menu's first item is the About box, a modal window over the show.
       t.Press({"Menu"});
       // The menu is the newest window of the program without a name.
       ASSERT_TRUE(test::Await(
           [&] {
             return t.Tool({"search", "--onlyvisible", "--pid", std::to_string(t.Player->Pid), "--name", "^$",
                            "windowfocus", "--sync", "%-1"}) == 0;
           },
           kStateLimit))
           << "no menu came up";
       ASSERT_EQ(t.Tool({"key", "Down", "Return"}), 0);
       ASSERT_NE(t.WaitWindow(test::N(qxViewerUtils::GetProductName()), kStateLimit), 0u)
           << "no About box came up";
       ASSERT_TRUE(test::Await([&] { return t.OthersPainted(); }, kStateLimit))
           << "the About box was not painted";
     }},
};

TEST_P(StillStates, PresentNothingAndLeaveTheCoreIdle) {
  if (!Ready()) return;
  const TStillCase& c = GetParam();
  test::TBusyCores busy;
  ASSERT_TRUE(Start("still", c.Show(Dir))) << "the show's window did not come up\n" << Output();
  c.Enter(*this);
  if (HasFatalFailure()) return;
  ExpectStill(c.What);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, StillStates, ::testing::ValuesIn(kStillCases),
                         [](const ::testing::TestParamInfo<TStillCase>& info) {
                           std::string name;
                           for (const char* p = info.param.What; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// ---------------------------------------------------------------------------------------------
// What moves keeps moving

// A show whose slide changes on its own while the show plays, and a look at the window that follows
// the change.
struct TMovingCase {
  const char* What;
  std::function<std::string(const test::TTempDir& dir)> Show;
  std::function<unsigned long(StillShows& test)> Look;
};

class MovingStates : public StillShows, public ::testing::WithParamInterface<TMovingCase> {};

// A box and a text that travel across the slide along their key frames, in 8 s.
std::string Travelling(const std::string& kind, const std::string& body) {
  return "object Mover:" + kind + "\nGUID=mover\n" + body +
         "object KeyPoint1:KeyPoint\nTime=0\nPosition=-70,0\nScaleX=20\nScaleY=20\nend\n"
         "object KeyPoint2:KeyPoint\nTime=8000\nPosition=70,0\nScaleX=20\nScaleY=20\nend\nend\n";
}

const TMovingCase kMovingCases[] = {
    {"a dissolve of 10 s",
     [](const test::TTempDir&) {
       return Project(
           "moving", "opt_repeat=stop\n",
           {{kRed, 1000}, {kBlue, 30000, "object TheEffect:AnEffect\nref=dissolve\ntime=10000\nend\n"}});
     },
     [](StillShows& t) { return t.Centre(); }},
    {"a clip",
     [](const test::TTempDir&) {
       // The clip of 3 s comes on the second slide, once the test watches.
       return Project("moving", "opt_repeat=stop\n",
                      {{kRed, 3000}, {kBlue, 30000, "", ClipObject(ExampleClip(), 3000, 100)}});
     },
     [](StillShows& t) { return t.RowLook(kShowH / 2); }},
    {"an animated GIF",
     [](const test::TTempDir& dir) {
       // White and black by turns, 10 s long.
       test::TGifTestFile gif{64, 36, test::TestPalette(), -1, {}};
       for (int i = 0; i < 100; ++i) gif.Frames.push_back(test::SolidGifFrame(0, 0, 64, 36, uint8_t(i % 2)));
       test::MakeFile(dir.File("blink.gif"), test::WriteGif(gif));
       return Project("moving", "opt_repeat=stop\n",
                      {{kRed, 30000, "", ClipObject(dir.File("blink.gif"), 10000, 50)}});
     },
     [](StillShows& t) { return t.Centre(); }},
    {"a box along its key frames",
     [](const test::TTempDir&) {
       return Project("moving", "opt_repeat=stop\n",
                      {{kRed, 30000, "", Travelling("Box", "Size=200,200\nColor1=255,255,255\n")}});
     },
     [](StillShows& t) { return static_cast<unsigned long>(t.WhiteAt(kShowH / 2)); }},
    {"a text along its key frames",
     [](const test::TTempDir&) {
       return Project("moving", "opt_repeat=stop\n",
                      {{kRed, 30000, "",
                        Travelling("Text", "Text=\"MMMM\"\nFontName=DejaVu Sans\nTextColor=255,255,255\n")}});
     },
     [](StillShows& t) { return static_cast<unsigned long>(t.WhiteAt(kShowH / 2)); }},
};

TEST_P(MovingStates, KeepChangingTheScreen) {
  if (!Ready()) return;
  const TMovingCase& c = GetParam();
  test::TBusyCores busy;
  ASSERT_TRUE(Start("moving", c.Show(Dir))) << "the show's window did not come up\n" << Output();
  ASSERT_TRUE(test::Await([&] { return Presents() > 0; }, kStartLimit)) << Output();
  const uint64_t before = Presents();
  EXPECT_GE(Changes([&] { return c.Look(*this); }, 6), 6) << c.What << " stood still on the screen";
  EXPECT_GT(Presents(), before + 6) << c.What;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, MovingStates, ::testing::ValuesIn(kMovingCases),
                         [](const ::testing::TestParamInfo<TMovingCase>& info) {
                           std::string name;
                           for (const char* p = info.param.What; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// The navigation panel of a paused show fades in when the mouse moves over the window and out when
// it has rested a second, each fade presented frame by frame; the show is still again afterwards.
TEST_F(StillShows, ThePanelOfAPausedShowFadesInAndOut) {
  if (!Ready()) return;
  test::TBusyCores busy;
  constexpr auto kFadeIn = 500ms, kFadeOut = 1000ms;
  ASSERT_TRUE(Start("still", NavPanelShow(Dir,
                                          "opt_hidenavbar=1\nopt_nav_hideinterval=1\nopt_nav_fadein=" +
                                              std::to_string(kFadeIn.count()) + "\nopt_nav_hidefadeout=" +
                                              std::to_string(kFadeOut.count()) + "\n",
                                          RateProbe(kProbeMs))))
      << Output();
  ASSERT_TRUE(AwaitCentre(IsRed)) << Output();
  const double rate = RateReached();
  Press({"space"});
  ASSERT_TRUE(Settle()) << "the paused show kept presenting";
  ASSERT_TRUE(IsRed(Pixel(kPanelX, kPanelY))) << "the panel showed before the mouse moved";
  // The pointer moves over the window, away from the panel; the panel comes, rests a second, then
  // goes, each fade read back to its end.
  const uint64_t before = Presents();
  ASSERT_EQ(Tool({"mousemove", "--window", std::to_string(Show), "40", "40"}), 0);
  ASSERT_EQ(Tool({"mousemove", "--window", std::to_string(Show), "80", "60"}), 0);
  const auto panel = [&] { return Pixel(kPanelX, kPanelY); };
  const int in = FadeSteps(panel, IsRed, IsPanel);
  ASSERT_TRUE(IsPanel(panel())) << "the panel did not fade in";
  const uint64_t shown = Presents();
  const int out = FadeSteps(panel, IsPanel, IsRed);
  ASSERT_TRUE(IsRed(panel())) << "the panel did not fade out";
  ASSERT_TRUE(Settle()) << "the show kept presenting after the panel faded out";
  ExpectFrameByFrame("the panel's fade in", shown - before, rate, kFadeIn, in);
  ExpectFrameByFrame("the panel's fade out", Presents() - shown, rate, kFadeOut, out);
  ExpectStill("a paused show after its panel faded out");
}

// The help dialog fades in over the show, which it holds: the show is still under it. Closed, it
// fades out and the show plays on to its next slide.
TEST_F(StillShows, TheHelpDialogFadesInAndTheShowIsStillUnderIt) {
  if (!Ready()) return;
  test::TBusyCores busy;
  // The program fades a dialog in over 200 ms.
  constexpr auto kDialogFade = 200ms;
  ASSERT_TRUE(Start(
      "still", Project("still", "opt_repeat=stop\n", {{kRed, 12000, "", RateProbe(kProbeMs)}, {kBlue, 60000}},
                       "[dialog_1_]\nhelp=1\nDialogPause=1\nobject Container:Root\n"
                       "object B:Box\nGUID=b\nSize=2000,2000\nColor1=0,255,0\nColor2=0,255,0\n"
                       "end\nend\n")))
      << Output();
  ASSERT_TRUE(AwaitCentre(IsRed)) << Output();
  const double rate = RateReached();
  // Once the rate probe has stopped.
  ASSERT_TRUE(Settle()) << "the show kept presenting after its probe stopped";
  const uint64_t before = Presents();
  Press({"F1"});
  const int steps = FadeSteps([&] { return Centre(); }, IsRed, IsDialogGreen);
  ASSERT_TRUE(IsDialogGreen(Centre())) << "no help dialog came";
  ASSERT_TRUE(Settle()) << "the show kept presenting under its dialog";
  ExpectFrameByFrame("the help dialog's fade in", Presents() - before, rate, kDialogFade, steps);
  ExpectStill("a show under its help dialog");
  Press({"Escape"});
  EXPECT_TRUE(AwaitCentre(IsBlue)) << "the show did not play on once its dialog was closed";
}

// ---------------------------------------------------------------------------------------------
// A playing show whose slide stands still

// The colour of the slide's background, read in the window's corner.
unsigned long Corner(StillShows& t) {
  return t.Pixel(2, 2);
}
bool IsGrey(unsigned long p) {
  return Near(p, 128, 128, 128);
}
constexpr char kGrey[] = "8421504";

// A picture object of the show's picture, at Position (percent) and Scale %.
std::string PictureObject(const std::string& file, const std::string& position, int scale) {
  return "object P:Image\nGUID=p\nImageName=" + file +
         "\nobject KeyPoint1:KeyPoint\nTime=0\nPosition=" + position + "\nScaleX=" + std::to_string(scale) +
         "\nScaleY=" + std::to_string(scale) + "\nend\nend\n";
}
std::string TextObject(const std::string& text, const std::string& position, int scale) {
  return "object T:Text\nGUID=t\nText=\"" + text +
         "\"\nFontName=DejaVu Sans\nTextColor=255,255,255\n"
         "object KeyPoint1:KeyPoint\nTime=0\nPosition=" +
         position + "\nScaleX=" + std::to_string(scale) + "\nScaleY=" + std::to_string(scale) +
         "\nend\nend\n";
}
// A picture of white and blue halves, written into Dir.
std::string HalvesPicture(const test::TTempDir& dir, const std::string& name) {
  test::WritePicture(
      dir.File(name), 64, 64,
      {{TRect{0, 0, 32, 64}, test::Opaque(255, 255, 255)}, {TRect{32, 0, 64, 64}, test::Opaque(0, 0, 255)}});
  return dir.File(name);
}

// While the show plays on, a slide of a picture, one of a text and one of several objects (a
// picture, a text, a box and a button) stand still: the program presents nothing and leaves the core
// idle; the clock runs all along (the first slide gives way to the picture by itself, and the box of
// the last slide travels along its key frames).
TEST_F(StillShows, StillSlidesOfAPlayingShowPresentNothing) {
  if (!Ready()) return;
  test::TBusyCores busy;
  const std::string picture = HalvesPicture(Dir, "halves.png");
  const std::string button =
      "object Btn:Button\nGUID=btn\nobject "
      "KeyPoint1:KeyPoint\nTime=0\nPosition=-60,60\nScaleX=15\nScaleY=15\n"
      "end\nend\n";
  const std::string box =
      "object B:Box\nGUID=b\nSize=200,200\nColor1=0,0,255\nColor2=0,0,255\n"
      "object KeyPoint1:KeyPoint\nTime=0\nPosition=60,-50\nScaleX=20\nScaleY=20\nend\nend\n";
  ASSERT_TRUE(Start(
      "still",
      Project("still", "opt_repeat=stop\n",
              {{kRed, 1500},
               {kGreen, 61500, "", PictureObject(picture, "0,0", 60)},
               {kBlue, 121500, "", TextObject("Still", "0,0", 40)},
               {kGrey, 181500, "",
                PictureObject(picture, "-50,-40", 40) + TextObject("Still", "30,50", 20) + box + button},
               {kRed, 241500, "", Travelling("Box", "Size=200,200\nColor1=255,255,255\n")}})))
      << Output();
  ASSERT_TRUE(test::Await([&] { return IsGreen(Corner(*this)); }, kStateLimit))
      << "the picture's slide never came";
  ExpectStill("a picture slide of a playing show", kStillSpan, 3, kMaxPlayingCorePercent);
  Press({"Right"});
  ASSERT_TRUE(test::Await([&] { return IsBlue(Corner(*this)); }, kStateLimit))
      << "the text's slide never came";
  ExpectStill("a text slide of a playing show", kStillSpan, 3, kMaxPlayingCorePercent);
  Press({"Right"});
  ASSERT_TRUE(test::Await([&] { return IsGrey(Corner(*this)); }, kStateLimit))
      << "the slide of several objects never came";
  ExpectStill("a slide of several still objects of a playing show", kStillSpan, 3, kMaxPlayingCorePercent);
  Press({"Right"});
  ASSERT_TRUE(test::Await([&] { return IsRed(Corner(*this)); }, kStateLimit))
      << "the moving slide never came";
  EXPECT_GE(Changes([&] { return static_cast<unsigned long>(WhiteAt(kShowH / 2)); }, 6), 6)
      << "the show stood still after its still slides";
}

// A repeating show of two pictures with dissolves: still between the dissolves, each dissolve
// presented frame by frame, and the first picture comes again after the second.
TEST_F(StillShows, ARepeatingShowOfPicturesIsStillBetweenItsDissolves) {
  if (!Ready()) return;
  test::TBusyCores busy;
  const std::string picture = HalvesPicture(Dir, "halves.png");
  constexpr auto kDissolve = 500ms;
  const std::string dissolve =
      "object TheEffect:AnEffect\nref=dissolve\ntime=" + std::to_string(kDissolve.count()) + "\nend\n";
  // The first slide begins with the rate probe, which is gone when it comes again.
  ASSERT_TRUE(Start("still",
                    Project("still", "opt_repeat=repeat\n",
                            {{kRed, 14000, dissolve, PictureObject(picture, "0,0", 50) + RateProbe(kProbeMs)},
                             {kBlue, 26000, dissolve, PictureObject(picture, "30,0", 40)}})))
      << Output();
  ASSERT_TRUE(test::Await([&] { return IsRed(Corner(*this)); }, kStateLimit))
      << "the first picture never came";
  const double rate = RateReached();
  // Two spans of 3 s each fit between the probe and the dissolve, with the second of quiet before
  // them and room for a program that came late to its first picture.
  ExpectStill("a repeating show of pictures between its dissolves", 3s, 2, kMaxPlayingCorePercent);
  const uint64_t before = Presents();
  const int steps = FadeSteps([&] { return Corner(*this); }, IsRed, IsBlue);
  ASSERT_TRUE(IsBlue(Corner(*this))) << "the second picture never came";
  ASSERT_TRUE(Settle()) << "the show kept presenting after the dissolve";
  ExpectFrameByFrame("the dissolve", Presents() - before, rate, kDissolve, steps);
  ExpectStill("a repeating show of pictures after a dissolve", 3s, 2, kMaxPlayingCorePercent);
  EXPECT_TRUE(test::Await([&] { return IsRed(Corner(*this)); }, kStateLimit)) << "the show did not repeat";
}

// A clip alone on its slide is presented once for each of its frames, on a machine whose every core
// is busy. Its 5 frames a second leave the slowest machine the tests run on time for every one (on
// two busy cores the program presented a clip of 25 frames a second at 13 frames a second, rightly
// passing over frames that came too late); how a clip of 25 frames a second steps is the engine
// tests' business, turn by turn.
TEST_F(StillShows, AClipAloneIsPresentedOncePerFrame) {
  if (!Ready()) return;
  test::TBusyCores busy;
  // Eight seconds of frames that each carry their number.
  const std::string clip = test::MakeClip("still-shows-5fps.mp4", "-c:v libx264 -pix_fmt yuv420p", 40, "5");
  ASSERT_FALSE(clip.empty());
  ASSERT_TRUE(Start("still", Project("still", "opt_repeat=stop\n",
                                     {{kRed, 1500}, {kBlue, 61500, "", ClipObject(clip, 8000, 60)}})))
      << Output();
  ASSERT_TRUE(test::Await([&] { return IsBlue(Corner(*this)); }, kStateLimit))
      << "the clip's slide never came";
  // Once the clip runs, for four seconds.
  const uint64_t start = Presents();
  ASSERT_TRUE(test::Await([&] { return Presents() >= start + 2; }, kStateLimit)) << "the clip did not run";
  const TFigures f = Measure(4s);
  std::printf("[ clip     ] a clip of 5 frames a second alone: %llu presents in 4 s, %.1f %% of a core\n",
              static_cast<unsigned long long>(f.Frames), f.CorePercent);
  // Each new frame is presented once: never more often than the clip's 20 frames of the span, and
  // none passed over (the span may begin or end between two frames).
  EXPECT_GE(f.Frames, 19u) << "frames of the clip were not presented";
  EXPECT_LE(f.Frames, 21u) << "the clip was presented more often than its frames change";
  // After its last frame the clip stands while the show plays on: a still slide of a playing show.
  ExpectStill("a clip's slide after its last frame", 2s, 2, kMaxPlayingCorePercent);
}

// A still window that is covered and uncovered, resized or sent to full screen gets a fresh picture,
// read back from the screen, and is still again afterwards.
TEST_F(StillShows, AStillWindowCoveredResizedOrFullScreenGetsAFreshPicture) {
  if (!Ready()) return;
  test::TBusyCores busy;
  ASSERT_TRUE(Start("still", Project("still", "opt_repeat=stop\n", {{kRed, 60000}}))) << Output();
  ASSERT_TRUE(AwaitCentre(IsRed)) << Output();
  Press({"space"});
  ASSERT_TRUE(Settle()) << "the paused show kept presenting";

  // A window of the test's own over the show's middle, then gone: the server keeps nothing of what
  // it covered, so the show's colour there comes back only with a picture the program presents.
  {
    const uint64_t before = Presents();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xFF00FF;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(X.Server, Show, DefaultRootWindow(X.Server), kShowW / 4, kShowH / 4, &x, &y,
                          &child);
    const Window cover =
        XCreateWindow(X.Server, DefaultRootWindow(X.Server), x, y, kShowW / 2, kShowH / 2, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(X.Server, cover);
    XSync(X.Server, False);
    ASSERT_TRUE(test::Await([&] { return Near(Centre(), 255, 0, 255, 8); }, kStateLimit))
        << "the cover did not show";
    XDestroyWindow(X.Server, cover);
    XSync(X.Server, False);
    EXPECT_TRUE(AwaitCentre(IsRed)) << "the uncovered show was not painted again";
    ASSERT_TRUE(Settle()) << "the uncovered show kept presenting";
    EXPECT_GE(Presents(), before + 1);
    EXPECT_LE(Presents(), before + 3) << "more than a fresh picture for one uncovering";
  }
  // Larger: the new part of the window shows the slide too.
  {
    const uint64_t before = Presents();
    ASSERT_EQ(Tool({"windowsize", "--sync", std::to_string(Show), "480", "270"}), 0);
    EXPECT_TRUE(test::Await([&] { return IsRed(Pixel(440, 250)); }, kStateLimit))
        << "the resized show was not painted";
    ASSERT_TRUE(Settle()) << "the resized show kept presenting";
    EXPECT_GE(Presents(), before + 1);
  }
  // Full screen: the slide fills the screen's width (the screen of 640 x 480 is taller than the show,
  // whose hider bars lie above and below it).
  {
    const uint64_t before = Presents();
    Press({"alt+Return"});
    EXPECT_TRUE(test::Await([&] { return IsRed(X.ScreenPixel(4, 240)) && IsRed(X.ScreenPixel(635, 240)); },
                            kStateLimit))
        << "the show in full screen was not painted";
    ASSERT_TRUE(Settle()) << "the show in full screen kept presenting";
    EXPECT_GE(Presents(), before + 1);
  }
  ExpectStill("a paused show in full screen");
}

// Under a compositing manager (mutter on X11), which draws the screen from its own picture of each
// window, a still show's picture is back on the screen within a second of every exposure, read back
// from the screen, every core busy: the manager starting while the show stands still (it takes the
// window in and draws it through its own picture of it), the window covered and uncovered, minimized
// and restored, and the manager ending (the window back on the bare screen). The show is paused: what
// the server keeps of the window or a picture the exposure brings is all that can show it again.
TEST_F(StillShows, EveryExposureUnderACompositorPaintsTheStillWindowAgain) {
  if (!Ready()) return;
  constexpr auto kRepaintLimit = 1s;
  test::TBusyCores busy;
  ASSERT_TRUE(Start("still", Project("still", "opt_repeat=stop\n", {{kRed, 60000}}))) << Output();
  ASSERT_TRUE(AwaitCentre(IsRed)) << Output();
  Press({"space"});
  ASSERT_TRUE(Settle()) << "the paused show kept presenting";
  // A compositing manager runs: it owns the screen's compositing selection.
  const auto compositing = [&] {
    return XGetSelectionOwner(X.Server, XInternAtom(X.Server, "_NET_WM_CM_S0", False)) != None;
  };
  // The window's state for its manager (WM_STATE: 1 normal, 3 minimized); -1 when it has none.
  const auto wmState = [&] {
    const Atom state = XInternAtom(X.Server, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(X.Server, Show, state, 0, 2, False, state, &type, &format, &count, &after,
                           &data) == Success &&
        data && count > 0 && format == 32)
      value = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return value;
  };
  // The slide at the window's middle and near its corners.
  const auto slideShown = [&] {
    for (const auto& [x, y] : {std::pair{kShowW / 2, kShowH / 2}, std::pair{4, 4}, std::pair{kShowW - 5, 4},
                               std::pair{4, kShowH - 5}, std::pair{kShowW - 5, kShowH - 5}})
      if (!IsRed(Pixel(x, y))) return false;
    return true;
  };
  const auto expectRepainted = [&](const std::string& what) {
    const auto start = TClock::now();
    const bool shown = test::Await(slideShown, kRepaintLimit);
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
    std::printf("[ repaint  ] %s: %lld ms\n", what.c_str(), ms);
    EXPECT_TRUE(shown) << what << ": the still show is not on the screen again within a second, its middle "
                       << std::hex << Centre() << std::dec << ", " << Presents() << " frames presented";
  };
  std::string why;
  if (!X.StartNamedManager("mutter", Dir.Path(), why)) {
    if (why.find("is not installed") != std::string::npos) GTEST_SKIP() << why;
    FAIL() << why;
  }
  ASSERT_TRUE(test::Await(
      [&] { return compositing() && wmState() == NormalState && X.Windows->Viewable(Show); }, kStateLimit))
      << "mutter did not take the window in: compositing " << compositing() << ", state " << wmState();
  expectRepainted("the compositing manager started");
  {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xFF00FF;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(X.Server, Show, DefaultRootWindow(X.Server), kShowW / 4, kShowH / 4, &x, &y,
                          &child);
    const Window cover =
        XCreateWindow(X.Server, DefaultRootWindow(X.Server), x, y, kShowW / 2, kShowH / 2, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(X.Server, cover);
    XSync(X.Server, False);
    ASSERT_TRUE(test::Await([&] { return Near(Centre(), 255, 0, 255, 8); }, kStateLimit))
        << "the cover did not show";
    XDestroyWindow(X.Server, cover);
    XSync(X.Server, False);
    expectRepainted("covered and uncovered");
  }
  ASSERT_EQ(Tool({"windowminimize", "--sync", std::to_string(Show)}), 0);
  ASSERT_TRUE(test::Await([&] { return wmState() == IconicState; }, kStateLimit))
      << "mutter did not minimize the window: state " << wmState();
  ASSERT_EQ(Tool({"windowactivate", "--sync", std::to_string(Show)}), 0);
  ASSERT_TRUE(test::Await([&] { return wmState() == NormalState && X.Windows->Viewable(Show); }, kStateLimit))
      << "mutter did not restore the window: state " << wmState();
  expectRepainted("minimized and restored");
  X.StopManager();
  ASSERT_TRUE(test::Await([&] { return !compositing() && X.Windows->Viewable(Show); }, kStateLimit))
      << "the window is not back on the bare screen";
  expectRepainted("the compositing manager ended");
}

}  // namespace
}  // namespace orv
