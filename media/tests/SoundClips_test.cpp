// Sound files as clips: the frame count from the sound's length, the picture the image loaders give
// for the file, the owned stream; and a sound clip drawn on the real GL path while its sound plays
// through the audio player on SDL's disk driver, the clip's frames following the sound's position.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "foundation/qxGuards.h"
#include "imaging/SysImage.h"
#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"
#include "media/SoundVideoSource.h"
#include "media/SysMusIcoLoader.h"
#include "media/daZeded3.h"
#include "media/qxVideoFrameUtils.h"
#include "media/tests/AudioTestSupport.h"
#include "media/tests/MediaTestSupport.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "text/ft/ftFontLibrary.h"

namespace orv {
namespace {

using test::TMemoryYUV;

constexpr TFColorA kMark{1, 2, 3, 4};

// The picture a sound file shows: the preview picture the image loaders give for its name (the
// music note with the file type), read in straight BGRA.
TBitmap* PreviewOf(const std::u16string& fileName, TRef<TImage>& holder) {
  // The preview writes the type in "Arial": the text tests' font set, never the machine's own fonts
  // (whose configuration fontconfig reads with a leak of its own).
  static const bool fonts = FtUseFontConfigFile(ORV_TEST_FONTS_CONF);
  if (!fonts) return nullptr;
  holder = GetAudioPreviewImage(fileName);
  return holder ? holder->Store->GetBitmap(0, PF_BGRA8, nullptr) : nullptr;
}

// Points of the preview where it is opaque: the note's stem and two points of the page.
constexpr TPoint kOpaquePoints[] = {{128, 128}, {60, 60}, {200, 200}};

// A mono WAV of the given length at 8000 Hz.
std::string WavOf(int32_t frames) {
  const TBytes wav = test::MakeWav(std::vector<int16_t>(size_t(frames), 1000), 1, 8000);
  return std::string(wav.begin(), wav.end());
}

class SoundClips : public testing::Test {
 protected:
  TRef<TSoundVideoSource> Open(const std::string& path, const std::string& bytes) {
    test::MakeFile(path, bytes);
    return New<TSoundVideoSource>(New<TStringStream>(bytes).Detach(), true, test::U(path));
  }
  test::TTempDir Dir;
};

TEST_F(SoundClips, FramesForTheLengthOfTheSound) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    int32_t Frames;
  };
  const TCase cases[] = {
      {"three.wav", WavOf(24000), 180},
      {"long.WAV", WavOf(8008), 60},  // 1.001 s: 60.06 frames
      {"song.mp3", "no sound a reader knows", 999999},
  };
  for (const TCase& c : cases) {
    TRef<TSoundVideoSource> s = Open(Dir.File(c.Name), c.Bytes);
    const TVideoParams& p = s->Params;
    EXPECT_EQ(p.FrameCount, c.Frames) << c.Name;
    EXPECT_EQ(p.Size.cx, 256) << c.Name;
    EXPECT_EQ(p.Size.cy, 256) << c.Name;
    EXPECT_TRUE(p.HasAlpha) << c.Name;
    EXPECT_EQ(p.FrameRate, 60) << c.Name;
    EXPECT_EQ(p.FrameRateNum, 0) << c.Name;
    EXPECT_EQ(p.FrameRateDen, 0) << c.Name;
    EXPECT_EQ(p.Aspect, tva_none) << c.Name;
    EXPECT_FALSE(p.Interlaced) << c.Name;
    EXPECT_EQ(p.TotalDelay, 0) << c.Name;
    EXPECT_EQ(test::Utf8(p.Codec), std::string(c.Name).substr(std::string(c.Name).find('.'))) << c.Name;
  }
  // The length is the stream's sound's, whatever file of that name lies on the disk (a packed show's
  // item beside a file of its name).
  test::MakeFile(Dir.File("beside.wav"), WavOf(24000));
  TRef<TSoundVideoSource> item =
      New<TSoundVideoSource>(New<TStringStream>(WavOf(8008)).Detach(), true, test::U(Dir.File("beside.wav")));
  EXPECT_EQ(item->Params.FrameCount, 60);
  // A missing file has no length either.
  TRef<TSoundVideoSource> missing =
      New<TSoundVideoSource>(New<TStringStream>("").Detach(), true, test::U(Dir.File("gone.ogg")));
  EXPECT_EQ(missing->Params.FrameCount, 999999);

