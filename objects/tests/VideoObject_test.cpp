// Video and audio objects on slides drawn on OpenGL (llvmpipe through the offscreen device). The clips
// are made by the ffmpeg program from frames that carry their number as a row of eight blocks; the
// frame a slide shows is read back from the drawn pixels, and every frame is written beside the test
// output.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/qxTextureSource.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/SysImage.h"
#include "media/qxVideoFrameUtils.h"
#include "media/tests/FFmpegTestSupport.h"
#include "media/tests/MediaTestSupport.h"
#include "media/tests/RawH264.h"
#include "objects/ZylVideoObject2.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

constexpr int32_t W = test::kClipWidth, H = test::kClipHeight;

// 200 numbered frames at 25 frames a second: frame n spans 40n to 40(n + 1) ms.
std::string NumberedClip() {
  return test::MakeClip("vobj-numbered.mp4", "-c:v mpeg4 -q:v 2 -g 10", 200);
}

// The numbered clip stored turned: its track header says it must be shown turned by 90 degrees.
std::string RotatedClip() {
  const std::string path = test::ClipFolder() + "/vobj-turned90.mp4";
  if (std::filesystem::exists(path)) return path;
  const std::string plain = test::MakeClip("vobj-unturned.mp4", "-c:v mpeg4 -q:v 2 -g 10", 100);
  if (plain.empty()) return {};
  std::ifstream in(plain, std::ios::binary);
  const std::string turned =
      test::WithTrackRotation(std::string(std::istreambuf_iterator<char>(in), {}), -90);
  if (turned.empty()) return {};
  // Test programs running at once each write their own file; the rename replaces the whole file.
  const std::string part = path + "." + std::to_string(std::random_device{}());
  std::ofstream(part, std::ios::binary) << turned;
  std::filesystem::rename(part, path);
  return path;
}

// A host whose project sections ("Tracks", "Times") come from the test's own project text, with
// the frame factory of the test's screen.
struct TVideoHost {
  TVideoHost() {
    static const bool fonts = FtUseFontConfigFile(ORV_TEST_FONTS_CONF);
    (void)fonts;
    Accessor = New<TFileAccessor>(Source.Get());
    TZylSlideHostCallbacks cb;
    cb.OnSlideSize = TSlideSizeCallBack::Of<&TVideoHost::SlideSize>(this);
    cb.OnGetProjSection = TGetProjSectionCallback::Of<&TVideoHost::Section>(this);
    cb.OnGetFactory = TGetFactoryCallBack::Of<&TVideoHost::Factory>(this);
    Host = New<TZylSlideHost>(Accessor.Get(), false, u"", cb);
    Host->VirtualSize = TSize{W, H};
  }
  TSize SlideSize() { return TSize{W, H}; }
  TIniList* Section(const std::u16string& name) { return Project ? Project->FindSection(name) : nullptr; }
  TVideoFrameFactory* Factory() { return FrameFactory.Get(); }

  TRef<TIniFile> Project;
  TRef<TVideoFrameFactory3D> FrameFactory;
  TRef<TFileSource> Source = New<TRealFileSource>();
  TRef<TFileAccessor> Accessor;
  TRef<TZylSlideHost> Host;
};

// A project of one slide (0 to 10 s) holding Objects, with the clips of a "Tracks" section.
std::string Project(const std::string& objects, const std::string& clips = "") {
  return "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=10000\n[Tracks]\n" + clips +
         "[Slide1]\nobject Container:Root\n" + objects + "end\n";
}

std::string VideoText(const std::string& guid, const std::string& keys) {
  return "object " + guid + ":Video\nGUID=" + guid + "\n" + keys + "end\n";
}

