// The bundled example show (examples/demo/) opened as the player opens a project file and played by
// the real engine and show viewer on SDL's offscreen driver: its slides read back at chosen times on
// the test clock (pictures in their places, text, a transition half-way, video frames) and written
// beside the test output; its music played through SDL's disk driver and heard in the written sound.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/tests/ViewerTestSupport.h"
#include "imaging/qxColorProfile.h"
#include "media/qxMusic.h"
#include "media/tests/AudioTestSupport.h"
#include "show/loading/qxZylLoader2.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "tools/DemoScore.h"

namespace orv {
namespace {

const std::string kExample = std::string(ORV_EXAMPLES_DIR) + "/demo/demo.zyl";

int32_t Luma(const TFColorA& c) {
  return (c.R * 3 + c.G * 6 + c.B) / 10;
}

::testing::AssertionResult Near(const TFColorA& a, const TFColorA& b, int32_t tolerance) {
  if (std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
      std::abs(a.B - b.B) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << int(a.R) << ", " << int(a.G) << ", " << int(a.B) << ") is not (" << int(b.R) << ", "
         << int(b.G) << ", " << int(b.B) << ") within " << tolerance;
}

class ExampleShow : public test::TViewerTest {
 protected:
  // Opening a show sets the process's colour management from it: the tests after this one find it
  // as it was.
  void SetUp() override {
    FSavedDisable = DisableColorManagement.load();
    FSavedBypass = EmbeddedProfileBypass.load();
    TViewerTest::SetUp();
  }
  void TearDown() override {
    TViewerTest::TearDown();
    Show = nullptr;
    DisableColorManagement = FSavedDisable;
    EmbeddedProfileBypass = FSavedBypass;
  }
  // Opens the example as the player opens a project file given by its name.
  bool OpenExample() {
    Show = GetFileShow(test::Wide(kExample));
    if (!Show) return false;
    Viewer->Open(Show->Accessor(), Show->Project(), 0);
    FServices->Show();
    return true;
  }
  // The frame of the paused show at Position, once every slide it needs is prepared; written out as
  // example_<position>.png.
  TRef<TSysBitmap> FrameAt(int32_t position) {
    Viewer->SetPosition(position);
    EXPECT_TRUE(Until([&] {
      return !Viewer->GetWaitPreload() && Viewer->GetEngine()->ReadyPreload() &&
             Viewer->GetEngine()->GetSlides()->IsReadyForDraw(position);
    })) << position;
    Viewer->Refresh();
    FServices->Update();
    TRef<TSysBitmap> f = Frame();
    if (f) Save("example_" + std::to_string(position) + ".png");
    return f;
  }
  // A pixel at a place given as fractions of the frame.
  static TFColorA At(TSysBitmap* f, double x, double y) {
    return test::PixelAt(f, int32_t(x * f->Width), int32_t(y * f->Height));
  }

  TRef<TZylShowLocator> Show;
  bool FSavedDisable = false;
  bool FSavedBypass = false;
};

TEST_F(ExampleShow, ItsSlidesDrawTheirPicturesTextAndMotion) {
  ASSERT_TRUE(OpenExample()) << kExample;
  EXPECT_EQ(Show->MinorVersion(), 34);
  ASSERT_TRUE(FirstFrame());

  // The title slide: the dawn picture fills the frame (its night-blue top), the title is white.
  TRef<TSysBitmap> title = FrameAt(4000);
  ASSERT_TRUE(title);
  ASSERT_GT(title->Width, 100);
  const TFColorA sky = At(title.Get(), 0.5, 0.02);
  EXPECT_LT(sky.R, 90);
  EXPECT_GT(sky.B, sky.R + 30) << "the dawn's sky at the top";
  int32_t white = 0;
  for (int32_t y = int32_t(title->Height * 0.15); y < int32_t(title->Height * 0.35); ++y)
    for (int32_t x = 0; x < title->Width; ++x) {
      const TFColorA c = test::PixelAt(title.Get(), x, y);
      if (c.R > 235 && c.G > 235 && c.B > 235) ++white;
    }
  EXPECT_GT(white, title->Width * title->Height / 400) << "the title is drawn in white over the sky";

  // Half-way through the cross-fade into the second slide, the sky is the mean of both slides' skies.
  TRef<TSysBitmap> before = FrameAt(4990);
  TRef<TSysBitmap> after = FrameAt(6100);
  TRef<TSysBitmap> mixed = FrameAt(5500);
  ASSERT_TRUE(before && after && mixed);
  for (double y : {0.05, 0.3}) {
    const TFColorA a = At(before.Get(), 0.5, y), b = At(after.Get(), 0.5, y), m = At(mixed.Get(), 0.5, y);
    const TFColorA mean{uint8_t((a.B + b.B) / 2), uint8_t((a.G + b.G) / 2), uint8_t((a.R + b.R) / 2), 255};
    EXPECT_TRUE(Near(m, mean, 16)) << "at height " << y;
    EXPECT_FALSE(Near(m, a, 20)) << "at height " << y;
    EXPECT_FALSE(Near(m, b, 20)) << "at height " << y;
  }
  // The box along the bottom darkens the meadow under the caption.
  const TFColorA meadow = At(after.Get(), 0.02, 0.75), bar = At(after.Get(), 0.02, 0.95);
  EXPECT_LT(Luma(bar), Luma(meadow) / 2) << "the half-transparent bar";
  EXPECT_GT(Luma(bar), 5);

  // The ball follows its key frames: at the slide's 2.5 s it is at the top of its arc, in the middle.
  for (const auto& [position, x, y] :
       {std::tuple{11000, 0.15, 0.65}, {12500, 0.5, 0.275}, {14000, 0.85, 0.65}}) {
    TRef<TSysBitmap> f = FrameAt(position);
    ASSERT_TRUE(f);
    const TFColorA centre = At(f.Get(), x, y);
    EXPECT_GT(centre.R, 150) << position;
    EXPECT_LT(centre.G, 150) << position;
    EXPECT_LT(centre.B, 150) << position;
    // 0.15 of the height beside it there is only the background.
    for (double dx : {-0.15, 0.15}) {
      const TFColorA side = At(f.Get(), x + dx * f->Height / f->Width, y);
      EXPECT_LT(side.R, 150) << position << " beside the ball";
    }
  }

  // The clip plays from the slide's first second on: its frame number shows in its blocks.
  for (const auto& [position, number] : {std::pair{16500, 12}, {18000, 50}}) {
    TRef<TSysBitmap> f = FrameAt(position);
    ASSERT_TRUE(f);
    int32_t read = 0;
    for (int32_t bit = 0; bit < 8; ++bit) {
      // The clip spans 0.7 of the frame around (0.5, 0.55); its blocks are 48 of its 480 pixels wide
      // and lie 238 to 262 of its 270 rows down.
      const double x = 0.15 + (72.0 + 48 * bit) / 480 * 0.7, y = 0.2 + 250.0 / 270 * 0.7;
      read = read * 2 + (Luma(At(f.Get(), x, y)) > 128 ? 1 : 0);
    }
    EXPECT_NEAR(read, number, 1) << "the clip's frame at " << position;
  }

  // The last slide: the night picture with the yellow box under its words.
  TRef<TSysBitmap> last = FrameAt(23000);
  ASSERT_TRUE(last);
  const TFColorA box = At(last.Get(), 0.29, 0.725);
  EXPECT_GT(box.R, 200);
  EXPECT_GT(box.G, 160);
  EXPECT_LT(box.B, 130);
  EXPECT_LT(Luma(At(last.Get(), 0.2, 0.1)), 60) << "the night sky";
  EXPECT_EQ(Viewer->GetLength(), 24000);
  // The push, shapes and flip transitions a quarter of the way in and three quarters: each phase is
  // prepared and drawn (the flip is edge-on, and black, only half-way).
  for (int32_t t : {10250, 10750, 15250, 15750, 20300, 20900}) {
    TRef<TSysBitmap> f = FrameAt(t);
    ASSERT_TRUE(f);
    EXPECT_GT(Luma(At(f.Get(), 0.5, 0.5)), 12) << t;
  }
}

// The show plays from its start with its real music player on SDL's disk driver: what was written
// holds the tune, note by note.
TEST_F(ExampleShow, ItsMusicIsHeard) {
  test::TTempDir dir;
  const std::string out = dir.File("sound.raw");
  test::TSdlDriverScope scope("disk", out);
  FMusic->Restore();
  ASSERT_TRUE(OpenExample());
  ASSERT_TRUE(FirstFrame());
  auto* audio = dynamic_cast<TAudioPlayer*>(Viewer->GetEngine()->GetMusicPlayer()->GetAudioPlayer());
  ASSERT_NE(audio, nullptr);
  const int32_t rate = audio->GetFormat().SampleRate;
  // The show's clock is the sound's: three seconds of show are three seconds of music written.
  PlayUntil(0, [&] { return Viewer->GetPosition() >= 3000; });
  Viewer->SetPause(true);
  EXPECT_GE(Viewer->GetPosition(), 3000);
  // The window holds its viewer, and the viewer's engine its music player with its sound streams.
  Viewer = nullptr;
  FServices = nullptr;
  Show = nullptr;
  Pump();
  scope.Close();

  const std::string bytes = test::FileContent(out);
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  const size_t frames = pcm.size() / 2;
  size_t first = 0;
  while (first < frames && std::abs(pcm[2 * first]) < 500) ++first;
  ASSERT_LT(first + size_t(rate) * 5 / 2, frames) << "less than 2.5 s of sound";

  // The level of the first two seconds is well above silence.
  double power = 0;
  for (size_t f = first; f < first + size_t(rate) * 2; ++f) power += double(pcm[2 * f]) * pcm[2 * f];
  EXPECT_GT(std::sqrt(power / (rate * 2.0)), 3000);

  // Each of the first four notes: of every pitch the melody uses, its own is the strongest in the
  // middle of its time.
  std::vector<int32_t> pitches;
  for (const demo::TNote& n : demo::kMelody)
    if (std::find(pitches.begin(), pitches.end(), n.Midi) == pitches.end()) pitches.push_back(n.Midi);
  for (int32_t note = 0; note < 4; ++note) {
    const double startMs = note * demo::kBeatMs + 100, lengthMs = 300;
    const size_t from = first + size_t(startMs * rate / 1000), count = size_t(lengthMs * rate / 1000);
    const auto strength = [&](double frequency) {
      // Goertzel's filter over the window, on the left channel.
      const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
      double s1 = 0, s2 = 0;
      for (size_t f = from; f < from + count; ++f) {
        const double s = pcm[2 * f] + k * s1 - s2;
        s2 = s1;
        s1 = s;
      }
      return s1 * s1 + s2 * s2 - k * s1 * s2;
    };
    int32_t loudest = -1;
    double best = 0;
    for (int32_t midi : pitches)
      if (const double p = strength(demo::NoteFrequency(midi)); p > best) {
        best = p;
        loudest = midi;
      }
    EXPECT_EQ(loudest, demo::MelodyNoteAt(startMs)) << "note " << note;
  }
}

}  // namespace
}  // namespace orv
