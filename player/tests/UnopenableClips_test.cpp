// The player program with shows whose video or sound objects name clips that cannot be opened:
// missing files, a stream refused for its frame size, bytes that are no clip, names that look like
// addresses, a name of 300 characters; media files that are no regular files (pipes with and without
// a writer, a socket, a link to a device); a clip cut short while it plays; a packed show with a copy
// of its clip or another clip beside it, and one that lacks the clip beside it. Each show runs in the
// program itself on an X server of its own (Xvfb, SDL's x11 driver), and the screen is read back from
// the server: the clip's slide shows the error picture (or the clip that is there), and the next slide
// comes at its time, at the start of a show and later, in project and packed form, playing and after
// a seek while paused.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "media/tests/RawH264.h"
#include "player/tests/PlayerProcess.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

// Xlib's macros (Bool, None, Status) clash with GoogleTest's names: after it.
#include <X11/Xutil.h>

namespace orv {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int kShowW = 320, kShowH = 180;
// How long the program may take to show its first slide: a checked build on a busy machine.
constexpr auto kStartLimit = 60s;
// The same with every core busy beside the programs.
constexpr auto kBusyStartLimit = 2 * kStartLimit;
// How long a show of three slides of 2 s may take to play to its end once it runs.
constexpr auto kEndLimit = 30s;
// What the thread-checked build may take beyond a slide's time: the checker makes each program
// several times slower, and some of these tests run several programs at once.
#if defined(__SANITIZE_THREAD__)
constexpr auto kCheckedSlack = 4s;
#else
constexpr auto kCheckedSlack = 0s;
#endif
constexpr int64_t kCheckedSlackMs =
    std::chrono::duration_cast<std::chrono::milliseconds>(kCheckedSlack).count();

// The slide colours as the project writes them (blue in the high byte) and as the screen shows them;
// clips of the tests are yellow or magenta.
enum TColour { c_Red, c_Green, c_Blue, c_Yellow, c_Magenta, c_Other };
const char* const kIniColours[] = {"255", "65280", "16711680"};

// The colour of slide Slide (1-based): red, green, blue, red, ...
TColour SlideColour(int slide) {
  return TColour((slide - 1) % 3);
}

// A show of Slides slides of SlideMs each (red, green, blue, red, ...) in a window of 320 x 180
// without border, that ends the program when it has played; slide ClipSlide (1-based) holds Object,
// and Main goes into the show's [Main] section.
std::string ShowText(const std::string& caption, int clipSlide, const std::string& object, int slides = 3,
                     int slideMs = 2000, const std::string& main = "") {
  std::string text = "[Main]\nminorversion=34\nopt_scr_caption=" + caption +
                     "\nopt_repeat=close\nopt_scr_full=0\nopt_scr_width=" + std::to_string(kShowW) +
                     "\nopt_scr_height=" + std::to_string(kShowH) + "\n" + main +
                     "[Times]\nopt_slidescount=" + std::to_string(slides) + "\n";
  for (int i = 1; i <= slides; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(slideMs * i) + "\n";
  for (int i = 1; i <= slides; ++i) {
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + kIniColours[(i - 1) % 3] +
            "\nobject Container:Root\n";
    if (i == clipSlide) text += object;
    text += "end\n";
  }
  return text;
}

std::string VideoObject(const std::string& fileName, int durationMs = 2000) {
  return "object Clip:Video\nGUID=clip\nFileName=" + fileName + "\nDuration=" + std::to_string(durationMs) +
         "\nend\n";
}

// A video object that plays its clip in the middle half of the slide, the slide's colour around it.
std::string HalfSlideClip(const std::string& fileName, int durationMs) {
  return "object Clip:Video\nGUID=clip\nFileName=" + fileName + "\nDuration=" + std::to_string(durationMs) +
         "\nobject K0:KeyPoint\nTime=0\nScaleX=50\nScaleY=50\nend\nend\n";
}

std::string AudioObject(const std::string& fileName) {
  return "object Sound:Audio\nGUID=sound\nFileName=" + fileName + "\nDuration=2000\nend\n";
}

std::string PictureObject(const std::string& fileName) {
  return "object Picture:Image\nGUID=picture\nImageName=" + fileName + "\nend\n";
}

// The show's music: one track of one item.
std::string MusicOf(const std::string& fileName) {
  return "object Music:Music\nobject T:TMusicTrack\nobject A:TMusicItem\nFileName=" + fileName +
         "\nDuration=6000\nend\nend\nend\n";
}

// A clip of the ffmpeg program: Seconds of one colour at 160 x 90 and 25 frames a second, stored
// without compression (21600 bytes a frame), so that its decoder keeps reading the file while it
// plays. Empty when it could not be made.
std::string MakeColourClip(const std::string& path, const std::string& colour, int seconds) {
  const std::string ffmpeg = test::FindProgram("ffmpeg");
  if (ffmpeg.empty()) return {};
  if (test::RunProgram({ffmpeg, "-loglevel", "quiet", "-y", "-f", "lavfi", "-i",
                        "color=c=" + colour + ":size=160x90:rate=25", "-t", std::to_string(seconds), "-c:v",
                        "rawvideo", "-pix_fmt", "yuv420p", path}) != 0)
    return {};
  return path;
}

// A pipe's writer that hands some bytes to every reader that opens the pipe from Start on, or only to
// the first (Once), until it goes; it never waits for a reader, so it never holds the test up.
class TPipeWriter {
 public:
  TPipeWriter(const std::string& path, std::chrono::steady_clock::time_point start, bool once)
      : FThread([this, path, start, once] {
          // A reader that leaves before the bytes are written must not end the test with SIGPIPE:
          // blocked on this thread, the write answers EPIPE.
          sigset_t pipeSignal;
          sigemptyset(&pipeSignal);
          sigaddset(&pipeSignal, SIGPIPE);
          pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
          while (!FStop.load()) {
            if (std::chrono::steady_clock::now() >= start) {
              const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) {
                const std::string bytes(4096, 'x');
                (void)!write(fd, bytes.data(), bytes.size());
                close(fd);
                ++Served;
                if (once) return;
              }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~TPipeWriter() {
    FStop = true;
    FThread.join();
  }
  TPipeWriter(const TPipeWriter&) = delete;
  TPipeWriter& operator=(const TPipeWriter&) = delete;
  // How many readers the pipe had.
  std::atomic<int> Served{0};

 private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// A socket bound to a name in the file system, there while the object lives.
class TSocketFile {
 public:
  explicit TSocketFile(const std::string& path) {
    FSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (FSocket < 0 || path.size() >= sizeof a.sun_path) return;
    path.copy(a.sun_path, path.size());
    Bound = bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(FSocket, 4) == 0;
  }
  ~TSocketFile() {
    if (FSocket >= 0) close(FSocket);
  }
  TSocketFile(const TSocketFile&) = delete;
  TSocketFile& operator=(const TSocketFile&) = delete;
  bool Bound = false;

 private:
  int FSocket = -1;
};

// Whether Output has a line that holds both texts.
bool HasLineWith(const std::string& output, const std::string& a, const std::string& b) {
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    start = end + 1;
  }
  return false;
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

// What the client area of a show window shows: the slide colour at a corner, whether the column
// through its middle holds grey (the error picture: grey, with lighter grey text) or is all of the
// corner's colour, and the colour in the middle (a clip's, where one plays).
struct TLook {
  TColour Background = c_Other;
  bool Grey = false;
  bool Plain = false;
  TColour Middle = c_Other;
};

TColour ColourOf(unsigned long p) {
  const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
  if (r > 200 && g < 60 && b < 60) return c_Red;
  if (g > 200 && r < 60 && b < 60) return c_Green;
  if (b > 200 && r < 60 && g < 60) return c_Blue;
  if (r > 200 && g > 200 && b < 60) return c_Yellow;
  if (r > 200 && b > 200 && g < 60) return c_Magenta;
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
  TShowRun(const TShowRun&) = delete;
  TShowRun& operator=(const TShowRun&) = delete;

  bool Start(const std::vector<std::string>& args) {
    std::string why;
    if (X.Start("400x300x24", false, why) != test::TOwnX::xs_Started) return false;
    Started = TClock::now();
    return Player.Start(args, X.Env({"ORV_DIALOG_PROGRAM=/bin/false"}));
  }

  // The show window's client area as the server shows it now; nothing before the window is up.
  std::optional<TLook> Look() {
    if (!ShowWindow) {
      ShowWindow = X.Windows->Find(Name);
      if (!ShowWindow) return std::nullopt;
    }
    XWindowAttributes a;
    if (!XGetWindowAttributes(X.Server, ShowWindow, &a) || a.width < kShowW || a.height < kShowH)
      return std::nullopt;
    XImage* corner = XGetImage(X.Server, ShowWindow, 3, 3, 1, 1, AllPlanes, ZPixmap);
    XImage* column = XGetImage(X.Server, ShowWindow, kShowW / 2, 0, 1, kShowH, AllPlanes, ZPixmap);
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
      l.Middle = ColourOf(XGetPixel(column, 0, kShowH / 2) & 0xFFFFFF);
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
  test::TOwnX X;
  test::TPlayerProcess Player;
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
// A clip of that colour playing on the slide.
auto ClipOn(TColour background, TColour clip) {
  return [background, clip](const TLook& l) { return l.Background == background && l.Middle == clip; };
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
      s.Next = run.Await(PlainSlide(nextColour), *s.Shown + 5s + kCheckedSlack);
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
    EXPECT_LE(took, 3000 + kCheckedSlackMs) << "the slide after the clip's came late";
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
  if (test::FindProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed (package xdotool)";
  const TClipCase c{"a missing file", 2, false, false, "media/missing2.mp4", "", ""};
  TShowRun run(Dir, "seek");
  ASSERT_TRUE(run.Start(MakeShow(c, "seek", c.FileName)));
  ASSERT_TRUE(run.Await(PlainSlide(c_Red), run.Started + kStartLimit)) << run.Output();
  const auto press = [&](const std::string& keys) { return run.X.Keys(run.ShowWindow, {keys}); };
  // Space pauses, the right arrow goes to the next slide and stays paused.
  ASSERT_EQ(press("space"), 0);
  ASSERT_EQ(press("Right"), 0);
  ASSERT_TRUE(run.Await(ErrorPictureOn(c_Green), TClock::now() + 30s)) << "no error picture\n"
                                                                       << run.Output();
  ASSERT_EQ(press("space"), 0);
  const TClock::time_point resumed = TClock::now();
  const std::optional<TClock::time_point> next = run.Await(PlainSlide(c_Blue), resumed + 5s + kCheckedSlack);
  ASSERT_TRUE(next) << "the show did not go on\n" << run.Output();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(*next - resumed).count();
  EXPECT_GE(took, 1000) << "the clip's slide was left early";
  EXPECT_LE(took, 3000 + kCheckedSlackMs) << "the slide after the clip's came late";
  const std::optional<int> status = run.Player.WaitEnd(kEndLimit);
  ASSERT_TRUE(status) << "the show did not play to its end";
  EXPECT_EQ(*status, 0) << run.Output();
}

// A media file that is no regular file: a pipe (without a writer, with one that comes late and
// writes once, with one that serves every reader), a socket, a link to a device.
enum TSpecialFile { sf_Pipe, sf_PipeServedLate, sf_PipeServedAlways, sf_Socket, sf_DeviceLink };
// What names it.
enum TMediaUse { mu_Clip, mu_Picture, mu_Sound, mu_Music };

struct TSpecialCase {
  const char* What;
  TMediaUse Use;
  TSpecialFile File;
  int Slide;   // the slide (1-based) whose object names the file; the music plays from slide 1
  int Slides;  // of 2 s each
};

// Each such file is refused without being opened for reading, with a line that says so: a pipe's
// writer never finds a reader. The slide shows the error picture (nothing, for a sound), and the
// next slide comes at its time; the music's show plays on. The cases run at once, each on its own
// X server, with every core busy.
TEST_F(UnopenableClips, MediaFilesThatAreNoRegularFilesAreRefusedUnopened) {
  const std::vector<TSpecialCase> cases = {
      {"a pipe without writer as the first slide's clip", mu_Clip, sf_Pipe, 1, 3},
      {"a pipe without writer as the clip of slide 5 of 6", mu_Clip, sf_Pipe, 5, 6},
      {"a pipe whose writer comes late and writes once", mu_Clip, sf_PipeServedLate, 1, 3},
      {"a pipe whose writer serves every reader", mu_Clip, sf_PipeServedAlways, 2, 3},
      {"a socket", mu_Clip, sf_Socket, 2, 3},
      {"a link to /dev/zero", mu_Clip, sf_DeviceLink, 2, 3},
      {"a pipe as a picture", mu_Picture, sf_Pipe, 2, 3},
      {"a pipe as a sound object's file", mu_Sound, sf_Pipe, 2, 3},
      {"a pipe as the show's music", mu_Music, sf_Pipe, 1, 3},
  };
  const char* const names[] = {"media.mp4", "media.png", "media.mp3", "media.mp3"};
  const char* const lines[] = {"Clip refused: ", "Picture refused: ", "Sound refused: ", "Sound refused: "};
  test::TBusyCores busy;
  std::vector<std::unique_ptr<TPipeWriter>> writers(cases.size());
  std::vector<std::unique_ptr<TSocketFile>> sockets;
  std::vector<std::unique_ptr<TShowRun>> runs;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TSpecialCase& c = cases[i];
    const std::string caption = "special" + std::to_string(i);
    const std::string folder = Dir.File(caption);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string name = names[c.Use];
    const std::string path = folder + "/" + name;
    switch (c.File) {
      case sf_Pipe:
      case sf_PipeServedLate:
      case sf_PipeServedAlways:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
      case sf_Socket:
        sockets.push_back(std::make_unique<TSocketFile>(path));
        ASSERT_TRUE(sockets.back()->Bound) << c.What;
        break;
      case sf_DeviceLink:
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        break;
    }
    if (c.File == sf_PipeServedLate)
      writers[i] = std::make_unique<TPipeWriter>(path, TClock::now() + 3s, true);
    if (c.File == sf_PipeServedAlways) writers[i] = std::make_unique<TPipeWriter>(path, TClock::now(), false);
    std::string object;
    if (c.Use == mu_Clip) object = VideoObject(name);
    if (c.Use == mu_Picture) object = PictureObject(name);
    if (c.Use == mu_Sound) object = AudioObject(name);
    test::MakeFile(folder + "/show.zyl", ShowText(caption, c.Slide, object, c.Slides, 2000,
                                                  c.Use == mu_Music ? MusicOf(name) : ""));
    runs.push_back(std::make_unique<TShowRun>(Dir, caption));
    ASSERT_TRUE(runs.back()->Start({"-log", "-filename", folder + "/show.zyl"})) << c.What;
  }
  struct TSeen {
    std::optional<TClock::time_point> Shown, Next;
    std::optional<int> ExitCode;
  };
  std::vector<TSeen> seen(cases.size());
  std::vector<std::thread> watchers;
  for (size_t i = 0; i < cases.size(); ++i)
    watchers.emplace_back([&, i] {
      const TSpecialCase& c = cases[i];
      TShowRun& run = *runs[i];
      const TColour colour = SlideColour(c.Slide);
      const TClock::time_point limit = run.Started + kBusyStartLimit + 2s * (c.Slide - 1);
      const bool pictured = c.Use == mu_Clip || c.Use == mu_Picture;
      seen[i].Shown =
          pictured ? run.Await(ErrorPictureOn(colour), limit) : run.Await(PlainSlide(colour), limit);
      if (!seen[i].Shown) return;
      seen[i].Next = run.Await(PlainSlide(SlideColour(c.Slide + 1)), *seen[i].Shown + 5s + kCheckedSlack);
      if (seen[i].Next) seen[i].ExitCode = run.Player.WaitEnd(kEndLimit);
    });
  for (std::thread& t : watchers) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    const TSpecialCase& c = cases[i];
    TShowRun& run = *runs[i];
    const TSeen& s = seen[i];
    SCOPED_TRACE(c.What);
    if (writers[i]) {
      EXPECT_EQ(writers[i]->Served.load(), 0) << "the player opened the pipe for reading";
    }
    if (!s.Shown) {
      ADD_FAILURE() << "the slide never showed " << (c.Use <= mu_Picture ? "the error picture" : "alone")
                    << "\n"
                    << run.Output();
      continue;
    }
    if (!s.Next) {
      ADD_FAILURE() << "the slide after it never came\n" << run.Output();
      continue;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(*s.Next - *s.Shown).count();
    // The first slide may first be seen well after the show's clock started, on a busy machine.
    if (c.Slide > 1) {
      EXPECT_GE(took, 1000) << "the slide was left early";
    }
    EXPECT_LE(took, 3000 + kCheckedSlackMs) << "the slide after it came late";
    EXPECT_EQ(s.ExitCode, std::optional<int>(0)) << "the show did not play to its end\n" << run.Output();
    EXPECT_TRUE(HasLineWith(run.Output(), lines[c.Use], std::string(names[c.Use]) + ": not a regular file"))
        << run.Output();
  }
}

// A clip whose file is cut short while it plays: its slide shows the error picture once the decoder
// meets the cut, not the last frame it decoded, and the next slide comes at its time.
TEST_F(UnopenableClips, AClipCutShortWhileItPlaysGivesTheErrorPictureAndTheShowGoesOn) {
  const std::string folder = Dir.File("cut");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string clip = MakeColourClip(folder + "/clip.avi", "yellow", 4);
  if (clip.empty()) GTEST_SKIP() << "the ffmpeg program is not installed";
  test::MakeFile(folder + "/show.zyl", ShowText("cut", 1, HalfSlideClip("clip.avi", 4000), 2, 4000));
  test::TBusyCores busy;
  TShowRun run(Dir, "cut");
  ASSERT_TRUE(run.Start({"-log", "-filename", folder + "/show.zyl"}));
  const std::optional<TClock::time_point> playing =
      run.Await(ClipOn(c_Red, c_Yellow), run.Started + kBusyStartLimit);
  ASSERT_TRUE(playing) << "the clip never played\n" << run.Output();
  // A quarter is left: more than its decoder read to open it, less than a second of its frames.
  ASSERT_EQ(truncate(clip.c_str(), off_t(std::filesystem::file_size(clip) / 4)), 0);
  const std::optional<TClock::time_point> failed =
      run.Await(ErrorPictureOn(c_Red), *playing + 4s + kCheckedSlack);
  ASSERT_TRUE(failed) << "the clip's slide never showed the error picture\n" << run.Output();
  const std::optional<TClock::time_point> next =
      run.Await(PlainSlide(c_Green), *playing + 8s + kCheckedSlack);
  ASSERT_TRUE(next) << "the slide after the clip's never came\n" << run.Output();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(*next - *playing).count();
  // The clip may first be seen well after its slide started, on a busy machine.
  EXPECT_GE(took, 2000) << "the clip's slide was left early";
  EXPECT_LE(took, 5000 + kCheckedSlackMs) << "the slide after the clip's came late";
  EXPECT_EQ(run.Player.WaitEnd(kEndLimit), std::optional<int>(0)) << run.Output();
  EXPECT_TRUE(HasLineWith(run.Output(), "Clip refused: ", "clip.avi: ")) << run.Output();
}

// A packed show reads its clip from the pack when it is alone; a copy of that name beside the show
// comes first and is read from the disk, whether it is the same clip or another one.
// A packed show plays the clip it holds, whatever file of that name lies beside it; a clip it lacks is
// played from beside it.
TEST_F(UnopenableClips, APackedShowPlaysItsOwnClipAndOnlyAClipItLacksFromBesideIt) {
  const std::string clips = Dir.File("clips");
  ASSERT_EQ(mkdir(clips.c_str(), 0700), 0);
  const std::string yellow = MakeColourClip(clips + "/yellow.avi", "yellow", 2);
  const std::string magenta = MakeColourClip(clips + "/magenta.avi", "magenta", 2);
  if (yellow.empty() || magenta.empty()) GTEST_SKIP() << "the ffmpeg program is not installed";
  struct TCase {
    const char* What;
    std::string Beside;  // the clip lying beside the show under the packed clip's name; empty: none
    TColour Shown;
    bool Packed = true;  // false: the pack does not hold the clip
  };
  const TCase cases[] = {
      {"the clip alone in its folder", "", c_Yellow},
      {"a copy of the clip beside it", yellow, c_Yellow},
      {"another clip of that name beside it", magenta, c_Yellow},
      {"a clip the pack lacks beside it", magenta, c_Magenta, false},
  };
  test::TBusyCores busy;
  std::vector<std::unique_ptr<TShowRun>> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string caption = "packed" + std::to_string(i);
    const std::string folder = Dir.File(caption);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::vector<test::TPackItem> items{
        test::TPackItem{"Project.zyl", ShowText(caption, 1, HalfSlideClip("clip.avi", 2000), 2)}};
    if (cases[i].Packed) items.push_back(test::TPackItem{"clip.avi", test::FileContent(yellow)});
    test::WriteFileBytes(folder + "/show.orvandel", test::BuildPackedShow(items, {}));
    if (!cases[i].Beside.empty()) std::filesystem::copy_file(cases[i].Beside, folder + "/clip.avi");
    runs.push_back(std::make_unique<TShowRun>(Dir, caption));
    ASSERT_TRUE(runs.back()->Start({"-log", folder + "/show.orvandel"})) << cases[i].What;
  }
  std::vector<std::optional<TClock::time_point>> shown(std::size(cases)), next(std::size(cases));
  std::vector<std::thread> watchers;
  for (size_t i = 0; i < std::size(cases); ++i)
    watchers.emplace_back([&, i] {
      TShowRun& run = *runs[i];
      shown[i] = run.Await(ClipOn(c_Red, cases[i].Shown), run.Started + kBusyStartLimit);
      if (shown[i]) next[i] = run.Await(PlainSlide(c_Green), *shown[i] + 5s + kCheckedSlack);
    });
  for (std::thread& t : watchers) t.join();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].What);
    ASSERT_TRUE(shown[i]) << "the clip never played\n" << runs[i]->Output();
    EXPECT_TRUE(next[i]) << "the slide after the clip's never came\n" << runs[i]->Output();
    EXPECT_EQ(runs[i]->Output().find("Clip refused"), std::string::npos) << runs[i]->Output();
  }
}

}  // namespace
}  // namespace orv