class VideoSlide : public testing::Test {
 protected:
  void SetUp() override {
    Clip = NumberedClip();
    ASSERT_FALSE(Clip.empty());
    if (GetVideoFileParams(UTF8ToWideString(Clip)).Size.cx == 0) GTEST_SKIP() << "FFmpeg is not installed";
    G = std::make_unique<test::TGLDrawer>(W, H);
    if (!G->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
    Host.FrameFactory = New<TVideoFrameFactory3D>(G->Screen.Get(), true);
  }
  void TearDown() override {
    Slides.clear();
    Host.Host.Reset();
    Host.FrameFactory.Reset();
    G.reset();
  }

  // Loads the slide of the project text in the given cycle (the slide stays with the fixture).
  TZylSlide* Load(const std::string& text, int32_t cycle = 0) {
    Host.Project = test::LoadIniText(text);
    TRef<TZylSlide> slide = New<TZylSlide>(Host.Host.Get(), cycle, nullptr);
    slide->SetSize(TFloatSize{float(W), float(H)});
    slide->LoadNew(Host.Project->FindSection(u"Main"), Host.Project->FindSection(u"Slide1"),
                   Host.Project->FindSection(u"Times"), true, 0, 0, 0, false);
    Slides.push_back(slide);
    return slide.Get();
  }

  // The slide at show time T drawn once; the frame read back and written out under Name.
  TRef<TSysBitmap> Draw(TZylSlide* slide, double t, const std::string& name) {
    slide->SetTime(t, false, true);
    if (!G->Drawer->DrawItem(slide, G->Full())) return nullptr;
    TRef<TSysBitmap> frame = G->Frame();
    if (frame) test::SaveFrame(frame.Get(), name);
    return frame;
  }

  // The number of a frame drawn unturned at (X0, Y0) with Scale screen pixels per frame pixel.
  static int32_t NumberAt(TSysBitmap* b, float x0 = 0, float y0 = 0, float scale = 1) {
    return test::ReadFrameNumber([&](int32_t x, int32_t y) {
      return test::PixelAt(b, int32_t(x0 + x * scale), int32_t(y0 + y * scale)).G;
    });
  }

  static TZylVideo* VideoOf(TZylSlide* slide, int32_t i = 0) {
    return dynamic_cast<TZylVideo*>(slide->GetItem(i));
  }

  std::unique_ptr<test::TGLDrawer> G;
  TVideoHost Host;
  std::string Clip;
  std::vector<TRef<TZylSlide>> Slides;
};

// ---------------------------------------------------------------------------------------------
// Clip time

struct TClockCase {
  const char* Name;
  const char* Keys;
  double SlideTime;
  int32_t Frame;
};

const TClockCase kClockCases[] = {
    // Before its start a clip shows the frame of StartVideoTime, after its end its last frame.
    {"before", "", 1000, 25},
    {"inside", "", 4000, 75},
    {"after", "", 8000, 150},
    // Played backwards from its end towards StartVideoTime.
    {"reversedBefore", "Reverse=1\n", 1000, 150},
    {"reversedInside", "Reverse=1\n", 4000, 100},
    {"reversedAfter", "Reverse=1\n", 8000, 25},
    // Twice as fast: the lengths are halved on the time line, the result doubled.
    {"double", "FPSMultiplier=2\n", 3000, 75},
};

class VideoClock : public VideoSlide, public testing::WithParamInterface<TClockCase> {};

TEST_P(VideoClock, ShowsTheFrameOfTheSlideTime) {
  const TClockCase& c = GetParam();
  TZylSlide* slide = Load(Project(VideoText(
      "v", "FileName=" + Clip + "\nStartZYLTime=2000\nStartVideoTime=1000\nDuration=5000\n" + c.Keys)));
  TZylVideo* video = VideoOf(slide);
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(video->IsPlayable());
  TRef<TSysBitmap> frame = Draw(slide, c.SlideTime, c.Name);
  ASSERT_TRUE(frame);
  EXPECT_EQ(NumberAt(frame.Get()), c.Frame);
  // The frame fills the slide: its mid-gray field reaches the far corner.
  EXPECT_NEAR(test::PixelAt(frame.Get(), W - 2, H - 2).G, 128, 12);
}

INSTANTIATE_TEST_SUITE_P(Times, VideoClock, testing::ValuesIn(kClockCases),
                         [](const testing::TestParamInfo<TClockCase>& info) { return info.param.Name; });

TEST_F(VideoSlide, ExactFrameModePlaysAndWaitsForTheFrame) {
  // The host's video flag: the extractor plays, and each drawing waits for the frame half a frame
  // (20 ms) past its time, the nearest to it.
  Host.Host->VideoFlag = true;
  TZylSlide* slide = Load(Project(VideoText("v", "FileName=" + Clip + "\nDuration=8000\n")));
  ASSERT_NE(VideoOf(slide), nullptr);
  for (const auto& [t, n] : {std::pair{1000.0, 25}, std::pair{1490.0, 37}, std::pair{1510.0, 38}}) {
    TRef<TSysBitmap> frame = Draw(slide, t, "exact" + std::to_string(n));
    ASSERT_TRUE(frame);
    EXPECT_EQ(NumberAt(frame.Get()), n) << t;
  }
}

TEST_F(VideoSlide, SpeedFactorsThatAreNoPositiveNumberCountAsOne) {
  for (const char* m : {"0", "-2", "nan", "inf"}) {
    TZylSlide* slide = Load(Project(VideoText(
        "v", "FileName=" + Clip +
                 "\nStartZYLTime=2000\nStartVideoTime=1000\nDuration=5000\nFPSMultiplier=" + m + "\n")));
    TZylVideo* video = VideoOf(slide);
    ASSERT_NE(video, nullptr);
    EXPECT_DOUBLE_EQ(video->GetFpsMult(), 1) << m;
    EXPECT_DOUBLE_EQ(video->LocalTime2ExtractorTime(4000), 3000) << m;
  }
}

TEST_F(VideoSlide, SharedClipTakesItsTimesFromTheTrack) {
  // The clip's own keys win over the object's; its track starts with slide 1 at 0.
  const std::string clips = "object C:VideoClip\nClipGUID={c1}\nFileName=" + Clip +
                            "\nStartZYLTime=1000\nStartVideoTime=2000\nDuration=3000\nStartSlideIdx=1\nend\n";
  TZylSlide* slide = Load(
      Project(VideoText("v", "ClipGUID={c1}\nStartZYLTime=0\nDuration=100\nFileName=missing.mp4\n"), clips));
  TZylVideo* video = VideoOf(slide);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->ClipGUID, u"{c1}");
  EXPECT_DOUBLE_EQ(video->GetDuration(), 3000);
  // "opt_synchpos1" is 10000: the track starts there, and the slide at 0 lies 10 s before it.
  EXPECT_DOUBLE_EQ(video->GetTrackStartTime(), 10000);
  EXPECT_DOUBLE_EQ(video->LocalTime2ExtractorTime(12000), 3000);
  TRef<TSysBitmap> frame = Draw(slide, 12000 - 10000 + 1000, "track");
  ASSERT_TRUE(frame);
}

