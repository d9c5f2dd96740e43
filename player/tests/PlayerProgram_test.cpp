// The player program itself, headless (SDL's offscreen video and disk audio): a packed show made by
// the test plays to its end and the program ends with status 0; the log holds the start sequence in
// its order, and the disk audio holds the show's tone.

#include <cmath>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "media/tests/AudioTestSupport.h"
#include "player/tests/PlayerTestShows.h"
#include "testsupport/DiskRecording.h"
#include "testsupport/Spawn.h"

namespace orv {
namespace {

// Runs the program with Args and the extra environment; its exit code and standard output.
test::TChildResult RunPlayer(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const std::string& outFile) {
  std::vector<std::string> all = {ORV_PLAYER_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  test::TSpawnOptions options;
  options.Environment = test::EnvironmentWith(env);
  options.In = test::TChildStream::Null();
  options.Out = test::TChildStream::File(outFile);
  test::TChildResult result;
  const pid_t pid = test::Spawn(all, options);
  if (pid < 0) return result;
  test::TWatchdog dog(120, "the player program");
  result.ExitCode = test::WaitExitCode(pid).value_or(-1);
  result.Output = test::FileContent(outFile);
  return result;
}

TEST(PlayerProgram, AShowPlaysToItsEndWithItsSound) {
  test::TTempDir dir;
  const std::vector<int16_t> tone = test::Sine(440, 44100, 5 * 44100);
  const TBytes wav = test::MakeWav(tone);
  const std::string project = test::ColourShowText(
      "minorversion=34\nopt_repeat=close\nobject Music:Music\nobject T:TMusicTrack\nobject A:TMusicItem\n"
      "FileName=tone.wav\nDuration=5000\nend\nend\nend\n",
      test::RedBlue());
  const std::string show = test::WritePackedShow(
      dir.File("tone.orvandel"), project, {test::TPackItem{"tone.wav", std::string(wav.begin(), wav.end())}});
  const std::string audio = dir.File("audio.raw");
  const test::TChildResult r = RunPlayer(
      {show, "-log"}, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio},
      dir.File("out.txt"));
  EXPECT_EQ(r.ExitCode, 0) << r.Output;

  // The start sequence in its order.
  size_t at = 0;
  for (const std::string& line :
       {std::string(64, '='), std::string("Program : "), std::string("started : "),
        std::string("DragDrop FN: "), std::string("FFMpeg Inited from : System"), std::string("Init Ok"),
        std::string("Init Finish"), std::string("Program stoped : ")}) {
    const size_t found = r.Output.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << r.Output;
    at = found + line.size();
  }

  // The tone over the show's length: its frequency by zero crossings and its level.
  test::TDiskRecording recording(audio);
  const size_t frames = recording.Update();
  const std::vector<int16_t>& pcm = recording.Samples;
  size_t first = 0;
  while (first < frames && std::abs(pcm[2 * first]) < 1000) ++first;
  ASSERT_LT(first, frames) << "nothing sounded";
  size_t last = frames;
  while (last > first && std::abs(pcm[2 * (last - 1)]) < 1000) --last;
  const size_t from = first + 44100 / 10;
  ASSERT_GT(last, from + 44100) << "less than a second of sound";
  const size_t count = last - from - 44100 / 10;
  int32_t crossings = 0;
  double power = 0;
  for (size_t f = from; f + 1 < from + count; ++f) {
    if ((pcm[2 * f] < 0) != (pcm[2 * (f + 1)] < 0)) ++crossings;
    power += double(pcm[2 * f]) * pcm[2 * f];
  }
  EXPECT_NEAR(crossings / 2.0 / (double(count) / 44100), 440, 4.4);
  double sourcePower = 0;
  for (size_t i = 0; i < tone.size(); i += 2) sourcePower += double(tone[i]) * tone[i];
  const double sourceRms = std::sqrt(sourcePower / double(tone.size() / 2));
  EXPECT_NEAR(std::sqrt(power / double(count)), sourceRms, sourceRms * 0.1);
}

}  // namespace
}  // namespace orv
