// The player program on an X server of the test's own (Xvfb, SDL's x11 driver) with SDL's disk audio,
// stopped and continued as Ctrl+Z and "fg" do (SIGSTOP, SIGCONT): a machine that sleeps and wakes,
// or a sound output that stalls, gives the same shape. While the process stands, the system's clock
// runs on and the sound output plays nothing; afterwards the show goes on from where it stood, every
// slide is shown, and each slide's picture and its tone are heard together, whether the music follows
// the show time ("opt_syncmode") or runs on its own clock, as a project folder and as a packed show.
//
// The disk driver writes what the program plays at the pace of a device and writes nothing while the
// program stands, so the recording's length at a moment is the sound heard up to that moment: a
// reading of the screen is paired with the tone the recording holds at that place.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/tests/AudioTestSupport.h"
#include "player/tests/PlayerTestShows.h"
#include "testsupport/DiskRecording.h"
#include "testsupport/FileTestUtils.h"

// Xlib's names (KeyPress, Below) clash with the program's: after its headers.
#include "player/tests/PlayerProcess.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

constexpr int32_t kRate = 44100;
constexpr double kAmplitude = 16000;
constexpr int32_t kSlides = 8;
constexpr int32_t kSlideMs = 2500;
constexpr int32_t kMusicMs = kSlides * kSlideMs;
constexpr char kCaption[] = "Stalled show";
// Picture and tone may part for this long around a change of slide.
constexpr int32_t kStepToleranceMs = 200;
// After the process goes on, this long is allowed before picture and tone must be in step again.
constexpr int32_t kSettleMs = 1000;
// The tone at a place of the recording is read over this long around it.
constexpr int32_t kToneWindowMs = 40;
// Each part of that window this long must sound for a tone to be read there.
constexpr int32_t kTonePartMs = 5;

// The program's stops: where in the music (by what the recording holds) and for how long.
struct TStall {
  int32_t AtMs;
  int32_t ForMs;
};
constexpr TStall kStalls[] = {{4000, 3000}, {11000, 10000}};

// Slide i (from 0) as its INI colour number (blue in the high byte) and as the screen shows it.
constexpr struct {
  const char* Ini;
  unsigned long Screen;
} kColours[kSlides] = {{"255", 0xFF0000},      {"65280", 0x00FF00},    {"16711680", 0x0000FF},
                       {"65535", 0xFFFF00},    {"16711935", 0xFF00FF}, {"16776960", 0x00FFFF},
                       {"16777215", 0xFFFFFF}, {"8421504", 0x808080}};

double ToneOf(int32_t slide) {
  return 400 + 150 * slide;
}
size_t Frames(int32_t ms) {
  return size_t(int64_t(ms) * kRate / 1000);
}
int64_t Ms(size_t frames) {
  return int64_t(frames) * 1000 / kRate;
}

// The music: slide i's tone for the length of slide i, for every slide in turn.
std::string Music() {
  std::vector<int16_t> s;
  for (int32_t i = 0; i < kSlides; ++i) {
    const std::vector<int16_t> tone = test::Sine(ToneOf(i), kRate, int32_t(Frames(kSlideMs)), 2, kAmplitude);
    s.insert(s.end(), tone.begin(), tone.end());
  }
  const TBytes bytes = test::MakeWav(s);
  return std::string(bytes.begin(), bytes.end());
}