  // Frame i spans i / 60 s; the last of a 3-s sound is frame 179.
  TRef<TSoundVideoSource> three = Open(Dir.File("three.wav"), WavOf(24000));
  bool last = false;
  EXPECT_NEAR(three->GetFrameTime(179, last), 2983.333, 0.001);
  EXPECT_TRUE(last);
  three->GetFrameTime(178, last);
  EXPECT_FALSE(last);
  TFrameInfo info;
  EXPECT_TRUE(three->Seek(1000, info));
  EXPECT_EQ(info.Index, 60);
  EXPECT_NEAR(info.EndTime - info.StartTime, 1000.0 / 60, 1e-9);
}

TEST_F(SoundClips, ThePictureTheLoadersGiveForTheFile) {
  TRef<TSoundVideoSource> s = Open(Dir.File("song.wav"), WavOf(8000));
  TRef<TImage> holder;
  TBitmap* preview = PreviewOf(u"song.wav", holder);
  ASSERT_NE(preview, nullptr);
  TRef<TMemoryYUV> image = New<TMemoryYUV>(256, 256, AllocSysBitmap(256, 256, PF_BGRA8));
  image->Plane->FillRect(TRect{0, 0, 256, 256}, kMark);
  ASSERT_TRUE(s->DecodeFrame(5));

  EXPECT_TRUE(s->GetFrameYUV(image.Get()));
  EXPECT_TRUE(test::MatchesFormula(
      image->Plane.Get(), [&](int32_t x, int32_t y) { return test::PixelAt(preview, x, y); }, "sound-plane"));
  EXPECT_EQ(image->Unlocks, 1);

  // The bitmap path: the same picture, converted to the bitmap's format.
  TRef<TSysBitmap> rgb = AllocSysBitmap(256, 256, PF_BGR8);
  EXPECT_TRUE(s->GetFrameRGB(rgb.Get()));
  for (const TPoint p : kOpaquePoints) {
    const TFColorA want = test::PixelAt(preview, p.X, p.Y);
    ASSERT_EQ(want.A, 255) << p.X << "," << p.Y;
    const TFColor got = rgb->Pixels24[size_t(p.Y)][size_t(p.X)];
    EXPECT_EQ(got.R, want.R);
    EXPECT_EQ(got.G, want.G);
    EXPECT_EQ(got.B, want.B);
  }

  // Assigning that raises still gives the plane back; no plane, no picture.
  TRef<TMemoryYUV> raising = New<TMemoryYUV>(4, 4, New<test::TRaisingBitmap>());
  EXPECT_THROW(s->GetFrameYUV(raising.Get()), std::runtime_error);
  EXPECT_EQ(raising->Unlocks, 1);
  TRef<TMemoryYUV> none = New<TMemoryYUV>(256, 256, nullptr);
  EXPECT_FALSE(s->GetFrameYUV(none.Get()));
  EXPECT_EQ(none->Unlocks, 0);
}

TEST_F(SoundClips, AnOwnedStreamGoesWithTheSource) {
  for (const bool owned : {true, false}) {
    TRef<TStream> stream = New<TStringStream>(WavOf(800));
    const int32_t before = stream->RefCount();
    if (owned) stream->_AddRef();  // the reference handed over
    TRef<TSoundVideoSource> s = New<TSoundVideoSource>(stream.Get(), owned, u"a.wav");
    EXPECT_EQ(s->Stream.Get(), stream.Get());
    s = nullptr;
    EXPECT_EQ(stream->RefCount(), before) << owned;
  }
  // An unclaimed name with nothing behind the sound-file hook: the owned stream is given up.
  const TOpenVideoFunc saved = SoundSourceNextOpen;
  SoundSourceNextOpen = nullptr;
  const auto restore = MakeScopeGuard([saved] { SoundSourceNextOpen = saved; });
  TRef<TStream> stream = New<TStringStream>("x");
  const int32_t before = stream->RefCount();
  stream->_AddRef();
  EXPECT_FALSE(OpenSoundSource(stream.Get(), true, u"clip.avi", qxVideoSource::DEFVIDEOEXTPARAMS));
  EXPECT_EQ(stream->RefCount(), before);
  EXPECT_FALSE(OpenSoundSource(nullptr, true, u"a.wav", qxVideoSource::DEFVIDEOEXTPARAMS));
}

