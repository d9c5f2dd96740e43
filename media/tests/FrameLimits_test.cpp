// Clips whose frames are beyond what a picture may have (a stream header is a few bytes, and it may
// declare 16000 x 16000): opened as a clip and as music through the player's opener chains, each is
// refused before a frame of that size is decoded, within a budget of processor time and memory that
// a child process enforces. Clips of real sizes still play.

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/zuVed.h"
#include "media/daZeded3.h"
#include "media/ff/FFMpegDll2.h"
#include "media/qxAudioSource.h"
#include "media/qxVideoFrameExtractor.h"
#include "media/qxVideoFrameUtils.h"
#include "media/tests/FFmpegTestSupport.h"
#include "media/tests/MediaTestSupport.h"
#include "media/tests/RawH264.h"
#include "media/tests/VideoDrawSupport.h"
#include "render3d/Dev3DCore.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path = test::ClipFolder() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written ? path : std::string();
}

// The raw stream copied into a container by the ffmpeg program, whose own probe is kept from
// decoding the frames. With sound, one second of a 440 Hz tone goes with it.
std::string Contained(const std::string& name, const std::string& raw, bool withSound = false) {
  const std::string sound =
      withSound ? "-f lavfi -i sine=frequency=440:duration=1 -map 0:v -map 1:a -c:a aac " : std::string();
  return test::MakeWithFFmpeg(name, "-loglevel quiet -max_pixels 1000 -framerate 25 -f h264",
                              sound + "-c:v copy",
                              [&](FILE* pipe) { fwrite(raw.data(), 1, raw.size(), pipe); });
}

// ---------------------------------------------------------------------------------------------
// A budget of processor time and memory

// An open that is refused costs about 0.4 s of processor time here (0.2 s of it the kernel's, the
// sanitizer's shadow memory faulted in); what the budget stops is the probe that decodes a huge
// picture, 25 s and more. The checked builds get three times the time: on a machine busy with other
// checked programs their page faults cost several times what they cost alone. The thread checker's
// build, several times slower again, ran past 6 s among eight of its test programs (a container the
// probe reads on the way); the probe the budget stops costs 25 s and more even unchecked.
#if defined(__SANITIZE_THREAD__)
constexpr rlim_t kCpuSeconds = 12;
#elif defined(__SANITIZE_ADDRESS__)
constexpr rlim_t kCpuSeconds = 6;
#else
constexpr rlim_t kCpuSeconds = 2;
#endif
// The budget holds for the program's own memory: the thread checker keeps four bytes of shadow for
// each byte the program touches (the address checker one for eight).
#if defined(__SANITIZE_THREAD__)
constexpr long kShadowFactor = 5;
#else
constexpr long kShadowFactor = 1;
#endif
constexpr long kMemoryKB = 300 * 1024 * kShadowFactor;

struct TBudgetRun {
  bool Ended = false;  // the child ended within its processor time
  bool Answer = false;
  long GrowthKB = -1;  // how far the peak of resident memory rose during the open
  std::string Output;
};

// Runs Open in a child process that the system stops after kCpuSeconds of processor time, and
// measures how far its resident memory rose.
TBudgetRun RunWithinBudget(const std::function<bool()>& open) {
  const test::TChildResult r = test::RunInChild([&] {
    const rlimit cpu{kCpuSeconds, kCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const bool answer = open();
    getrusage(RUSAGE_SELF, &after);
    auto ms = [](const timeval& t) { return long(t.tv_sec) * 1000 + long(t.tv_usec) / 1000; };
    std::printf("answer=%d growth=%ld user=%ld ms sys=%ld ms\n", answer ? 1 : 0,
                after.ru_maxrss - before.ru_maxrss, ms(after.ru_utime) - ms(before.ru_utime),
                ms(after.ru_stime) - ms(before.ru_stime));
    std::fflush(stdout);
  });
  TBudgetRun run;
  run.Output = r.Output;
  const size_t at = r.Output.rfind("answer=");
  if (r.ExitCode != 0 || at == std::string::npos) return run;
  int answer = 0;
  long growth = -1;
  if (std::sscanf(r.Output.c_str() + at, "answer=%d growth=%ld", &answer, &growth) != 2) return run;
  run.Ended = true;
  run.Answer = answer != 0;
  run.GrowthKB = growth;
  return run;
}

class FrameLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FFmpegInit({})) GTEST_SKIP() << "FFmpeg is not installed";
    SetLog(New<TStdLog>().Detach());
  }
  void TearDown() override { ResetLog(); }
};

// The player's ways to a clip and to music: the opener chain (as the video object and the frame
// factory open a clip), and the sound opener and its length (as the music player and the music
// layout open a sound).
bool OpensAsClip(const std::string& path) {
  TRef<TVideoFrameFactory> factory = New<TVideoFrameFactory>();
  TVideoFrameExtractor* x = factory->OpenFile(UTF8ToWideString(path), 0);
  if (x) x->Close();
  return x != nullptr;
}

bool OpensAsMusic(const std::string& path) {
  const bool opened = LoadAudioFromFile(UTF8ToWideString(path), 0) != nullptr;
  return opened || GetMusicFileDuration(UTF8ToWideString(path)) != 0;
}

struct TOversizeCase {
  const char* Name;
  bool Raw;  // the raw stream itself, else a container the ffmpeg program makes (by the extension)
};

// Matroska and the raw stream describe the stream before the first packet; MPEG program streams and
// Flash video show it only on the way.
const TOversizeCase kOversize[] = {
    {"oversize.h264", true}, {"oversize.mkv", false}, {"oversize.mpg", false}, {"oversize.flv", false}};