TEST_F(VideoSlide, UnknownClipGuidFallsBackToTheObjectsOwnKeys) {
  TZylSlide* slide = Load(Project(VideoText("v", "ClipGUID={nope}\nFileName=" + Clip + "\nDuration=5000\n")));
  TZylVideo* video = VideoOf(slide);
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->ClipGUID.empty());
  EXPECT_TRUE(video->IsPlayable());
  TRef<TSysBitmap> frame = Draw(slide, 2000, "ownKeys");
  ASSERT_TRUE(frame);
  EXPECT_EQ(NumberAt(frame.Get()), 50);
}

TEST_F(VideoSlide, HiddenVideoKeepsItsExtractorInStep) {
  TZylSlide* slide = Load(
      Project(VideoText("v", "FileName=" + Clip + "\nDuration=8000\n" + test::KeyPoint(0, "Opacity=0\n"))));
  TZylVideo* video = VideoOf(slide);
  ASSERT_NE(video, nullptr);
  TRef<TSysBitmap> frame = Draw(slide, 3000, "hidden");
  ASSERT_TRUE(frame);
  // Nothing on screen (the black slide), but the extractor stands at the show's time.
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(), [](int32_t, int32_t) { return test::Rgb(0, 0, 0); }, "hidden", test::kFrameColours));
  TVideoFrameExtractor* x = video->Wrapper->Extractor;
  ASSERT_NE(x, nullptr);
  EXPECT_DOUBLE_EQ(x->PlayTime, 3000);
  EXPECT_EQ(video->LastFrameNumber, 0);
}

TEST_F(VideoSlide, StabilizedClipSeeksToItsStartAtOnce) {
  TZylSlide* slide = Load(
      Project(VideoText("v", "FileName=" + Clip + "\nDuration=5000\nStartVideoTime=1200\nDoStabilize=1\n")));
  TZylVideo* video = VideoOf(slide);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(video->Wrapper->Extractor, nullptr);
  EXPECT_DOUBLE_EQ(video->Wrapper->Extractor->PlayTime, 1200);
}

// ---------------------------------------------------------------------------------------------
// Shared decoders

