// A packed show's media and files of the same names beside it, in the program itself on an X server
// of its own (Xvfb, SDL's x11 driver) with SDL's disk audio: a picture, the show's music, a slide's
// sound and a clip with its own sound track, each in the pack, with other files of those names beside
// the show (by their last element, and under the show's relative paths in the show's folder, where
// the program is started), or pipes, folders and files nobody may read there. The screen is read back from
// the server and the tones from what the disk driver recorded: every medium the pack holds comes from the
// pack, picture and sound alike. A clip the pack lacks comes from beside the show, its sound with it.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/tests/AudioTestSupport.h"
#include "testsupport/DiskRecording.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

// Xlib's names (KeyPress, Below) clash with the program's: after its headers.
#include <X11/Xutil.h>

#include "player/tests/PlayerProcess.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int kShowW = 320, kShowH = 180;
constexpr int32_t kRate = 44100;
// A checked build starting on a machine whose every core is busy, several programs at once.
constexpr auto kStartLimit = 120s;
// The show plays 6 s once it runs.
constexpr auto kPlayLimit = 60s;

// What each medium is: the names the show gives, and the tones of the pack's file and of the file of
// that name beside the show.
constexpr char kPicture[] = "media/picture.png";
constexpr char kMusic[] = "media/music.wav";
constexpr char kSlideSound[] = "media/slide.wav";
constexpr char kClip[] = "media/clip.avi";
constexpr int kMusicTone = 550, kMusicToneBeside = 350;
constexpr int kSlideTone = 700, kSlideToneBeside = 300;
constexpr int kClipTone = 1000, kClipToneBeside = 440;
constexpr int kTones[] = {kMusicTone,       kMusicToneBeside, kSlideTone,
                          kSlideToneBeside, kClipTone,        kClipToneBeside};

// Three slides of 2 s, ending the program: the picture in the middle half of a red slide under the
// show's music, a green slide with its own sound, the clip in the middle half of a blue slide.
std::string Project(const std::string& caption) {
  const char* half = "object K0:KeyPoint\nTime=0\nScaleX=50\nScaleY=50\nend\n";
  return std::string("[Main]\nminorversion=34\nopt_scr_caption=") + caption +
         "\nopt_repeat=close\nopt_scr_full=0\nopt_scr_width=" + std::to_string(kShowW) +
         "\nopt_scr_height=" + std::to_string(kShowH) +
         "\nobject Music:Music\nobject T:TMusicTrack\nobject A:TMusicItem\nFileName=" + kMusic +
         "\nDuration=2000\nend\nend\nend\n"
         "[Times]\nopt_slidescount=3\nopt_synchpos1=2000\nopt_synchpos2=4000\nopt_synchpos3=6000\n"
         "[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nobject Picture:Image\nGUID=picture\n"
         "ImageName=" +
         kPicture + "\n" + half +
         "end\nend\n"
         "[Slide2]\nbstyle=1\nbcolor=65280\nobject Music:Music\nobject S:TSoundComment\nFileName=" +
         kSlideSound +
         "\nDuration=2000\nend\nend\nobject Container:Root\nend\n"
         "[Slide3]\nbstyle=1\nbcolor=16711680\nobject Container:Root\nobject Clip:Video\nGUID=clip\n"
         "FileName=" +
         kClip + "\nDuration=2000\n" + half + "end\nend\n";
}

std::string Wav(int frequency) {
  const TBytes bytes = test::MakeWav(test::Sine(frequency, kRate, 2 * kRate, 2, 8000));
  return std::string(bytes.begin(), bytes.end());
}

