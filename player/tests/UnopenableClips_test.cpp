// The player program with shows whose video or sound objects name clips that cannot be opened:
// missing files, a stream refused for its frame size, bytes that are no clip, names that look like
// addresses, a name of 300 characters. Each show runs in the program itself on an X server of its
// own (Xvfb, SDL's x11 driver), and the screen is read back from the server: the clip's slide shows
// the error picture, and the next slide comes at its time, at the start of a show and later, in
// project and packed form, playing and after a seek while paused.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/tests/RawH264.h"
#include "player/tests/PlayerProcess.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int kShowW = 320, kShowH = 180;
// How long the program may take to show its first slide: a checked build on a busy machine.
constexpr auto kStartLimit = 60s;
// How long a show of three slides of 2 s may take to play to its end once it runs.
constexpr auto kEndLimit = 30s;

// The slide colours as the project writes them (blue in the high byte) and as the screen shows them.
enum TColour { c_Red, c_Green, c_Blue, c_Other };
const char* const kIniColours[] = {"255", "65280", "16711680"};

// A show of three slides of 2 s (red, green, blue) in a window of 320 x 180 without border, that
// ends the program when it has played; slide ClipSlide (1-based) holds Object.
std::string ShowText(const std::string& caption, int clipSlide, const std::string& object) {
  std::string text =
      "[Main]\nminorversion=34\nopt_scr_caption=" + caption +
      "\nopt_repeat=close\nopt_scr_full=0\nopt_scr_width=" + std::to_string(kShowW) +
      "\nopt_scr_height=" + std::to_string(kShowH) +
      "\n[Times]\nopt_slidescount=3\nopt_synchpos1=2000\nopt_synchpos2=4000\nopt_synchpos3=6000\n";
  for (int i = 1; i <= 3; ++i) {
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + kIniColours[i - 1] +
            "\nobject Container:Root\n";
    if (i == clipSlide) text += object;
    text += "end\n";
  }
  return text;
}

std::string VideoObject(const std::string& fileName) {
  return "object Clip:Video\nGUID=clip\nFileName=" + fileName + "\nDuration=2000\nend\n";
}

std::string AudioObject(const std::string& fileName) {
  return "object Sound:Audio\nGUID=sound\nFileName=" + fileName + "\nDuration=2000\nend\n";
}

// A port on the local machine that takes connections and never answers; closed with the object.
class TSilentServer {
 public:
  TSilentServer() {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(FSocket, 4) != 0 || getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    Port = ntohs(a.sin_port);
  }
  ~TSilentServer() {
    if (FSocket >= 0) close(FSocket);
  }
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;
  // Whether a connection is waiting to be taken.
  bool Called() const {
    const int fd = FSocket >= 0 ? accept4(FSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC) : -1;
    if (fd >= 0) close(fd);
    return fd >= 0;
  }
  int Port = 0;

 private:
  int FSocket = -1;
};

// What the client area of a show window shows: the slide colour at a corner, and whether the column
// through its middle holds grey (the error picture: grey, with lighter grey text) or is all of the
// corner's colour.
struct TLook {
  TColour Background = c_Other;
  bool Grey = false;
  bool Plain = false;
};

TColour ColourOf(unsigned long p) {
  const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
  if (r > 200 && g < 60 && b < 60) return c_Red;
  if (g > 200 && r < 60 && b < 60) return c_Green;
  if (b > 200 && r < 60 && g < 60) return c_Blue;
  return c_Other;
}

bool IsGrey(unsigned long p) {
  const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
  return std::abs(r - g) < 16 && std::abs(g - b) < 16 && r > 60;
}

// One run of the program on its own X server, with what the test has seen of it.
class TShowRun {
 public:
  TShowRun(const test::TTempDir& dir, const std::string& name) : Name(name), Player(dir, name) {}
  ~TShowRun() {
    if (Server) XCloseDisplay(Server);
  }
  TShowRun(const TShowRun&) = delete;
  TShowRun& operator=(const TShowRun&) = delete;

  bool Start(const std::vector<std::string>& args) {
    const std::string xvfb = test::FindProgram("Xvfb");
    if (xvfb.empty() || !X.Start(xvfb, "400x300x24")) return false;
    Server = XOpenDisplay(X.Display.c_str());
    if (!Server) return false;
    Started = TClock::now();
    return Player.Start(args, {"DISPLAY=" + X.Display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                               "ORV_DIALOG_PROGRAM=/bin/false"});
  }