TEST_F(VideoSlide, ObjectsOfOneClipShareOneDecoderPerCycle) {
  const std::string clips = "object C:VideoClip\nClipGUID={c1}\nFileName=" + Clip + "\nDuration=8000\nend\n";
  const std::string text =
      Project(VideoText("a", "ClipGUID={c1}\n") + VideoText("b", "ClipGUID={c1}\n"), clips);
  TZylSlide* slide = Load(text);
  TZylVideo* a = VideoOf(slide, 0);
  TZylVideo* b = VideoOf(slide, 1);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->Wrapper);
  EXPECT_EQ(a->Wrapper.Get(), b->Wrapper.Get());
  EXPECT_EQ(a->Wrapper->Name, u"0:{c1}");
  EXPECT_EQ(a->Wrapper->Ident, u"{c1}");
  EXPECT_EQ(Host.Host->VideoHosts.size(), 1u);
  EXPECT_EQ(Host.FrameFactory->GetCount(), 1);

  // The same clip in the next repeat of the slide decodes on its own.
  TZylSlide* next = Load(text, 1);
  TZylVideo* c = VideoOf(next, 0);
  ASSERT_TRUE(c && c->Wrapper);
  EXPECT_NE(c->Wrapper.Get(), a->Wrapper.Get());
  EXPECT_EQ(c->Wrapper->Name, u"1:{c1}");
  EXPECT_EQ(Host.Host->VideoHosts.size(), 2u);

  // Freeing one object leaves the other playing.
  TExtractorWrapper* shared = b->Wrapper.Get();
  a->Props->LiveObject = nullptr;
  ASSERT_EQ(VideoOf(slide, 0), b);
  EXPECT_EQ(b->Wrapper.Get(), shared);
  ASSERT_NE(shared->Extractor, nullptr);
  TRef<TSysBitmap> frame = Draw(slide, 2000, "afterRelease");
  ASSERT_TRUE(frame);
  EXPECT_EQ(NumberAt(frame.Get()), 50);

  // The last holder's release closes the decoder and takes it off the host's list.
  b->Props->LiveObject = nullptr;
  EXPECT_EQ(Host.Host->VideoHosts.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Bad input

// Every kind of clip that cannot be opened shows the error picture, and there is nothing to wait for:
// the object counts as preloaded at once, at any time, before and after a seek, so that the show
// that holds it goes on.
TEST_F(VideoSlide, ClipsThatCannotOpenShowTheErrorPictureAndAreReadyAtOnce) {
  test::TTempDir dir;
  const std::string broken = dir.File("broken.mp4");
  test::MakeFile(broken, std::string(4000, '\x17') + "not a clip");
  const std::string text = dir.File("notes.mp4");
  test::MakeFile(text, "These are the speaker's notes, not a clip.\n");
  // A stream header that declares a frame of 16000 x 16000, refused by its size.
  const std::string huge = dir.File("huge.h264");
  test::MakeFile(huge, test::RawH264(16000, 16000));
  const std::string folder = dir.File("folder.mp4");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string names[] = {
      dir.File("gone.mp4"),
      broken,
      text,
      huge,
      folder,
      "data:video/mp4;base64,AAAAIGZ0eXBpc29tAAACAGlzb21pc28y",
      dir.File(std::string(300, 'n') + ".mp4"),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 80));
    TZylSlide* slide = Load(Project(VideoText("v", "FileName=" + name + "\nDuration=5000\n")));
    TZylVideo* video = VideoOf(slide);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Wrapper->ErrorKind, vek_NotFound);
    ASSERT_TRUE(video->ErrorImage);
    EXPECT_FALSE(video->IsPlayable());
    EXPECT_TRUE(video->IsPreloaded(0));
    slide->Preload(G->Drawer.Get());
    slide->PreloadEx(G->Drawer.Get(), 3000, 3000);
    EXPECT_TRUE(slide->IsPreloaded(3000));
    slide->SetTime(4000, true, true);
    EXPECT_TRUE(slide->IsPreloaded(4000));
    // The object takes the error picture's size.
    EXPECT_EQ(video->Size.CX, float(video->ErrorImage->Params.Size.cx));
    EXPECT_EQ(video->Size.CY, float(video->ErrorImage->Params.Size.cy));
    TRef<TSysBitmap> frame = Draw(slide, 3000, std::filesystem::path(name).stem().string().substr(0, 40));
    ASSERT_TRUE(frame);
    // The grey picture covers the middle of the slide.
    EXPECT_GT(test::PixelAt(frame.Get(), W / 2, H / 2).G, 20);
  }
}

// The error picture's texture is made when its slide is preloaded (on the loader's thread), as a
// picture object's is, so that the frame that first shows the slide finds it ready instead of making
// it on the main thread while the show's clock runs on.
TEST_F(VideoSlide, AClipThatCannotOpenHasItsErrorPictureReadyWhenItsSlideIsPreloaded) {
  test::TTempDir dir;
  TZylSlide* slide = Load(Project(VideoText("v", "FileName=" + dir.File("gone.mp4") + "\nDuration=5000\n")));
  TZylVideo* video = VideoOf(slide);
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(video->ErrorImage);
  slide->SetTime(1000, false, true);
  std::thread loader([&] { slide->Preload(G->Drawer.Get()); });
  loader.join();
  TTexStore* store = GetTexStore(video->ErrorImage.Get(), false);
  ASSERT_NE(store, nullptr) << "no texture made for the error picture";
  store->Lock();
  TTexItem* item = store->FindTexture(G->Drawer->TextureSource->Manager.Get(), TTextureParams{});
  store->Unlock();
  ASSERT_NE(item, nullptr) << "no texture made for the error picture on this screen";
  ASSERT_GT(item->Texture->GetCount(), 0);
  // Off the main thread a tile's pixels are made and staged; the main thread's next scene copies
  // them into the device texture.
  for (int32_t i = 0; i < item->Texture->GetCount(); ++i) {
    auto* tile = static_cast<TTextureTile*>(item->Texture->GetTile(i));
    EXPECT_TRUE(tile->Texture || !tile->Staged.empty()) << i;
    EXPECT_FALSE(tile->NeedsUpload) << i;
  }
  // The texture made is the one the slide draws.
  TRef<TSysBitmap> frame = Draw(slide, 1000, "error_preloaded");
  ASSERT_TRUE(frame);
  EXPECT_GT(test::PixelAt(frame.Get(), W / 2, H / 2).G, 20);
  store->Lock();
  EXPECT_EQ(store->FindTexture(G->Drawer->TextureSource->Manager.Get(), TTextureParams{}), item);
  store->Unlock();
}