// A file the ffmpeg program makes from its generators; empty when it could not.
std::string FFmpegFile(const std::string& path, const std::vector<std::string>& args) {
  const std::string ffmpeg = test::FindProgram("ffmpeg");
  if (ffmpeg.empty()) return {};
  std::vector<std::string> all = {ffmpeg, "-loglevel", "quiet", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(path);
  return test::RunProgram(all) == 0 ? test::FileContent(path) : std::string();
}

std::string Picture(const std::string& path, const std::string& colour) {
  return FFmpegFile(path, {"-f", "lavfi", "-i", "color=c=" + colour + ":size=160x90", "-frames:v", "1"});
}

// Two seconds of one colour at 160 x 90 with a tone of its own, stored without compression.
std::string Clip(const std::string& path, const std::string& colour, int frequency) {
  return FFmpegFile(path, {"-f", "lavfi", "-i", "color=c=" + colour + ":size=160x90:rate=25", "-f", "lavfi",
                           "-i", "sine=frequency=" + std::to_string(frequency) + ":sample_rate=44100", "-t",
                           "2", "-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
}

enum TColour { c_Red, c_Green, c_Blue, c_Yellow, c_Magenta, c_Other };

TColour ColourOf(unsigned long p) {
  const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
  if (r > 200 && g < 60 && b < 60) return c_Red;
  if (g > 200 && r < 60 && b < 60) return c_Green;
  if (b > 200 && r < 60 && g < 60) return c_Blue;
  if (r > 200 && g > 200 && b < 60) return c_Yellow;
  if (r > 200 && b > 200 && g < 60) return c_Magenta;
  return c_Other;
}

// What lies beside the show under a medium's name.
enum TBeside { b_Nothing, b_Other, b_Pipe, b_Folder, b_Unreadable };

struct TCase {
  const char* What;
  // Beside the show under the medium's last element, and under the show's relative path.
  TBeside ByName;
  TBeside ByPath;
  bool ClipPacked = true;  // false: the pack lacks the clip, which lies beside the show by its name
};

// One run: the show's folder, the program on its own server, what it showed and played.
class TMediaRun {
 public:
  TMediaRun(const test::TTempDir& dir, const std::string& name)
      : Name(name), Folder(dir.File(name)), Player(dir, name), Recording(dir.File(name + ".raw")) {}

  bool Start() {
    std::string why;
    if (X.Start("400x300x24", false, why) != test::TOwnX::xs_Started) return false;
    Started = TClock::now();
    return Player.Start({"-log", Folder + "/show.orvandel"},
                        X.Env({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + Folder + ".raw",
                               "ORV_DIALOG_PROGRAM=/bin/false"}),
                        {}, Folder);
  }

  // Reads the window (its background at a corner and what its middle shows) until the program ends;
  // false when the window never came or the program did not end in time.
  bool Watch() {
    Window window = 0;
    const auto startLimit = Started + kStartLimit;
    while (!window) {
      window = X.Windows->Find(Name);
      if (window) break;
      if (TClock::now() > startLimit || Player.WaitEnd(1ms)) return false;
      std::this_thread::sleep_for(20ms);
    }
    const auto endLimit = TClock::now() + kStartLimit + kPlayLimit;
    for (;;) {
      XWindowAttributes a;
      if (XGetWindowAttributes(X.Server, window, &a) && a.width >= kShowW && a.height >= kShowH) {
        XImage* corner = XGetImage(X.Server, window, 3, 3, 1, 1, AllPlanes, ZPixmap);
        XImage* middle = XGetImage(X.Server, window, kShowW / 2, kShowH / 2, 1, 1, AllPlanes, ZPixmap);
        if (corner && middle)
          ++Seen[{ColourOf(XGetPixel(corner, 0, 0) & 0xFFFFFF),
                  ColourOf(XGetPixel(middle, 0, 0) & 0xFFFFFF)}];
        if (corner) XDestroyImage(corner);
        if (middle) XDestroyImage(middle);
      }
      if (Player.WaitEnd(20ms)) return true;
      if (TClock::now() > endLimit) return false;
    }
  }

  // How long each of the tones was heard, in ms, and where in the recording it was heard first.
  struct THeard {
    int Ms = 0;
    size_t First = SIZE_MAX;
  };
  std::map<int, THeard> Tones() {
    Recording.Update();
    std::map<int, THeard> heard;
    const size_t window = kRate * 40 / 1000, part = kRate * 10 / 1000;
    for (size_t at = 0; at + window + 1 < Recording.Frames(); at += window) {
      // Every part of the window sounds: the change from one sound to the next reads as neither.
      bool loud = true;
      for (size_t p = at; p + part <= at + window && loud; p += part)
        loud = test::ReadTone(Recording.Samples, 2, 0, p, part, kRate).Level > 1000;
      if (!loud) continue;
      const double frequency = test::ReadTone(Recording.Samples, 2, 0, at, window, kRate).Frequency;
      for (int tone : kTones) {
        if (std::abs(frequency - tone) >= 20) continue;
        heard[tone].Ms += 40;
        heard[tone].First = std::min(heard[tone].First, at);
      }
    }
    return heard;
  }

  std::string Output() { return Player.Out() + Player.Err(); }

  std::string Name;
  std::string Folder;
  test::TOwnX X;
  test::TPlayerProcess Player;
  test::TDiskRecording Recording;
  TClock::time_point Started;
  std::map<std::pair<TColour, TColour>, int> Seen;  // (background, middle) -> readings
};

class PackedShowMedia : public ::testing::Test {
 protected:
  test::TTempDir Dir;
};

// Puts Kind at Path (a medium's name beside the show); Other is the different file of that name.
void PutBeside(const std::string& path, TBeside kind, const std::string& other) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  switch (kind) {
    case b_Nothing:
      break;
    case b_Other:
      test::WriteFileBytes(path, other);
      break;
    case b_Pipe:
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
      break;
    case b_Folder:
      std::filesystem::create_directories(path);
      break;
    case b_Unreadable:
      // Root reads a file of mode 0: where this runs as root, a link to a file of the system's that
      // only takes writing, which root may not read either.
      test::WriteFileBytes(path, other);
      ASSERT_EQ(chmod(path.c_str(), 0), 0);
      if (access(path.c_str(), R_OK) == 0) {
        std::filesystem::remove(path);
        std::filesystem::create_symlink("/proc/sys/vm/compact_memory", path);
      }
      break;
  }
}

TEST_F(PackedShowMedia, EveryMediumThePackHoldsComesFromThePackPictureAndSoundAlike) {
  const std::string made = Dir.File("made");
  std::filesystem::create_directories(made);
  const std::string yellowPicture = Picture(made + "/yellow.png", "yellow");
  const std::string magentaPicture = Picture(made + "/magenta.png", "magenta");
  const std::string yellowClip = Clip(made + "/yellow.avi", "yellow", kClipTone);
  const std::string magentaClip = Clip(made + "/magenta.avi", "magenta", kClipToneBeside);
  if (yellowPicture.empty() || magentaPicture.empty() || yellowClip.empty() || magentaClip.empty())
    GTEST_SKIP() << "the ffmpeg program is not installed";
  const TCase cases[] = {
      {"other files of the same names beside the show", b_Other, b_Nothing},
      {"other files under the show's relative paths, folders of the names beside it", b_Folder, b_Other},
      {"pipes of the names beside the show, files nobody may read under its paths", b_Pipe, b_Unreadable},
      {"a clip the pack lacks, lying beside the show", b_Other, b_Nothing, false},
  };

  std::vector<std::unique_ptr<TMediaRun>> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    runs.push_back(std::make_unique<TMediaRun>(Dir, "media" + std::to_string(i)));
    const std::string& folder = runs.back()->Folder;
    std::vector<test::TPackItem> items{
        test::TPackItem{"Project.zyl", Project(runs.back()->Name)}, test::TPackItem{kPicture, yellowPicture},
        test::TPackItem{kMusic, Wav(kMusicTone)}, test::TPackItem{kSlideSound, Wav(kSlideTone)}};
    if (c.ClipPacked) items.push_back(test::TPackItem{kClip, yellowClip});
    std::filesystem::create_directories(folder);
    test::WriteFileBytes(folder + "/show.orvandel", test::BuildPackedShow(items, {}));
    const std::pair<const char*, std::string> beside[] = {{kPicture, magentaPicture},
                                                          {kMusic, Wav(kMusicToneBeside)},
                                                          {kSlideSound, Wav(kSlideToneBeside)},
                                                          {kClip, magentaClip}};
    for (const auto& [name, other] : beside) {
      const std::string last = std::filesystem::path(name).filename().string();
      PutBeside(folder + "/" + last, c.ByName, other);
      PutBeside(folder + "/" + name, c.ByPath, other);
    }
  }
  // Every run at once, on a machine that does more than play them.
  test::TBusyCores busy;
  for (size_t i = 0; i < std::size(cases); ++i) ASSERT_TRUE(runs[i]->Start()) << cases[i].What;
  // A byte of its own for each watcher: std::vector<bool> packs the answers into shared words, which the
  // watchers would write at once.
  std::vector<char> watched(std::size(cases));
  std::vector<std::thread> watchers;
  for (size_t i = 0; i < std::size(cases); ++i)
    watchers.emplace_back([&, i] { watched[i] = runs[i]->Watch(); });
  for (std::thread& t : watchers) t.join();

  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    TMediaRun& run = *runs[i];
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(watched[i]) << "the show did not play to its end\n" << run.Output();
    const TColour clipColour = c.ClipPacked ? c_Yellow : c_Magenta;
    const TColour otherClipColour = c.ClipPacked ? c_Magenta : c_Yellow;
    EXPECT_GT((run.Seen[{c_Red, c_Yellow}]), 0) << "the pack's picture never showed";
    EXPECT_EQ((run.Seen[{c_Red, c_Magenta}]), 0) << "the picture beside the show showed";
    EXPECT_GT((run.Seen[{c_Blue, clipColour}]), 0) << "the clip never showed";
    EXPECT_EQ((run.Seen[{c_Blue, otherClipColour}]), 0) << "the other clip showed";

    std::map<int, TMediaRun::THeard> heard = run.Tones();
    const int clipTone = c.ClipPacked ? kClipTone : kClipToneBeside;
    const int otherClipTone = c.ClipPacked ? kClipToneBeside : kClipTone;
    for (int tone : {kMusicTone, kSlideTone, clipTone})
      EXPECT_GE(heard[tone].Ms, 1200) << "the tone of " << tone << " Hz was heard for that long";
    for (int tone : {kMusicToneBeside, kSlideToneBeside, otherClipTone})
      EXPECT_LT(heard[tone].Ms, 200) << "the tone of " << tone << " Hz was heard for that long";
    EXPECT_LT(heard[kMusicTone].First, heard[kSlideTone].First) << "the music came before the slide's sound";
    EXPECT_LT(heard[kSlideTone].First, heard[clipTone].First) << "the slide's sound came before the clip's";
    EXPECT_EQ(run.Output().find("refused"), std::string::npos) << run.Output();
  }
}

}  // namespace
}  // namespace orv