// The slides in their colours, played once, in a window of 320 x 180, with the music as the show's
// music; with sync, the music follows the show time.
std::string Project(bool sync) {
  std::string text =
      std::string("[Main]\nminorversion=34\nopt_repeat=stop\nopt_scr_full=0\nopt_scr_width=320\n") +
      "opt_scr_height=180\nopt_scr_caption=" + kCaption + "\n" + (sync ? "opt_syncmode=1\n" : "") +
      "object Music:Music\n  object Tune:TMusicItem\n    FileName=music.wav\n    Duration=" +
      std::to_string(kMusicMs) + "\n  end\nend\n[Times]\nopt_slidescount=" + std::to_string(kSlides) + "\n";
  for (int32_t i = 1; i <= kSlides; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(kSlideMs * i) + "\n";
  for (int32_t i = 1; i <= kSlides; ++i)
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + kColours[i - 1].Ini +
            "\nobject Container:Root\nend\n";
  return text;
}

// The slide a screen colour shows, -1 for any other colour.
int32_t SlideOf(unsigned long pixel) {
  for (int32_t i = 0; i < kSlides; ++i)
    if (pixel == kColours[i].Screen) return i;
  return -1;
}

// The slide whose tone the recording holds around a frame, -1 for anything else (silence, the change
// from one tone to the next). Every part of the window must sound: a window the last tone fills only
// in part (where the music ends) counts fewer crossings, and one half filled with the tone of slide 8
// would read as the tone of slide 3 at nearly the level of a whole one.
int32_t ToneAt(const test::TDiskRecording& r, size_t frame) {
  const size_t half = Frames(kToneWindowMs / 2);
  if (frame < half || frame + half + 1 >= r.Frames()) return -1;
  const double loud = kAmplitude / std::sqrt(2.0) * 0.7;
  const size_t part = Frames(kTonePartMs);
  for (size_t at = frame - half; at + part <= frame + half; at += part)
    if (test::ReadTone(r.Samples, 2, 0, at, part, kRate).Level < loud) return -1;
  const test::TToneReading tone = test::ReadTone(r.Samples, 2, 0, frame - half, 2 * half, kRate);
  if (tone.Level < loud) return -1;
  for (int32_t i = 0; i < kSlides; ++i)
    if (std::abs(tone.Frequency - ToneOf(i)) < 40) return i;
  return -1;
}

// One look at the screen: the slide shown and how much the recording held then.
struct TLook {
  size_t Frame;
  int32_t Slide;
};

struct TParams {
  bool ProjectFolder;
  bool Sync;
};

class StalledProcess : public test::TOnOwnX<::testing::TestWithParam<TParams>> {
 protected:
  StalledProcess() : TOnOwnX("1024x768x24", false) {}
  void TearDown() override { Player.reset(); }

  // Looks at the screen and the recording until the recording holds Frames, at most Limit; false when
  // the limit came first or the program ended.
  bool LookUntil(size_t frames, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const int32_t slide = SlideOf(X.MiddlePixel(FWindow));
      FRecording->Update();
      FLooks.push_back({FRecording->Frames(), slide});
      if (FRecording->Frames() >= frames) return true;
      if (Player->WaitEnd(1ms)) return false;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  std::unique_ptr<test::TPlayerProcess> Player;
  std::unique_ptr<test::TDiskRecording> FRecording;
  ::Window FWindow = 0;
  std::vector<TLook> FLooks;
};

TEST_P(StalledProcess, PictureAndMusicGoOnTogetherFromWhereTheyStood) {
  // Picture and tone keep together on a machine that does more than play the show.
  test::TBusyCores busy;
  const TParams params = GetParam();
  std::vector<std::string> args;
  if (params.ProjectFolder) {
    test::MakeFile(Dir.File("music.wav"), Music());
    args = {"-filename", test::WriteProject(Dir.File("show.zyl"), Project(params.Sync))};
  } else {
    args = {test::WritePackedShow(Dir.File("show.orvandel"), Project(params.Sync),
                                  {test::TPackItem{"music.wav", Music()}})};
  }
  const std::string audio = Dir.File("audio.raw");
  FRecording = std::make_unique<test::TDiskRecording>(audio);
  Player = std::make_unique<test::TPlayerProcess>(Dir, "player");
  ASSERT_TRUE(Player->Start(args, X.Env({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio})));
  FWindow = X.Windows->WaitFor(kCaption, 60s);
  ASSERT_NE(FWindow, 0u) << "no show window\n" << Player->Out() << Player->Err();

  // The music's first sound: the place of the show's start in the recording.
  size_t first = SIZE_MAX;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        FRecording->Update();
        first = FRecording->FirstLoud(0, 1000);
        return first < FRecording->Frames() || Player->WaitEnd(0ms);
      },
      60000));
  ASSERT_LT(first, FRecording->Frames()) << "nothing sounded\n" << Player->Out() << Player->Err();

  // The stops, each where the recording holds that much music; where the program went on.
  std::vector<size_t> resumed;
  for (const TStall& stall : kStalls) {
    ASSERT_TRUE(LookUntil(first + Frames(stall.AtMs), 60s))
        << "the music did not reach " << stall.AtMs << " ms\n"
        << Player->Out() << Player->Err();
    Player->Signal(SIGSTOP);
    // The stop is what is tested: the process stands this long, whatever the test would read meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(stall.ForMs));
    FRecording->Update();
    resumed.push_back(FRecording->Frames());
    Player->Signal(SIGCONT);
  }
  ASSERT_TRUE(LookUntil(first + Frames(kMusicMs + 500), 60s)) << "the music did not play to its end\n"
                                                              << Player->Out() << Player->Err();

  // Every look outside the first second after each stop: the slide shown is the one whose tone the
  // recording holds there, or within the tolerance around it.
  std::string apart;
  int32_t checked = 0, outOfStep = 0;
  for (const TLook& look : FLooks) {
    if (look.Frame < first + Frames(kToneWindowMs) ||
        look.Frame + Frames(kStepToleranceMs) > first + Frames(kMusicMs))
      continue;
    if (std::any_of(resumed.begin(), resumed.end(),
                    [&](size_t r) { return look.Frame >= r && look.Frame < r + Frames(kSettleMs); }))
      continue;
    ++checked;
    bool inStep = false;
    for (int32_t d = -kStepToleranceMs; d <= kStepToleranceMs && !inStep; d += 10) {
      const int64_t at = int64_t(look.Frame) + int64_t(d) * kRate / 1000;
      inStep = at >= 0 && ToneAt(*FRecording, size_t(at)) == look.Slide;
    }
    if (inStep) continue;
    ++outOfStep;
    if (outOfStep <= 12)
      apart += " at " + std::to_string(Ms(look.Frame - first)) + " ms slide " +
               std::to_string(look.Slide + 1) + " tone of slide " +
               std::to_string(ToneAt(*FRecording, look.Frame) + 1) + ";";
  }
  EXPECT_GT(checked, 100) << "too few looks at the screen";
  EXPECT_EQ(outOfStep, 0) << outOfStep << " of " << checked << " looks out of step:" << apart;

  // Every slide was shown, in order, none left out.
  std::vector<int32_t> shown;
  for (const TLook& look : FLooks)
    if (look.Slide >= 0 && (shown.empty() || shown.back() != look.Slide)) shown.push_back(look.Slide);
  std::vector<int32_t> all(kSlides);
  for (int32_t i = 0; i < kSlides; ++i) all[size_t(i)] = i;
  EXPECT_EQ(shown, all) << "the slides shown, in order (from 0)";

  // The music was heard whole: every tone for about its slide's length, in order.
  std::vector<int32_t> heardMs(kSlides, 0);
  int32_t last = -1;
  std::string order;
  for (size_t f = first; f + Frames(10) < FRecording->Frames(); f += Frames(10)) {
    const int32_t tone = ToneAt(*FRecording, f);
    if (tone < 0) continue;
    heardMs[size_t(tone)] += 10;
    if (tone != last) order += " " + std::to_string(tone + 1);
    last = tone;
  }
  EXPECT_EQ(order, " 1 2 3 4 5 6 7 8") << "the tones heard, in order";
  for (int32_t i = 0; i < kSlides; ++i)
    EXPECT_NEAR(heardMs[size_t(i)], kSlideMs, 300)
        << "the tone of slide " << i + 1 << " was heard for that long";

  Player->Signal(SIGTERM);
  EXPECT_TRUE(Player->WaitEnd(30s)) << "the program did not end on the signal";
}

INSTANTIATE_TEST_SUITE_P(FormsAndClocks, StalledProcess,
                         ::testing::Values(TParams{true, true}, TParams{true, false}, TParams{false, true},
                                           TParams{false, false}),
                         [](const ::testing::TestParamInfo<TParams>& info) {
                           return std::string(info.param.ProjectFolder ? "ProjectFolder" : "PackedShow") +
                                  (info.param.Sync ? "InSyncMode" : "OnItsOwnClock");
                         });

}  // namespace
}  // namespace orv