// A clip that opened is waited for until the frame of the time is decoded, however long that takes.
TEST_F(VideoSlide, AClipThatOpensIsWaitedForUntilItsFrameIsThere) {
  test::TTempDir dir;
  const std::string clip = dir.File("slow.clip");
  test::MakeFile(clip, "read by the test's opener");
  test::TDecodeGate gate;
  gate.Limit(0);
  test::TGatedClipOpener opener("slow.clip", &gate);
  TZylSlide* slide = Load(Project(VideoText("v", "FileName=" + clip + "\nDuration=2000\n")));
  TZylVideo* video = VideoOf(slide);
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(video->Wrapper->ErrorKind, vek_Open);
  slide->SetTime(1000, false, true);
  ASSERT_TRUE(test::WaitUntil([&] { return gate.Waiting(); }));
  EXPECT_FALSE(video->IsPreloaded(1000));
  EXPECT_FALSE(slide->IsPreloaded(1000));
  gate.Open();
  EXPECT_TRUE(test::WaitUntil([&] { return video->IsPreloaded(1000); }));
  EXPECT_TRUE(video->IsPlayable());
  EXPECT_FALSE(video->ErrorImage);
}

TEST(VideoObjectsWithoutScreen, NoFactoryGivesTheErrorPictureAndNoCrash) {
  // Without a frame factory nothing can be decoded; the object falls back to the error picture and
  // answers every question.
  TVideoHost host;
  host.Project = test::LoadIniText(Project(VideoText("v", "FileName=whatever.mp4\nDuration=100\n")));
  TRef<TZylSlide> slide = New<TZylSlide>(host.Host.Get(), 0, nullptr);
  slide->SetSize(TFloatSize{float(W), float(H)});
  slide->LoadNew(host.Project->FindSection(u"Main"), host.Project->FindSection(u"Slide1"),
                 host.Project->FindSection(u"Times"), true, 0, 0, 0, false);
  auto* video = dynamic_cast<TZylVideo*>(slide->GetItem(0));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->Wrapper->ErrorKind, vek_NotFound);
  EXPECT_TRUE(video->ErrorImage);
  EXPECT_EQ(video->GetOrigSize().cx, 0);
  // Nothing can come: nothing to wait for.
  EXPECT_TRUE(video->IsPreloaded(0));
  slide->SetTime(50, false, true);
  EXPECT_EQ(video->GetFileName(), u"4pm.revetahw");
}

// ---------------------------------------------------------------------------------------------
// Crop, border, aspect and rotation

TEST_F(VideoSlide, CropShowsThePartOfTheFrame) {
  // A quarter of the width cut on the left: the 96 x 96 rest is centred on the slide.
  TZylSlide* slide = Load(
      Project(VideoText("v", "FileName=" + Clip + "\nDuration=8000\nEnableCrop=1\nCropRect=25,0,0,0\n")));
  TZylVideo* video = VideoOf(slide);
  ASSERT_NE(video, nullptr);
  EXPECT_FLOAT_EQ(video->CropRect.Left, 32);
  EXPECT_FLOAT_EQ(video->Size.CX, 96);
  TRef<TSysBitmap> frame = Draw(slide, 3000, "crop");
  ASSERT_TRUE(frame);
  // Frame pixel x lies at 16 + x - 32: the blocks of bits 2 to 7 remain.
  int32_t high = 0;
  for (int32_t b = 2; b < 8; ++b)
    if (test::PixelAt(frame.Get(), 16 * b - 8, 8).G > 128) high |= 1 << b;
  EXPECT_EQ(high, 75 & ~3);
  // Left and right of it the black background.
  EXPECT_EQ(test::PixelAt(frame.Get(), 8, H / 2).G, 0);
  EXPECT_EQ(test::PixelAt(frame.Get(), W - 8, H / 2).G, 0);
}