TEST_F(FrameLimits, FramesBeyondThePictureBudgetAreRefusedWithinBudget) {
  const std::string raw = test::RawH264(16000, 16000);
  for (const TOversizeCase& c : kOversize) {
    SCOPED_TRACE(c.Name);
    const std::string path = c.Raw ? WriteFile(c.Name, raw) : Contained(c.Name, raw);
    ASSERT_FALSE(path.empty());
    const TBudgetRun clip = RunWithinBudget([&] { return OpensAsClip(path); });
    ASSERT_TRUE(clip.Ended) << "the clip's open ran past " << kCpuSeconds << " s of processor time\n"
                            << clip.Output;
    EXPECT_FALSE(clip.Answer);
    EXPECT_LE(clip.GrowthKB, kMemoryKB);
    EXPECT_NE(
        clip.Output.find("ffmpeg: " + path + ": a frame of 16000 x 16000 is more than a picture may have"),
        std::string::npos)
        << clip.Output;

    const TBudgetRun music = RunWithinBudget([&] { return OpensAsMusic(path); });
    ASSERT_TRUE(music.Ended) << "the music's open ran past " << kCpuSeconds << " s of processor time\n"
                             << music.Output;
    EXPECT_FALSE(music.Answer);
    EXPECT_LE(music.GrowthKB, kMemoryKB);
  }
}

// A sound file whose video is such a stream plays its sound without touching the pictures.
TEST_F(FrameLimits, MusicWithAnOversizeVideoPlaysItsSound) {
  const std::string path = Contained("oversize-sound.mkv", test::RawH264(16000, 16000), true);
  ASSERT_FALSE(path.empty());
  const TBudgetRun run = RunWithinBudget([&] {
    TRef<TAudioSource> sound = LoadAudioFromFile(UTF8ToWideString(path), 0);
    if (!sound || sound->GetStep() <= 0) return false;
    const TAudioFormat& f = sound->GetFormat();
    const int32_t channels = f.ChannelLayout.Count;
    std::vector<int16_t> samples(size_t(f.SampleRate / 2) * size_t(channels));
    const int32_t bytes =
        sound->GetData(reinterpret_cast<uint8_t*>(samples.data()), int32_t(samples.size() * 2));
    // The first tenth of a second holds the encoder's lead-in.
    const size_t skip = size_t(f.SampleRate / 10);
    const size_t frames = size_t(bytes / sound->GetStep());
    if (frames <= skip) return false;
    const double tone =
        test::ToneFrequency(samples.data() + skip * size_t(channels), frames - skip, channels, f.SampleRate);
    std::printf("tone=%.1f\n", tone);
    return std::abs(tone - 440) < 5;
  });
  ASSERT_TRUE(run.Ended) << run.Output;
  EXPECT_TRUE(run.Answer) << run.Output;
  EXPECT_LE(run.GrowthKB, kMemoryKB);
}

class FrameLimitsOnScreen : public FrameLimits {
 protected:
  void SetUp() override {
    FrameLimits::SetUp();
    if (IsSkipped()) return;
    F = std::make_unique<test::TGLDrawer>(test::kClipWidth, test::kClipHeight);
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
    Factory = New<TVideoFrameFactory3D>(F->Screen.Get(), true);
  }
  void TearDown() override {
    Factory.Reset();
    F.reset();
    FrameLimits::TearDown();
  }

  std::unique_ptr<test::TGLDrawer> F;
  TRef<TVideoFrameFactory3D> Factory;
};

// A frame within the budget but wider than any texture of the screen would never be seen.
TEST_F(FrameLimitsOnScreen, FramesWiderThanTheLargestTextureAreRefused) {
  const int32_t side = MaxTextureSide();
  ASSERT_GT(side, 0) << "the screen's device noted no texture size";
  const int32_t width = (side / 16 + 1) * 16;
  const std::string path = WriteFile("wide.h264", test::RawH264(width, 16));
  ASSERT_FALSE(path.empty());
  test::TStdOutCapture out;
  EXPECT_EQ(Factory->OpenFile(UTF8ToWideString(path), 0), nullptr);
  EXPECT_TRUE(out.Contains("ffmpeg: " + path + ": a frame of " + std::to_string(width) +
                           " x 16 is larger than the largest texture (" + std::to_string(side) + ")"))
      << out.Text();
}

TEST_F(FrameLimitsOnScreen, A2160pClipPlays) {
  constexpr int32_t W = 3840, H = 2160;
  const std::string path = test::MakeClipWith(
      "uhd.mp4", "-c:v libx264 -preset ultrafast -crf 18 -g 5 -pix_fmt yuv420p", 5, "25",
      [](int32_t i) { return test::NumberedFrame(i, W, H); }, "", W, H);
  ASSERT_FALSE(path.empty());
  TVideoFrameExtractor* x = Factory->OpenFile(UTF8ToWideString(path), 0);
  ASSERT_NE(x, nullptr);
  const auto close = MakeScopeGuard([x] { x->Close(); });
  EXPECT_EQ(x->Source->Params.Size.cx, W);
  EXPECT_EQ(x->Source->Params.Size.cy, H);
  for (int32_t i = 0; i < 5; ++i) {
    x->SetPlayTime(i * 40.0);
    ASSERT_TRUE(test::WaitUntil([&] { return x->IsPlayReady(); })) << i;
    // The frame is drawn at its own size: its top left corner, with the number, fills the drawer.
    TRef<TSysBitmap> shown = test::DrawCurrentFrame(*F, x);
    ASSERT_NE(shown, nullptr) << i;
    test::SaveFrame(shown.Get(), "uhd" + std::to_string(i));
    EXPECT_EQ(
        test::ReadFrameNumber([&](int32_t px, int32_t py) { return test::PixelAt(shown.Get(), px, py).G; }),
        i);
  }
}

}  // namespace
}  // namespace orv