  // The show window's client area as the server shows it now; nothing before the window is up.
  std::optional<TLook> Look() {
    if (!ShowWindow) {
      if (!Windows) Windows = std::make_unique<test::TXWindows>(X.Display);
      ShowWindow = Windows->Find(Name);
      if (!ShowWindow) return std::nullopt;
    }
    XWindowAttributes a;
    if (!XGetWindowAttributes(Server, ShowWindow, &a) || a.width < kShowW || a.height < kShowH)
      return std::nullopt;
    XImage* corner = XGetImage(Server, ShowWindow, 3, 3, 1, 1, AllPlanes, ZPixmap);
    XImage* column = XGetImage(Server, ShowWindow, kShowW / 2, 0, 1, kShowH, AllPlanes, ZPixmap);
    std::optional<TLook> look;
    if (corner && column) {
      TLook l;
      l.Background = ColourOf(XGetPixel(corner, 0, 0) & 0xFFFFFF);
      l.Plain = true;
      for (int y = 0; y < kShowH; ++y) {
        const unsigned long p = XGetPixel(column, 0, y) & 0xFFFFFF;
        l.Grey = l.Grey || IsGrey(p);
        l.Plain = l.Plain && ColourOf(p) == l.Background;
      }
      look = l;
    }
    if (corner) XDestroyImage(corner);
    if (column) XDestroyImage(column);
    return look;
  }

  // Polls until the window shows what Want accepts, at most until Deadline; the time it was seen.
  template <class TWant>
  std::optional<TClock::time_point> Await(TWant want, TClock::time_point deadline) {
    for (;;) {
      const std::optional<TLook> look = Look();
      const TClock::time_point now = TClock::now();
      if (look && want(*look)) return now;
      if (now > deadline || Player.WaitEnd(1ms)) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
  }

  std::string Output() { return Player.Out() + Player.Err(); }

  std::string Name;
  test::TVirtualX X;
  test::TPlayerProcess Player;
  Display* Server = nullptr;
  std::unique_ptr<test::TXWindows> Windows;
  Window ShowWindow = 0;
  TClock::time_point Started;
};

// The error picture on the clip slide's colour.
auto ErrorPictureOn(TColour background) {
  return [background](const TLook& l) { return l.Background == background && l.Grey; };
}
// The slide alone, nothing on it.
auto PlainSlide(TColour background) {
  return [background](const TLook& l) { return l.Background == background && l.Plain; };
}

struct TClipCase {
  const char* What;
  int ClipSlide;          // 1 or 2
  bool Packed;            // a packed show, else a project folder
  bool Audio;             // an audio object, else a video object
  std::string FileName;   // as the object names it; "@port" stands for the silent server's port
  std::string FileBytes;  // when not empty, a file of that name in the show is made of these bytes
  std::string LogLine;    // when not empty, the program's log must say this
};

class UnopenableClips : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  }

  // The show of the case on the disk; the program's arguments.
  std::vector<std::string> MakeShow(const TClipCase& c, const std::string& caption,
                                    const std::string& fileName) {
    const std::string object = c.Audio ? AudioObject(fileName) : VideoObject(fileName);
    const std::string project = ShowText(caption, c.ClipSlide, object);
    if (c.Packed) {
      std::vector<test::TPackItem> items{test::TPackItem{"Project.zyl", project}};
      if (!c.FileBytes.empty()) items.emplace_back(fileName, c.FileBytes);
      const std::string path = Dir.File(caption + ".orvandel");
      test::WriteFileBytes(path, test::BuildPackedShow(items, {}));
      return {"-log", path};
    }
    const std::string folder = Dir.File(caption);
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    test::MakeFile(folder + "/show.zyl", project);
    if (!c.FileBytes.empty()) test::MakeFile(folder + "/" + fileName, c.FileBytes);
    return {"-log", "-filename", folder + "/show.zyl"};
  }

  test::TTempDir Dir;
};