TEST_F(VideoSlide, FramesShownAtHalfTheirSizeOrLessAreKeptReduced) {
  struct TCase {
    const char* Name;
    std::string Keys;
    int32_t Scale;  // percent of the slide
    int32_t Level;
  };
  const auto keyPoint = [](int32_t scale) {
    return "object K1:KeyPoint\nTime=0\nScaleX=" + std::to_string(scale) +
           "\nScaleY=" + std::to_string(scale) + "\nend\n";
  };
  for (const TCase& c : {TCase{"whole", "", 100, 0}, TCase{"half", "", 50, 1}, TCase{"quarter", "", 25, 2},
                         TCase{"justAboveHalf", "", 51, 0},
                         // Fields are drawn from the rows of the whole frame.
                         TCase{"halfByFields", "DeinterlaceType=BobEven\n", 50, 0}}) {
    TZylSlide* slide =
        Load(Project(VideoText("v", "FileName=" + Clip + "\nDuration=8000\n" + c.Keys + keyPoint(c.Scale))));
    TZylVideo* video = VideoOf(slide);
    ASSERT_NE(video, nullptr) << c.Name;
    ASSERT_TRUE(video->IsPlayable()) << c.Name;
    TRef<TSysBitmap> frame = Draw(slide, 3000, std::string("reduced-") + c.Name);
    ASSERT_TRUE(frame) << c.Name;
    EXPECT_EQ(video->WantedReduction(), c.Level)
        << c.Name << " at " << video->VisSize.CX << " x " << video->VisSize.CY;
    TVideoFrameExtractor* x = video->Wrapper->Extractor;
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetReduction(), c.Level) << c.Name;
    // The frame of the time was decoded after the level was known, and shows at its place and size.
    auto* shown = dynamic_cast<TVideoFrame3D*>(x->GetFrame(0));
    ASSERT_NE(shown, nullptr) << c.Name;
    EXPECT_EQ(shown->YUV->GetReduction(), c.Level) << c.Name;
    const float s = c.Scale / 100.0f;
    EXPECT_EQ(NumberAt(frame.Get(), W * (1 - s) / 2, H * (1 - s) / 2, s), 75) << c.Name;
    Slides.clear();
  }
}

TEST(VideoReduction, AClipOpensAtTheReductionThatStillCoversItsSlide) {
  struct TCase {
    TSize Clip;
    TFloatSize Slide;
    int32_t Level;
  };
  for (const TCase& c : {TCase{{3840, 2160}, {1920, 1080}, 1}, TCase{{3840, 2160}, {1921, 1080}, 0},
                         TCase{{3840, 2160}, {1920, 1081}, 0}, TCase{{3840, 2160}, {960, 540}, 2},
                         TCase{{3841, 2161}, {961, 541}, 2}, TCase{{1920, 1080}, {1920, 1080}, 0},
                         // At most four halvings; a slide of no size says nothing.
                         TCase{{7680, 4320}, {100, 100}, 4}, TCase{{3840, 2160}, {0, 0}, 0}})
    EXPECT_EQ(SlideReduction(c.Clip, c.Slide), c.Level)
        << c.Clip.cx << " on " << c.Slide.CX << " x " << c.Slide.CY;
}

TEST_F(VideoSlide, BorderFramesTheClip) {
  TZylSlide* slide = Load(Project(VideoText(
      "v",
      "FileName=" + Clip + "\nDuration=8000\nEnableBorder=1\nBorderWidth=10\nBorderColor=255,0,0,255\n")));
  TZylVideo* video = VideoOf(slide);
  ASSERT_NE(video, nullptr);
  ASSERT_GT(video->BorderOffset.X, 0);
  TRef<TSysBitmap> frame = Draw(slide, 3000, "border");
  ASSERT_TRUE(frame);
  // Red at the slide's middle left edge, the clip's gray field in the middle.
  const TFColorA edge = test::PixelAt(frame.Get(), 6, H / 2);
  EXPECT_GT(edge.R, 200);
  EXPECT_LT(edge.G, 40);
  EXPECT_NEAR(test::PixelAt(frame.Get(), W / 2, H / 2).G, 128, 12);
}

struct TAspectCase {
  const char* Name;
  const char* Args;
  int32_t Width;
  int32_t Height;
  double Coeff;
};

TEST_F(VideoSlide, DisplayAspectStretchesTheFrames) {
  const TAspectCase cases[] = {
      {"vobj-43.mp4", "-c:v mpeg4 -q:v 2 -aspect 4:3", 160, 96, 96 * 1.333333 / 160},
      {"vobj-169.mp4", "-c:v mpeg4 -q:v 2 -aspect 16:9", 128, 96, 96 * 1.777778 / 128},
      {"vobj-square.mp4", "-c:v mpeg4 -q:v 2", 96, 80, 1},
  };
  for (const TAspectCase& c : cases) {
    const std::string path = test::MakeClipWith(
        c.Name, c.Args, 10, "25", [&](int32_t i) { return test::NumberedFrame(i, c.Width, c.Height); }, "",
        c.Width, c.Height);
    ASSERT_FALSE(path.empty());
    TZylSlide* slide = Load(Project(VideoText("v", "FileName=" + path + "\nDuration=400\n")));
    TZylVideo* video = VideoOf(slide);
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->AspectCoeff, c.Coeff, 1e-6) << c.Name;
    EXPECT_NEAR(video->Size.CX, c.Width * c.Coeff, 1e-3) << c.Name;
    EXPECT_FLOAT_EQ(video->Size.CY, float(c.Height)) << c.Name;
  }
}

struct TTurnCase {
  const char* Name;
  const char* Keys;
  int32_t Rotation;
  float Width;
  float Crop[4];  // the crop sides (left, top, right, bottom) the picture is cut by
  // Where frame pixel (x, y) is drawn on the 128 x 96 slide.
  float (*X)(float x, float y);
  float (*Y)(float x, float y);
};

