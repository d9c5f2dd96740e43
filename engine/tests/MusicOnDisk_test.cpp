// The music player end to end on SDL's disk audio driver: a show made by the test, whose slide sound
// is a WAV of tone steps, played from a seek by the real music and loader threads through the real
// audio player; the written PCM is read back for its frequency and level, and the music clock is held
// against the sound that was played.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/qxZylMusicPlayer2.h"
#include "media/qxMusic.h"
#include "media/tests/AudioTestSupport.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::FileContent;
using test::U;

// 10 s of stereo at 44100 Hz: 1 kHz for 4 s, then 2 kHz.
TBytes ToneSteps() {
  std::vector<int16_t> samples = test::Sine(1000, 44100, 4 * 44100);
  const std::vector<int16_t> high = test::Sine(2000, 44100, 6 * 44100);
  samples.insert(samples.end(), high.begin(), high.end());
  return test::MakeWav(samples);
}

TEST(MusicOnDisk, SeekStartsTheSoundAtItsPlace) {
  test::TNoAudioHooks ownReader;
  test::TTempDir dir;
  const TBytes wav = ToneSteps();
  test::MakeFile(dir.File("steps.wav"), std::string(wav.begin(), wav.end()));
  const std::string out = dir.File("out.raw");
  test::TSdlDriverScope scope("disk", out);
  ASSERT_NE(MUSICALLOC, nullptr);

  TRef<TIniFile> ini = test::LoadIniText(
      "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=10000\n[Slide1]\nobject Music:Music\n"
      "object S:TSoundComment\nFileName=" +
      dir.File("steps.wav") + "\nDuration=10000\nend\nend\n");
  TRef<TZylSource> source =
      New<TZylSource>(New<TFileAccessor>(New<TRealFileSource>().Get()).Get(), ini.Get(), false);
  TRef<TZylMusicPlayer> player = New<TZylMusicPlayer>(source.Get(), false);
  auto* audio = dynamic_cast<TAudioPlayer*>(player->GetAudioPlayer());
  ASSERT_NE(audio, nullptr);
  const int32_t rate = audio->GetFormat().SampleRate;
  ASSERT_TRUE(player->Start());

  player->SetTimeEx(4000, -1);
  ASSERT_TRUE(test::WaitUntil([&] { return player->Ready.load(); }, 20000));
  const size_t before = FileContent(out).size();
  player->SetEnabled(true);
  // About a second of output.
  const size_t second = size_t(rate) * 4;
  ASSERT_TRUE(test::WaitUntil([&] { return FileContent(out).size() > before + second * 5 / 4; }, 20000));
  const double clock = player->GetCurTime();
  player->Stop();
  player = nullptr;
  scope.Close();

  const std::string bytes = FileContent(out);
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  const size_t frames = pcm.size() / 2;
  size_t first = 0;
  while (first < frames && std::abs(pcm[2 * first]) < 1000) ++first;
  ASSERT_LT(first, frames) << "nothing sounded";
  size_t last = frames;
  while (last > first && std::abs(pcm[2 * (last - 1)]) < 1000) --last;

  // A quarter of a second from 20 ms in (past the start's fade): its frequency by zero crossings, its
  // level by RMS.
  const size_t from = first + size_t(rate) / 50;
  const size_t count = size_t(rate) / 4;
  ASSERT_LE(from + count, last) << "too little sound";
  int32_t crossings = 0;
  double power = 0;
  for (size_t f = from; f < from + count; ++f) {
    if ((pcm[2 * f] < 0) != (pcm[2 * (f + 1)] < 0)) ++crossings;
    power += double(pcm[2 * f]) * pcm[2 * f];
  }
  const double frequency = crossings / 2.0 / (double(count) / rate);
  EXPECT_NEAR(frequency, 2000, 40);
  EXPECT_NEAR(std::sqrt(power / double(count)), 16000 / std::sqrt(2.0), 16000 / std::sqrt(2.0) * 0.1);

  // The clock ran on from the seek at least as far as the sound played.
  const double played = double(last - first) * 1000 / rate;
  EXPECT_GT(clock - 4000, 500);
  EXPECT_GE(clock - 4000 + 250, played);
}

}  // namespace
}  // namespace orv
