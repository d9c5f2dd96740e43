// The player program on an X server of the test's own (Xvfb, SDL's x11 driver) with SDL's disk audio:
// a show whose second slide pauses at its end, with music on its own clock that lasts past that
// pause. The music stops with the picture at the pause and, when the user presses Space, goes on from
// where it stopped, neither from its start nor from where it would have got to meanwhile; as a
// project folder and as a packed show.
//
// The disk driver writes no faster than a device plays, but not exactly as fast either, and the
// program's show clock runs on the system tick for its first 2 s before it follows the sound output.
// So the place of the pause in the recording is not read as a time after the music's first sound: a
// slide sound of the pausing slide, which starts with that slide (long after those 2 s), marks the
// slide's start in the recording, and the pause comes one slide length after that mark. The music
// sounds on the left only and the mark on the right only, so that each is read apart.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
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
// Slide 2 starts (with its mark) at 2500 ms of show time and pauses at its end, at 4000 ms.
constexpr int32_t kMarkMs = 2500;
constexpr int32_t kPauseMs = 4000;
// The music: 1 kHz up to 4000 ms, then 2 kHz for 2000 ms.
constexpr int32_t kMusicMs = 6000;
constexpr int32_t kSecondToneAtMs = 4000;
constexpr char kCaption[] = "Music at a pause";
// How long the test lets the show wait at the pause before it presses Space.
constexpr int32_t kWaitMs = 400;
// A sample at least this loud is sound; a sound ends at this much quiet.
constexpr int16_t kLoud = 1000;
constexpr size_t kQuietFrames = kRate / 100;

size_t Frames(int32_t ms) {
  return size_t(int64_t(ms) * kRate / 1000);
}
double Ms(double frames) {
  return frames * 1000.0 / kRate;
}

// A sine of the given frequency on one side of a stereo WAV, silence on the other.
std::vector<int16_t> OneSide(double frequency, int32_t ms, bool left) {
  std::vector<int16_t> s = test::Sine(frequency, kRate, int32_t(Frames(ms)), 2, kAmplitude);
  for (size_t i = left ? 1 : 0; i < s.size(); i += 2) s[i] = 0;
  return s;
}
std::string Wav(const std::vector<int16_t>& samples) {
  const TBytes bytes = test::MakeWav(samples);
  return std::string(bytes.begin(), bytes.end());
}
std::string Music() {
  std::vector<int16_t> s = OneSide(1000, kSecondToneAtMs, true);
  const std::vector<int16_t> high = OneSide(2000, kMusicMs - kSecondToneAtMs, true);
  s.insert(s.end(), high.begin(), high.end());
  return Wav(s);
}
std::string Mark() {
  return Wav(OneSide(3000, kPauseMs - kMarkMs, false));
}

// Red, blue and green slides in a window of 320 x 180, played once; the blue one pauses at its end and
// sounds the mark; the music does not follow the show time (no "opt_syncmode").
std::string Project() {
  return std::string("[Main]\nminorversion=34\nopt_repeat=stop\nopt_scr_full=0\nopt_scr_width=320\n") +
         "opt_scr_height=180\nopt_scr_caption=" + kCaption +
         "\nobject Music:Music\n  object Tune:TMusicItem\n    FileName=music.wav\n    Duration=" +
         std::to_string(kMusicMs) +
         "\n  end\nend\n[Times]\nopt_slidescount=3\nopt_synchpos1=" + std::to_string(kMarkMs) +
         "\nopt_synchpos2=" + std::to_string(kPauseMs) +
         "\nopt_synchpos3=" + std::to_string(kPauseMs + 4000) +
         "\n[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nend\n"
         "[Slide2]\nbstyle=1\nbcolor=16711680\nPers_EndAction=pause\nobject Music:Music\n"
         "  object S:TSoundComment\n    FileName=mark.wav\n    Duration=" +
         std::to_string(kPauseMs - kMarkMs) +
         "\n  end\nend\nobject Container:Root\nend\n"
         "[Slide3]\nbstyle=1\nbcolor=65280\nobject Container:Root\nend\n";
}

// A run of sound in one channel, frames [Begin, End).
struct TSound {
  size_t Begin;
  size_t End;
};

// The sounds of a channel that have ended: each followed by quiet recorded at least as long as
// minQuiet (and as kQuietFrames).
std::vector<TSound> EndedSounds(const std::vector<int16_t>& s, size_t minQuiet) {
  std::vector<TSound> result;
  size_t begin = 0, lastLoud = 0;
  bool inSound = false;
  for (size_t f = 0; f < s.size(); ++f) {
    if (std::abs(s[f]) < kLoud) continue;
    if (inSound && f - lastLoud > kQuietFrames) {
      result.push_back({begin, lastLoud + 1});
      inSound = false;
    }
    if (!inSound) begin = f;
    inSound = true;
    lastLoud = f;
  }
  if (inSound && s.size() - lastLoud > std::max(minQuiet, kQuietFrames))
    result.push_back({begin, lastLoud + 1});
  return result;
}

// What a recording holds, for the failure messages: its length and the sounds of each side, in ms.
std::string Heard(const test::TDiskRecording& r) {
  std::string text = std::to_string(int64_t(Ms(double(r.Frames())))) + " ms recorded;";
  for (const auto& [side, channel] : {std::pair{"left", 0}, {"right", 1}}) {
    text += std::string(" ") + side + ":";
    for (const TSound& sound : EndedSounds(r.Channel(size_t(channel)), 0))
      text += " " + std::to_string(int64_t(Ms(double(sound.Begin)))) + ".." +
              std::to_string(int64_t(Ms(double(sound.End))));
  }
  return text;
}