// "CropRect=1,2,3,4" on the clip stored turned by 90 degrees.
const TTurnCase kTurnCases[] = {
    // Shown upright: 96 high and 96 x 96 / 128 wide, in the middle (x 28 to 100); the frame's top
    // row runs down its right edge. The crop sides turn with it: (top, right, bottom, left).
    {"turned90",
     "AutoRotate=1\n",
     90,
     72,
     {2, 3, 4, 1},
     [](float, float y) { return 100 - 0.75f * y; },
     [](float x, float) { return 0.75f * x; }},
    // A further half turn of the object's own: the top row runs up the left edge.
    {"turned270",
     "AutoRotate=1\nVideoRotateAngle=180\n",
     270,
     72,
     {4, 1, 2, 3},
     [](float, float y) { return 28 + 0.75f * y; },
     [](float x, float) { return 95 - 0.75f * x; }},
    // A quarter turn of its own: upside down.
    {"turned180",
     "AutoRotate=1\nVideoRotateAngle=90\n",
     180,
     128,
     {3, 4, 1, 2},
     [](float x, float) { return 127 - x; },
     [](float, float y) { return 95 - y; }},
    // Without "AutoRotate" the stored picture is shown as it is.
    {"asStored",
     "",
     0,
     128,
     {1, 2, 3, 4},
     [](float x, float) { return x; },
     [](float, float y) { return y; }},
};