// A sound clip on screen while its sound plays: each step sets the clip's play time from the show
// clock (as the engine does), the frame shown covers that time, and the sound written by the disk
// driver lasts as long as the clip and is the file's tone.
TEST(SoundClipsOnScreen, TheClipFollowsItsSound) {
  auto gl = std::make_unique<test::TGLDrawer>(256, 256);
  if (!gl->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  ASSERT_NE(MUSICALLOC, nullptr);

  test::TTempDir dir;
  const std::string wavPath = dir.File("tone.wav");
  constexpr double kTone = 441;
  const TBytes wav = test::MakeWav(test::Sine(kTone, 44100, 44100));  // one second, stereo
  test::MakeFile(wavPath, std::string(wav.begin(), wav.end()));
  TRef<TImage> holder;
  TBitmap* preview = PreviewOf(u"tone.wav", holder);
  ASSERT_NE(preview, nullptr);
  const std::string diskPath = dir.File("out.raw");
  test::TSdlDriverScope scope("disk", diskPath);

  TRef<TVideoFrameFactory3D> factory = New<TVideoFrameFactory3D>(gl->Screen.Get(), true);
  TVideoFrameExtractor* x = factory->OpenFile(test::U(wavPath), 0);
  ASSERT_NE(x, nullptr);
  const auto close = MakeScopeGuard([x] { x->Close(); });
  EXPECT_NE(dynamic_cast<TSoundVideoSource*>(x->Source.Get()), nullptr);
  EXPECT_EQ(x->Source->Params.FrameCount, 60);
  const double clipLength = x->Source->GetDurationInMs();

  TRef<TMusicPlayer> player = MUSICALLOC();
  TRef<TChannel> channel = player->CreateChannel(test::U(wavPath), 0);
  ASSERT_NE(channel, nullptr);
  EXPECT_NEAR(channel->GetDuration(), clipLength, 1000.0 / 60);
  const double start = player->GetTime();
  ASSERT_TRUE(channel->Play(0));

  int32_t steps = 0;
  bool sawLast = false;
  for (;;) {
    const double pos = player->GetTime() - start;
    const double at = std::min(pos, clipLength);
    x->SetPlayTime(pos);
    ASSERT_TRUE(test::WaitUntil([&] { return x->IsPlayReady(); })) << pos;
    auto* frame = static_cast<TVideoFrame3D*>(x->GetFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_LE(frame->Info.StartTime, at + 1e-6) << pos;
    EXPECT_TRUE(frame->Info.EndTime >= at || frame->Info.IsLast) << pos;
    sawLast = sawLast || frame->Info.IsLast;
    TRef<test::TTestItem> item = New<test::TTestItem>();
    item->Content = [&](T3DDrawer* d) {
      d->Clear(CLA_BLACK, false);
      qxVideoFrameUtils::TVideoExtParams p;
      p.TexRect = TFloatRect{0, 0, 256, 256};
      frame->DrawEx(nullptr, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, p);
    };
    ASSERT_TRUE(gl->Drawer->DrawItem(item.Get(), gl->Full()));
    TRef<TSysBitmap> shown = gl->Frame();
    ASSERT_TRUE(shown);
    if (steps == 0) test::SaveFrame(shown.Get(), "first");
    for (const TPoint p : kOpaquePoints)
      EXPECT_EQ(test::PixelAt(shown.Get(), p.X, p.Y), test::PixelAt(preview, p.X, p.Y)) << pos;
    ++steps;
    if (pos > clipLength + 100 && channel->GetPosition() > clipLength + 100) break;
    ASSERT_LT(steps, 20000) << "the sound did not move on";
  }
  EXPECT_GE(steps, 2);
  EXPECT_TRUE(sawLast) << "the clip's last frame showed at the end of the sound";
  channel = nullptr;
  player = nullptr;
  const int32_t rate = scope.Device()->GetDeviceRate();
  scope.Close();

  // What was played: one run of the tone (gaps shorter than 10 ms are its zero crossings), as long as
  // the clip, at its pitch and level.
  const std::string bytes = test::FileContent(diskPath);
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t f = 0; f < out.size() / 2; ++f) {
    if (out[2 * f] == 0) continue;
    if (runs.empty() || f - runs.back().second >= size_t(rate / 100)) runs.push_back({f, f});
    runs.back().second = f + 1;
  }
  ASSERT_EQ(runs.size(), 1u);
  const auto [from, to] = runs[0];
  EXPECT_NEAR((to - from) * 1000.0 / rate, clipLength, 1000.0 / 60);
  int32_t crossings = 0, peak = 0;
  for (size_t f = from + 1; f < to; ++f) {
    if ((out[2 * f - 2] < 0) != (out[2 * f] < 0)) ++crossings;
    peak = std::max(peak, std::abs(int32_t(out[2 * f])));
  }
  EXPECT_NEAR(crossings / 2.0 / ((to - from) / double(rate)), kTone, kTone * 0.01);
  EXPECT_NEAR(peak, 16000, 200);
}

}  // namespace
}  // namespace orv
