// The player program on an X server of the test's own (Xvfb, SDL's x11 driver) with SDL's disk audio:
// a repeating show made by the test plays several passes, and its music is heard in every pass, from
// the pass's start.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "media/tests/AudioTestSupport.h"
#include "player/tests/PlayerProcess.h"
#include "testsupport/DiskRecording.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/OwnX.h"

namespace orv {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kPassMs = 3000;
constexpr int32_t kPasses = 3;
constexpr double kAmplitude = 16000;

// The show's music: one pass long, 1 kHz in its first half and 2 kHz in its second.
std::vector<int16_t> Tune() {
  std::vector<int16_t> s = test::Sine(1000, kRate, kRate * kPassMs / 2000, 2, kAmplitude);
  const std::vector<int16_t> high = test::Sine(2000, kRate, kRate * kPassMs / 2000, 2, kAmplitude);
  s.insert(s.end(), high.begin(), high.end());
  return s;
}

// Three slides of a second in plain colours, repeating, in a small window, with the tune as the
// show's music (not following the show time: the show has no "opt_syncmode").
std::string Project() {
  std::string text =
      "[Main]\nminorversion=34\nopt_repeat=repeat\nopt_scr_full=0\nopt_scr_width=320\nopt_scr_height=180\n"
      "object Music:Music\n  object Tune:TMusicItem\n    FileName=tune.wav\n    Duration=" +
      std::to_string(kPassMs) + "\n  end\nend\n[Times]\nopt_slidescount=3\n";
  for (int i = 1; i <= 3; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(1000 * i) + "\n";
  const char* colours[] = {"255", "16711680", "65280"};
  for (int i = 1; i <= 3; ++i)
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + colours[i - 1] +
            "\nobject Container:Root\nend\n";
  return text;
}

class RepeatingShowMusic : public test::TOnOwnX<> {
 protected:
  RepeatingShowMusic() : TOnOwnX("1024x768x24", false) {}
};

TEST_F(RepeatingShowMusic, TheMusicStartsAgainWithEveryPass) {
  const std::vector<int16_t> tune = Tune();
  const TBytes wav = test::MakeWav(tune);
  test::MakeFile(Dir.File("tune.wav"), std::string(wav.begin(), wav.end()));
  test::MakeFile(Dir.File("show.zyl"), Project());
  const std::string audio = Dir.File("audio.raw");

  test::TPlayerProcess player(Dir, "player");
  ASSERT_TRUE(player.Start({"-filename", Dir.File("show.zyl")},
                           X.Env({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio})));
  const auto running = [&player] { return !player.WaitEnd(std::chrono::milliseconds(0)); };
  // The disk driver writes as fast as the device plays: wait until the recording holds the passes
  // from the first sound on, and a second more (room for a pass that starts late).
  const size_t wanted = size_t(kRate) * (kPasses * kPassMs + 1000) / 1000;
  test::TDiskRecording recording(audio);
  size_t first = SIZE_MAX, scanned = 0;
  const bool recorded = test::WaitUntil(
      [&] {
        if (!running()) return true;
        recording.Update();
        // The first sound is looked for in what was added since the last look.
        if (first == SIZE_MAX) {
          const size_t loud = recording.FirstLoud(0, 1000, scanned);
          scanned = recording.Frames();
          if (loud == recording.Frames()) return false;
          first = loud;
        }
        return recording.Frames() >= first + wanted;
      },
      120000);
  ASSERT_TRUE(recorded) << "the recording did not grow to three passes of music";
  ASSERT_TRUE(running()) << "the program ended while the show repeats:\n" << player.Out() << player.Err();
  ASSERT_NE(first, SIZE_MAX) << "nothing sounded";
  recording.Update();
  const std::vector<int16_t>& pcm = recording.Samples;
  ASSERT_GE(recording.Frames(), first + wanted);

  // Each pass from the first sound on: the tune's two halves at their places in the pass, each at the
  // tune's own level (one music at a time, not two over each other, and not silence).
  const double level = kAmplitude / std::sqrt(2.0);
  const auto at = [&](int32_t ms) { return first + size_t(int64_t(ms) * kRate / 1000); };
  // Where a later pass's tune starts again: the first 20 ms sounding the tune's 1 kHz at its level,
  // from half a second before the pass's place (in the 2 kHz half of the pass before) to 700 ms
  // after it. On a busy machine the sound of a new pass can come a little late; it must come with
  // the pass. SIZE_MAX without one.
  const auto passStart = [&](int32_t pass) -> size_t {
    if (pass == 0) return first;
    const size_t window = size_t(kRate) * 20 / 1000, step = size_t(kRate) * 2 / 1000;
    for (size_t f = at(pass * kPassMs - 500); f <= at(pass * kPassMs + 700); f += step) {
      const test::TToneReading r = test::ReadTone(pcm, 2, 0, f, window, kRate);
      if (std::abs(r.Frequency - 1000) <= 50 && std::abs(r.Level - level) <= level * 0.15) return f;
    }
    return SIZE_MAX;
  };
  const size_t span = size_t(kRate) * 1100 / 1000;
  for (int32_t pass = 0; pass < kPasses; ++pass) {
    const size_t start = passStart(pass);
    ASSERT_NE(start, SIZE_MAX) << "the tune did not start again with pass " << pass;
    std::printf("[ pass     ] %d: the tune starts %+lld ms from the pass's place\n", pass,
                static_cast<long long>((int64_t(start) - int64_t(at(pass * kPassMs))) * 1000 / kRate));
    for (const auto& [offset, frequency] : {std::pair{200, 1000.0}, {kPassMs / 2 + 200, 2000.0}}) {
      const size_t from = start + size_t(int64_t(offset) * kRate / 1000);
      const test::TToneReading r = test::ReadTone(pcm, 2, 0, from, span, kRate);
      EXPECT_NEAR(r.Frequency, frequency, frequency * 0.02) << "pass " << pass << " at " << offset << " ms";
      EXPECT_NEAR(r.Level, level, level * 0.1) << "pass " << pass << " at " << offset << " ms";
    }
  }

  // Ended while the music plays, the program lets its sounds go without opening one again (which,
  // after the decoders were gone, asserted on the way out).
  player.Signal(SIGTERM);
  const std::optional<int> status = player.WaitEnd(std::chrono::seconds(30));
  ASSERT_TRUE(status) << "the program did not end on the signal";
  EXPECT_EQ(*status, 128 + SIGTERM) << player.Err();
  const std::string output = player.Out();
  EXPECT_EQ(output.find("Assertion"), std::string::npos) << output;
}

}  // namespace
}  // namespace orv