TEST_F(VideoSlide, AutoRotateTurnsSizeCropAndPicture) {
  const std::string path = RotatedClip();
  ASSERT_FALSE(path.empty());
  for (const TTurnCase& c : kTurnCases) {
    TZylSlide* slide =
        Load(Project(VideoText("v", "FileName=" + path + "\nDuration=4000\nCropRect=1,2,3,4\n" + c.Keys)));
    TZylVideo* video = VideoOf(slide);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetRotation(), c.Rotation) << c.Name;
    EXPECT_FLOAT_EQ(video->Size.CX, c.Width) << c.Name;
    EXPECT_FLOAT_EQ(video->Size.CY, 96) << c.Name;
    const TBorderParams& b = video->BorderParams;
    EXPECT_EQ((std::vector<float>{b.CropLeft, b.CropTop, b.CropRight, b.CropBottom}),
              (std::vector<float>{c.Crop[0], c.Crop[1], c.Crop[2], c.Crop[3]}))
        << c.Name;
    TRef<TSysBitmap> frame = Draw(slide, 1000, c.Name);
    ASSERT_TRUE(frame);
    const int32_t n = test::ReadFrameNumber([&](int32_t x, int32_t y) {
      return test::PixelAt(frame.Get(), int32_t(c.X(float(x), float(y))), int32_t(c.Y(float(x), float(y)))).G;
    });
    EXPECT_EQ(n, 25) << c.Name;
    if (c.Width < W) {
      EXPECT_EQ(test::PixelAt(frame.Get(), 10, H / 2).G, 0) << c.Name;
      EXPECT_EQ(test::PixelAt(frame.Get(), W - 10, H / 2).G, 0) << c.Name;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Colours

// Clips of one flat colour in each colour space, drawn by objects with and without key frames, alone
// and as groups whose colouring their children and shadows inherit: each shows the colour its samples
// stand for, once converted; a colour filter of the object's own is applied on top of that.
TEST_F(VideoSlide, ClipsShowTheColoursOfTheirSamples) {
  const struct {
    const char* Name;
    std::string Matrix, Tags;
    bool BT2020;
  } clips[] = {
      {"flat-bt709.mp4", "bt709", "-colorspace bt709 -color_primaries bt709 -color_trc bt709", false},
      {"flat-bt2020.mp4", "bt2020", "-colorspace bt2020nc -color_primaries bt2020 -color_trc bt2020-10",
       true},
  };
  const std::string invert = test::KeyPoint(0, "object Invert:Filter\nend\n");
  const std::string group = "NestedColorisation=1\nShadowEnable=1\n";
  const struct {
    const char* Name;
    std::string Keys;
    bool Inverted;
  } objects[] = {
      {"plain", "", false},        {"keyFrame", test::KeyPoint(0, ""), false},
      {"group", group, false},     {"groupWithKeyFrame", group + test::KeyPoint(0, ""), false},
      {"ownFilter", invert, true}, {"groupWithOwnFilter", group + invert, true},
  };
  for (const auto& clip : clips) {
    const std::string path = test::MakeFlatClip(clip.Name, "0xC5693E", clip.Matrix, clip.Tags);
    ASSERT_FALSE(path.empty());
    const test::TYUVSample samples = test::MiddleSamples(path);
    ASSERT_GE(samples.Y, 0) << clip.Name;
    const TFColorA want = test::ScreenColourOf(samples, clip.BT2020);
    for (const auto& object : objects) {
      SCOPED_TRACE(std::string(clip.Name) + ", " + object.Name);
      TZylSlide* slide =
          Load(Project(VideoText("v", "FileName=" + path + "\nDuration=2000\n" + object.Keys)));
      ASSERT_NE(VideoOf(slide), nullptr);
      TRef<TSysBitmap> frame =
          Draw(slide, 500, std::string(clip.BT2020 ? "bt2020-" : "bt709-") + object.Name);
      ASSERT_TRUE(frame);
      const TFColorA expected =
          object.Inverted ? TFColorA{uint8_t(255 - want.B), uint8_t(255 - want.G), uint8_t(255 - want.R), 255}
                          : want;
      // The flat clip fills the slide: every pixel is its colour.
      EXPECT_TRUE(test::MatchesFormula(frame.Get(), [&](int32_t, int32_t) { return expected; }, "flat",
                                       {2, 0, true}));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Main pictures

TEST_F(VideoSlide, VideoWithAnIndexIsTheSlidesMainPicture) {
  TZylSlide* slide = Load(Project(VideoText("a", "FileName=" + Clip + "\nDuration=100\n") +
                                  VideoText("b", "FileName=" + Clip + "\nDuration=100\nImageIndex=3\n")));
  std::u16string name;
  TSize size{0, 0};
  TZylObject* found = FINDMAINOBJECT(slide, name, size);
  EXPECT_EQ(found, VideoOf(slide, 1));
  const std::u16string file = UTF8ToWideString(Clip);
  EXPECT_EQ(name, std::u16string(file.rbegin(), file.rend()));
  EXPECT_EQ(size.cx, W);
  EXPECT_EQ(size.cy, H);
  name.clear();
  EXPECT_EQ(FINDMAINOBJECTWITHINDEX(slide, 3, name, size), VideoOf(slide, 1));
  EXPECT_EQ(FINDMAINOBJECTWITHINDEX(slide, 4, name, size), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Audio objects

TRef<TBitmapStore> TestPreview(const TRef<TStream>&, const std::u16string& name, bool,
                               const TLoadFilter& filter) {
  TRef<TSysBitmap> b = AllocSysBitmap(40, 30, PF_BGRA8);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) b->Pixels32[y][x] = TFColorA{0, 0, 255, 255};
  return New<TWrapperBitmapStore>(name, b, filter);
}

// The registry's preview picture of the sound file; a test picture is registered when no loader
// of the program answers.
TRef<TImage> PreviewOf(const std::u16string& file) {
  TRef<TImage> p = LoadImageEx(nullptr, file + u".audiopreview", false);
  if (p) return p;
  static const bool registered = (RegisterImageLoader(TestPreview, {u".audiopreview"}), true);
  (void)registered;
  return LoadImageEx(nullptr, file + u".audiopreview", false);
}

TEST(AudioObject, TakesItsPreviewsSizeAndDrawsOnlyInTheEditor) {
  test::TGLDrawer g(W, H);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  TRef<TImage> preview = PreviewOf(u"song.mp3");
  ASSERT_TRUE(preview);
  TVideoHost host;
  host.Project = test::LoadIniText(Project("object A:Audio\nGUID=a\nClipGUID={s}\nFileName=own.wav\nend\n",
                                           "object C:VideoClip\nClipGUID={s}\nFileName=song.mp3\nend\n"));
  for (bool editor : {false, true}) {
    TRef<TZylSlide> slide = New<TZylSlide>(host.Host.Get(), 0, nullptr);
    slide->InEditor = editor;
    slide->SetSize(TFloatSize{float(W), float(H)});
    slide->LoadNew(host.Project->FindSection(u"Main"), host.Project->FindSection(u"Slide1"),
                   host.Project->FindSection(u"Times"), true, 0, 0, 0, false);
    auto* audio = dynamic_cast<TZylAudio*>(slide->GetItem(0));
    ASSERT_NE(audio, nullptr);
    // The clip's file wins over the object's own.
    EXPECT_EQ(audio->FileName, u"song.mp3");
    ASSERT_TRUE(audio->Preview);
    EXPECT_EQ(audio->Size.CX, float(preview->Params.Size.cx));
    EXPECT_EQ(audio->Size.CY, float(preview->Params.Size.cy));
    slide->SetTime(1000, false, true);
    ASSERT_TRUE(g.Drawer->DrawItem(slide.Get(), g.Full()));
    TRef<TSysBitmap> frame = g.Frame();
    ASSERT_TRUE(frame);
    test::SaveFrame(frame.Get(), editor ? "editor" : "player");
    int32_t lit = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        if (test::PixelAt(frame.Get(), x, y).R + test::PixelAt(frame.Get(), x, y).G > 40) ++lit;
    if (editor)
      EXPECT_GT(lit, 100);
    else
      EXPECT_EQ(lit, 0);
  }
}

}  // namespace
}  // namespace orv