enum class TForm { ProjectFolder, PackedShow };

class MusicBarrier : public test::TOnOwnX<::testing::TestWithParam<TForm>> {
 protected:
  void TearDown() override { Player.reset(); }

  // Polls the recording (and Done) until Done holds or the program ends, at most Limit.
  bool Record(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      FRecording->Update();
      if (done()) return true;
      if (Player->WaitEnd(1ms)) return false;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  std::unique_ptr<test::TPlayerProcess> Player;
  std::unique_ptr<test::TDiskRecording> FRecording;
};

TEST_P(MusicBarrier, TheMusicStopsWithThePictureAndGoesOnFromThereOnSpace) {
  // A project file comes with "-filename", a packed show as the first argument.
  std::vector<std::string> args;
  if (GetParam() == TForm::ProjectFolder) {
    test::MakeFile(Dir.File("music.wav"), Music());
    test::MakeFile(Dir.File("mark.wav"), Mark());
    args = {"-filename", test::WriteProject(Dir.File("show.zyl"), Project())};
  } else {
    args = {
        test::WritePackedShow(Dir.File("show.orvandel"), Project(),
                              {test::TPackItem{"music.wav", Music()}, test::TPackItem{"mark.wav", Mark()}})};
  }
  const std::string audio = Dir.File("audio.raw");
  FRecording = std::make_unique<test::TDiskRecording>(audio);
  Player = std::make_unique<test::TPlayerProcess>(Dir, "player");
  ASSERT_TRUE(Player->Start(
      args, X.Env({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio, "ORV_DIALOG_PROGRAM=/bin/false"})));
  const Window window = X.Windows->WaitFor(kCaption, 60s);
  ASSERT_NE(window, 0u) << "no show window\n" << Player->Out() << Player->Err();

  // The music stops, and stays quiet a while: the show waits at the pause.
  std::vector<TSound> music;
  ASSERT_TRUE(
      Record([&] { return !(music = EndedSounds(FRecording->Channel(0), Frames(kWaitMs))).empty(); }, 60s))
      << "the music did not stop: " << Heard(*FRecording) << "\n"
      << Player->Out() << Player->Err();
  const std::vector<TSound> marks = EndedSounds(FRecording->Channel(1), 0);
  ASSERT_FALSE(marks.empty()) << "the pausing slide's sound was not heard: " << Heard(*FRecording);
  const TSound first = music[0];
  EXPECT_NEAR(Ms(double(first.End) - double(marks[0].Begin)), kPauseMs - kMarkMs, 100)
      << "the music stopped " << Ms(double(first.End - first.Begin)) << " ms after it began, "
      << Ms(double(first.End) - double(marks[0].Begin)) << " ms after the pausing slide began";
  // The picture waits on the pausing slide (blue).
  EXPECT_EQ(X.MiddlePixel(window), 0x0000FFu);

  // The user goes on: the music goes on until it has sounded its whole length, and so does the show
  // (green).
  ASSERT_EQ(X.Keys(window, {"space"}), 0);
  ASSERT_TRUE(
      Record([&] { return (music = EndedSounds(FRecording->Channel(0), Frames(200))).size() >= 2; }, 60s))
      << "the music did not go on: " << Heard(*FRecording) << "\n"
      << Player->Out() << Player->Err();
  ASSERT_EQ(music.size(), 2u);
  const TSound second = music[1];
  const double before = Ms(double(first.End - first.Begin)), after = Ms(double(second.End - second.Begin));
  // The channel goes on from the place its output reported when it stopped, which runs on the system
  // tick between the output's updates (every 100 ms at most) while the disk driver may play slower or,
  // on a busy machine, later than that: a little may be left out or heard twice, far less than the
  // wait or the music's length.
  EXPECT_LT(before + after, kMusicMs + 100) << before << " ms before the pause, " << after << " ms after it";
  EXPECT_GT(before + after, kMusicMs - 150) << before << " ms before the pause, " << after << " ms after it";
  // Past the place where the music's second tone begins (if it stopped before it), the second tone
  // at the music's own level: one music, not two over each other.
  const size_t from = second.Begin + Frames(int32_t(std::max(kSecondToneAtMs - before, 0.0)) + 50);
  ASSERT_LT(from + Frames(500), second.End);
  const test::TToneReading tone = test::ReadTone(FRecording->Channel(0), 1, 0, from, Frames(500), kRate);
  EXPECT_NEAR(tone.Frequency, 2000, 40);
  EXPECT_NEAR(tone.Level, kAmplitude / std::sqrt(2.0), kAmplitude / std::sqrt(2.0) * 0.1);
  EXPECT_EQ(EndedSounds(FRecording->Channel(1), 0).size(), 1u) << "the pausing slide's sound came again";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (X.MiddlePixel(window) != 0x00FF00u && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(X.MiddlePixel(window), 0x00FF00u) << "the show did not go on";
}

INSTANTIATE_TEST_SUITE_P(Forms, MusicBarrier, ::testing::Values(TForm::ProjectFolder, TForm::PackedShow),
                         [](const ::testing::TestParamInfo<TForm>& info) {
                           return info.param == TForm::ProjectFolder ? "ProjectFolder" : "PackedShow";
                         });

}  // namespace
}  // namespace orv