// The clip's slide shows the error picture (a sound object shows nothing), and the slide after it
// comes at its time on the show's time line, not a second early, and within 3 s of the clip's slide;
// the show plays to its end and the program ends. The cases run at once, each on its own X server.
TEST_F(UnopenableClips, TheClipsSlideShowsTheErrorPictureAndTheNextSlideComesAtItsTime) {
  TSilentServer server;
  ASSERT_GT(server.Port, 0);
  const std::vector<TClipCase> cases = {
      {"a missing file", 2, false, false, "media/missing2.mp4", "", ""},
      {"a missing file at the start of a packed show", 1, true, false, "missing1.mp4", "", ""},
      {"a stream refused for its frame size", 2, true, false, "huge.h264", test::RawH264(16000, 16000),
       "a frame of 16000 x 16000 is more than a picture may have"},
      {"bytes that are no clip", 2, false, false, "broken.mp4", std::string(4000, '\x17') + "no clip", ""},
      {"a data address", 2, false, false, "data:video/mp4;base64,AAAAIGZ0eXBpc29tAAACAGlzb21pc28y", "", ""},
      {"an address on the local machine", 2, false, false, "http://127.0.0.1:@port/clip.mp4", "", ""},
      {"a name of 300 characters", 2, false, false, std::string(296, 'n') + ".mp4", "", ""},
      {"a missing sound file as a clip", 2, false, false, "media/missing.wav", "", ""},
      {"a sound object's missing file", 2, true, true, "missing.mp3", "", ""},
  };
  // Each show is watched from its start, all at once; what was seen is checked afterwards. A watcher
  // started only once every program runs would see the first ones late, in the middle of a slide.
  struct TSeen {
    std::optional<TClock::time_point> Begun, Shown, Next;
    std::optional<int> ExitCode;
  };
  std::vector<TSeen> seen(cases.size());
  std::vector<std::unique_ptr<TShowRun>> runs;
  std::vector<std::jthread> watchers;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TClipCase& c = cases[i];
    std::string fileName = c.FileName;
    if (const size_t at = fileName.find("@port"); at != std::string::npos)
      fileName.replace(at, 5, std::to_string(server.Port));
    const std::string caption = "unopenable" + std::to_string(i);
    const std::vector<std::string> args = MakeShow(c, caption, fileName);
    runs.push_back(std::make_unique<TShowRun>(Dir, caption));
    TShowRun& run = *runs.back();
    ASSERT_TRUE(run.Start(args)) << c.What;
    watchers.emplace_back([&c, &run, &s = seen[i]] {
      const TColour clipColour = TColour(c.ClipSlide - 1), nextColour = TColour(c.ClipSlide);
      const auto clipSlide = [&](const TLook& l) {
        return c.Audio ? PlainSlide(clipColour)(l) : ErrorPictureOn(clipColour)(l);
      };
      if (c.ClipSlide > 1) {
        s.Begun = run.Await(PlainSlide(c_Red), run.Started + kStartLimit);
        if (!s.Begun) return;
      }
      s.Shown = run.Await(clipSlide, run.Started + kStartLimit);
      if (!s.Shown) return;
      if (!s.Begun) s.Begun = s.Shown;
      s.Next = run.Await(PlainSlide(nextColour), *s.Shown + 5s);
      if (s.Next) s.ExitCode = run.Player.WaitEnd(kEndLimit);
    });
  }
  for (std::jthread& t : watchers) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    const TClipCase& c = cases[i];
    TShowRun& run = *runs[i];
    const TSeen& s = seen[i];
    SCOPED_TRACE(c.What);
    if (!s.Begun) {
      ADD_FAILURE() << "the show's first slide never showed\n" << run.Output();
      continue;
    }
    if (!s.Shown) {
      ADD_FAILURE() << "the clip's slide never showed " << (c.Audio ? "alone" : "the error picture") << "\n"
                    << run.Output();
      continue;
    }
    if (!s.Next) {
      ADD_FAILURE() << "the slide after the clip's never came\n" << run.Output();
      continue;
    }
    const auto ms = [](TClock::duration d) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    // The slide after the clip's starts ClipSlide x 2 s into the show. The show's first slide is on
    // the screen before its clock runs, so that time has passed by the next slide at the earliest.
    // The clip's own slide may come late, when the frame that first shows it takes long (the clock
    // is the sound's and goes on meanwhile): measured from it, a slow machine would shorten it.
    const auto played = ms(*s.Next - *s.Begun);
    EXPECT_GE(played, c.ClipSlide * 2000 - 1000) << "the clip's slide was left early";
    const auto took = ms(*s.Next - *s.Shown);
    EXPECT_LE(took, 3000) << "the slide after the clip's came late";
    EXPECT_EQ(s.ExitCode, std::optional<int>(0)) << "the show did not play to its end\n" << run.Output();
    if (!c.LogLine.empty()) {
      EXPECT_NE(run.Output().find(c.LogLine), std::string::npos) << run.Output();
    }
  }
  EXPECT_FALSE(server.Called()) << "the player called the address";
}

// Paused on the slide before, a seek into the clip's slide shows its error picture; played on, the
// show leaves the clip's slide at its end.
TEST_F(UnopenableClips, AfterASeekWhilePausedTheShowGoesOnWhenPlayed) {
  const std::string xdotool = test::FindProgram("xdotool");
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed (package xdotool)";
  const TClipCase c{"a missing file", 2, false, false, "media/missing2.mp4", "", ""};
  TShowRun run(Dir, "seek");
  ASSERT_TRUE(run.Start(MakeShow(c, "seek", c.FileName)));
  ASSERT_TRUE(run.Await(PlainSlide(c_Red), run.Started + kStartLimit)) << run.Output();
  const auto press = [&](const std::string& keys) {
    test::TEnvOverride env;
    env.Set("DISPLAY", run.X.Display);
    return test::RunProgram({xdotool, "windowfocus", "--sync", std::to_string(run.ShowWindow), "key", keys});
  };
  // Space pauses, the right arrow goes to the next slide and stays paused.
  ASSERT_EQ(press("space"), 0);
  ASSERT_EQ(press("Right"), 0);
  ASSERT_TRUE(run.Await(ErrorPictureOn(c_Green), TClock::now() + 30s)) << "no error picture\n"
                                                                       << run.Output();
  ASSERT_EQ(press("space"), 0);
  const TClock::time_point resumed = TClock::now();
  const std::optional<TClock::time_point> next = run.Await(PlainSlide(c_Blue), resumed + 5s);
  ASSERT_TRUE(next) << "the show did not go on\n" << run.Output();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(*next - resumed).count();
  EXPECT_GE(took, 1000) << "the clip's slide was left early";
  EXPECT_LE(took, 3000) << "the slide after the clip's came late";
  const std::optional<int> status = run.Player.WaitEnd(kEndLimit);
  ASSERT_TRUE(status) << "the show did not play to its end";
  EXPECT_EQ(*status, 0) << run.Output();
}

}  // namespace
}  // namespace orv
