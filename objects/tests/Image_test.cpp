// Picture objects without a screen: what they read, the name they ask for, the frame of an
// animation, crop and mip choices, colour look-up volumes and when the shadow is made again.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "foundation/qxGuards.h"
#include "imaging/qxColorProfile.h"
#include "objects/qxZylImage.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "render3d/tests/GraphicsStart.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::LoadSlideText;
using test::SlideText;

// A picture file of W x H in one colour, written once per directory.
std::string Picture(test::TTempDir& dir, const std::string& name, int32_t w, int32_t h,
                    TFColorA c = TFColorA{0, 0, 255, 255}) {
  // Rows come first in Pixels32, so the pixel at column x of row y is [y][x].
  TRef<TSysBitmap> b = AllocSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Pixels32[y][x] = c;
  const std::string path = dir.File(name);
  // EXPECT_TRUE rather than ASSERT_TRUE, because the ASSERT forms return without a value and would
  // not compile in a function that returns a string. After a failed write the path is still
  // returned and the calling test goes on with it.
  EXPECT_TRUE(test::WritePngFile(b.Get(), path));
  return path;
}

// The keys go straight in front of the closing "end", so a non-empty string must finish with a
// newline. Key points can be passed in the same string, as the zoom test does.
std::string ImageObject(const std::string& keys) {
  return "object I:Image\nGUID=i\n" + keys + "end\n";
}

// Gives null for a null slide, for an empty one and for a first object of another class, so
// callers test one pointer. The result holds no reference and is good only while the object lives.
TZylImage* FirstImage(TZylSlide* slide) {
  return slide && slide->GetCount() > 0 ? dynamic_cast<TZylImage*>(slide->GetItem(0)) : nullptr;
}

// Keeps a loaded slide together with what it was loaded from. Members are destroyed in reverse
// order, so the slide goes first, then the parsed text and last the host whose pointer the slide
// was given; moving Host below Slide would turn that round.
struct TImageSlide {
  explicit TImageSlide(const std::string& keys, const std::string& slideKeys = "") {
    Slide = LoadSlideText(Host.Host.Get(), SlideText(ImageObject(keys), slideKeys), {1920, 1080}, 0, 0, 0,
                          u"Slide1", &Ini);
    // The loader's first coordinate update takes the picture.
    Slide->SetTime(0, false, true);
    // Stays null when the first object is no picture; the tests check for that before they use it.
    Image = FirstImage(Slide.Get());
  }
  test::TTestHost Host;
  TRef<TIniFile> Ini;
  TRef<TZylSlide> Slide;
  TZylImage* Image = nullptr;
};

TEST(ImageObject, ReadsItsKeysAndDefaults) {
  test::TTempDir dir;
  const std::string file = Picture(dir, "p.png", 40, 20);
  TImageSlide s("ImageName=" + file + "\n");
  ASSERT_NE(s.Image, nullptr);
  // Created with -0.5; a description without the key sets 0.
  EXPECT_EQ(s.Image->MipLodBias, 0.0f);
  // A missing ImageIndex key gives NOIMAGEINDEX, which differs from index 0: the main picture
  // tests below find a picture with ImageIndex=0 and pass over one without the key.
  EXPECT_EQ(s.Image->ImageIndex, NOIMAGEINDEX);
  EXPECT_TRUE(s.Image->AntialiasedBorder);
  EXPECT_EQ(s.Image->Filtering, fm_Default);
  EXPECT_FALSE(s.Image->IsAnimated());
  ASSERT_TRUE(s.Image->Image);
  EXPECT_EQ(s.Image->OrigSize.cx, 40);
  EXPECT_EQ(s.Image->OrigSize.cy, 20);
  // With no zoom and no border the object's size equals the picture's own 40 x 20.
  EXPECT_FLOAT_EQ(s.Image->Size.CX, 40);
  EXPECT_FLOAT_EQ(s.Image->Size.CY, 20);

  // The same picture with these keys given values other than the defaults checked above, so a key
  // that was not read would show.
  TImageSlide t("ImageName=" + file + "\nMipLodBias=1.5\nFiltering=nearest\nAntialiased=0\nImageIndex=3\n");
  ASSERT_NE(t.Image, nullptr);
  EXPECT_EQ(t.Image->MipLodBias, 1.5f);
  EXPECT_EQ(t.Image->Filtering, fm_Nearest);
  EXPECT_FALSE(t.Image->AntialiasedBorder);
  EXPECT_EQ(t.Image->ImageIndex, 3);
}

// Asks the default factory directly, without loading a description from text. Both type codes must
// lead to the same class; the animation is a setting of the picture and no class of its own.
TEST(ImageObject, FactoryMakesPicturesForBothImageTypes) {
  test::TTestHost host;
  TRef<TZylObjectProps> props = New<TZylObjectProps>();
  TRef<TZylSlide> slide = New<TZylSlide>(host.Host.Get(), 0, nullptr);
  for (TZylObjectType t : {pot_StaticImage, pot_AniImage}) {
    // A new description for each object, since one that already has a live object cannot take a
    // second.
    TRef<TZylObjectProps> p = New<TZylObjectProps>();
    TRef<TZylObject> obj = DefaultObjFunc(t, slide.Get(), p.Get());
    EXPECT_NE(dynamic_cast<TZylImage*>(obj.Get()), nullptr) << int(t);
  }
}

// The suffix is added only when the animation is on and the name ends in lower-case ".gif".
// "X.GIF" keeps its plain name even when animated, and so does "x.gif" when it is not.
TEST(ImageObject, AnimatedGifIsAskedForAsItsFrameAtlas) {
  struct TCase {
    std::string Name;
    bool Animated;
    std::u16string Expected;
  };
  const TCase cases[] = {
      {"x.gif", true, u"x.gif|framesatlas"},
      {"X.GIF", true, u"X.GIF"},
      {"x.gif", false, u"x.gif"},
      {"m.png", false, u"m.png"},
  };
  for (const TCase& c : cases) {
    // Columns and count are the same in each case, so only the name and the AnimEnable switch can
    // make the difference.
    TImageSlide s("ImageName=" + c.Name + "\nAnimEnable=" + (c.Animated ? "1" : "0") +
                  "\nAnimColumns=2\nAnimCount=2\n");
    ASSERT_NE(s.Image, nullptr);
    EXPECT_EQ(s.Image->GetPictureName(), c.Expected) << c.Name;
  }
  // RestoreAlpha puts its mark in front of the name, where the atlas request puts its own behind
  // it.
  TImageSlide mask("ImageName=m.png\nRestoreAlpha=1\n");
  EXPECT_EQ(mask.Image->GetPictureName(), u"Mask: m.png");
}

TEST(ImageObject, EffectBufferNames) {
  TImageSlide s("ReplaceWithEffectBuffer=2\n");
  ASSERT_NE(s.Image, nullptr);
  // A visible size unlike the slide's 1920 x 1080, so the expected names show which pair of
  // numbers came from where.
  s.Host.Visible = TSize{960, 540};
  EXPECT_EQ(s.Image->GetPictureName(), u"EffectResource:2, 960, 540, 1920, 1080");
  // For a slide effect the prefix changes and the visible size drops out of the name; only the
  // slide's size is left.
  s.Slide->IsSlideEffect = true;
  EXPECT_EQ(s.Image->GetPictureName(), u"SlideEffectBuffer:2, 1920, 1080");
  // IsSlideEffect is still set here: in the editor the name goes back to the ordinary form all the
  // same, so InEditor outranks it.
  s.Slide->InEditor = true;
  EXPECT_EQ(s.Image->GetPictureName(), u"EffectResource:2, 960, 540, 1920, 1080");
  // The buffer follows the slide's size.
  EXPECT_EQ(s.Image->GetOrigSize().cx, 1920);
  EXPECT_EQ(s.Image->GetOrigSize().cy, 1080);
}

// A frame still holds at the very end of its delay: 100 gives frame 0 and 101 gives frame 1. One
// cycle lasts 3 x 100 = 300 ms, so 350 is 50 ms into the second cycle, frame 0 again. Two repeats
// end at 600, and from then on the last frame, 2, stays.
TEST(ImageAnimation, FrameFollowsTheDelaysAndTheRepeatCount) {
  TImageSlide s(
      "ImageName=a.png\nAnimEnable=1\nAnimColumns=3\nAnimRows=1\nAnimCount=3\nAnimInterval=100\n"
      "AnimRepCount=2\n");
  ASSERT_NE(s.Image, nullptr);
  const struct {
    double Time;
    int32_t Frame;
  } cases[] = {{0, 0},   {100, 0}, {101, 1}, {250, 2}, {300, 2},
               {350, 0}, {550, 2}, {600, 2}, {650, 2}, {5000, 2}};
  for (const auto& c : cases) {
    s.Slide->SetTime(c.Time, false, true);
    EXPECT_EQ(s.Image->GetCurPartNumber(), c.Frame) << c.Time;
  }
}

// The delays add up to 200 ms a cycle and start after an offset of 15. At 45 the animation is 30
// ms in, still frame 0; at 46 it is 31 ms in and shows frame 2, because frame 1 has no duration.
// At 215 the cycle is just full, frame 9, and 216 starts again at 0.
TEST(ImageAnimation, EndlessAnimationSkipsWholeCyclesLikeTheWalk) {
  TImageSlide s(
      "ImageName=a.png\nAnimEnable=1\nAnimColumns=5\nAnimRows=2\nAnimCount=10\n"
      "AnimInterval=30,0,70,10,10,10,10,10,10,40\nAnimOffset=15\n");
  ASSERT_NE(s.Image, nullptr);
  // The frame-by-frame walk over the same delays.
  auto walk = [](double t) {
    const int32_t d[10] = {30, 0, 70, 10, 10, 10, 10, 10, 10, 40};
    // Times before the offset count as zero and so give frame 0.
    t = std::max(0.0, t - 15);
    int32_t j = 0;
    double edge = d[0];
    // The strict comparison keeps a frame to the end of its delay. A delay of 0 leaves the edge
    // where it was, so the loop passes over that frame at once.
    while (t > edge) {
      j = j == 9 ? 0 : j + 1;
      edge += d[j];
    }
    return j;
  };
  // The times around 3600000 lie some 18000 cycles in. The walk takes about 180000 steps to get
  // there, and the picture's answer must still agree at the edges of a frame.
  for (double t : {0.0, 15.0, 45.0, 46.0, 215.0, 216.0, 1234.5, 3600000.0, 3600030.0, 3600045.0, 3600046.0}) {
    // The time is put into both descriptions, the slide's and the picture's, without a pass over
    // the slide's coordinates; only the frame number is read here.
    s.Slide->Props->SetTime(t, false);
    s.Image->Props->SetTime(t, false);
    EXPECT_EQ(s.Image->GetCurPartNumber(), walk(t)) << t;
  }
}

// Each key string spoils one thing: no columns, a negative row count, no frames, or a delay of 0.
// With nothing but zero delays a walk like the one above would never end, since its edge would
// stay at 0. The answer must be frame 0 at any of these times.
TEST(ImageAnimation, BrokenGridsAreStillPictures) {
  for (const std::string keys :
       {"AnimColumns=0\nAnimRows=2\nAnimCount=3\n", "AnimColumns=2\nAnimRows=-1\nAnimCount=3\n",
        "AnimColumns=2\nAnimRows=2\nAnimCount=0\n",
        "AnimColumns=2\nAnimRows=2\nAnimCount=3\nAnimInterval=0\n"}) {
    TImageSlide s("ImageName=a.png\nAnimEnable=1\n" + keys);
    ASSERT_NE(s.Image, nullptr);
    for (double t : {0.0, 150.0, 1000.0}) {
      s.Image->Props->SetTime(t, false);
      EXPECT_EQ(s.Image->GetCurPartNumber(), 0) << keys << t;
    }
  }
}

TEST(ImageGeometry, FrameZoomCropsWithoutTheAspectSwitch) {
  test::TTempDir dir;
  const std::string file = Picture(dir, "p.png", 200, 100);
  TImageSlide s("ImageName=" + file + "\n" + test::KeyPoint(0, "Zoom=200\n"));
  ASSERT_NE(s.Image, nullptr);
  s.Slide->SetTime(500, false, true);
  // The part shown is the inverse of the zoom: 100 * 100 / 200 = 50 percent, which leaves 100 x 50
  // of the 200 x 100 picture.
  EXPECT_FLOAT_EQ(s.Image->CropParams.SizePercent, 50);
  EXPECT_TRUE(s.Image->CropParams.EnableAspect);
  EXPECT_FALSE(s.Image->BorderParams.EnableAspect);
  // Half of the picture each way, about its centre.
  EXPECT_FLOAT_EQ(s.Image->CropRect.GetW(), 100);
  EXPECT_FLOAT_EQ(s.Image->CropRect.GetH(), 50);
}

TEST(ImageGeometry, BorderAddsItsWidthAroundTheCrop) {
  test::TTempDir dir;
  const std::string file = Picture(dir, "p.png", 200, 100);
  TImageSlide s("ImageName=" + file + "\nEnableBorder=1\nBorderWidth=10\nBorderColor=0,255,0\n");
  ASSERT_NE(s.Image, nullptr);
  // 10 % of the framed height.
  EXPECT_FLOAT_EQ(s.Image->BorderOffset.X, 10);
  // The border lies on both sides, so each dimension grows by twice the offset: 2 x 10 = 20.
  EXPECT_FLOAT_EQ(s.Image->ParticleSize.CX, s.Image->CropRect.GetW() + 20);
  EXPECT_FLOAT_EQ(s.Image->Size.CY, s.Image->CropRect.GetH() + 20);
  // BorderColor is read in the order red, green, blue, so 0,255,0 is pure green.
  EXPECT_EQ(s.Image->BorderProfileColor.G, 255);
  EXPECT_EQ(s.Image->BorderProfileColor.R, 0);
}

// The sides of the levels are 4096, 2048, 1024 and 512, and 1024 is the last to reach 667, hence
// level 2. A preloaded level counts only when it is coarser: 3 wins over 2, while 1 and -1 leave 2
// as it is. An animated picture stays at level 0.
TEST(ImageGeometry, MipLevelFollowsTheVisualSizeAndThePreload) {
  test::TTempDir dir;
  const std::string file = Picture(dir, "big.png", 4096, 4096);
  struct TCase {
    std::string Keys;
    int32_t Preloaded;
    int32_t Level;
  };
  const TCase cases[] = {
      {"", -1, 2},
      {"AnimEnable=1\nAnimColumns=2\nAnimRows=2\nAnimCount=4\n", -1, 0},
      {"", 3, 3},
      {"", 1, 2},
  };
  for (const TCase& c : cases) {
    TImageSlide s("ImageName=" + file + "\n" + c.Keys);
    ASSERT_NE(s.Image, nullptr);
    s.Image->PreloadedMipLevel = c.Preloaded;
    // 500 visual pixels want 667 picture pixels: the level whose side still reaches that is 2.
    s.Image->VisSize = TFloatSize{500, 500};
    // UpdateCoord chooses the level from VisSize and PreloadedMipLevel, so both have to be set
    // before it.
    s.Image->UpdateCoord(false);
    EXPECT_EQ(s.Image->MipLevel, c.Level) << c.Keys << c.Preloaded;
  }
}

TEST(ImageColour, EmbeddedProfileGetsALookUpVolume) {
  test::TTempDir dir;
  const std::string file = Picture(dir, "adobe.png", 8, 8);
  test::TTestHost host;
  // The picture as the accessor shares it, marked as carrying an AdobeRGB profile.
  TRef<TImage> shared = host.Accessor->GetImage(std::u16string(file.begin(), file.end()));
  ASSERT_TRUE(shared && shared->Store);
  shared->Store->ColorProfile = AdobeRGB;
  // The host's profile differs from the picture's, which is what calls for a conversion volume.
  host.Host->ColorProfile = sRGB;
  const std::string text =
      SlideText(ImageObject("ImageName=" + file + "\nEnableBorder=1\nBorderColor=255,0,0\n"));
  {
    TRef<TZylSlide> slide = LoadSlideText(host.Host.Get(), text);
    slide->SetTime(0, false, true);
    TZylImage* img = FirstImage(slide.Get());
    ASSERT_NE(img, nullptr);
    TSysBitmap* lut = img->GetEmbeddedProfile();
    ASSERT_NE(lut, nullptr);
    // 32 x 1024 texels are the 32 x 32 x 32 entries of the volume, its slices stacked in one
    // column.
    EXPECT_EQ(lut->Width, 32);
    EXPECT_EQ(lut->Height, 1024);
    EXPECT_EQ(lut->PixelFormat, PF_BGR8);
  }
  // Colour management off: no volume, border drawn as read.
  DisableColorManagement = true;
  // The switch is global. The guard puts it back even when an ASSERT leaves the test early, so
  // later tests don't run with colour management off.
  const auto restore = MakeScopeGuard([] { DisableColorManagement = false; });
  // The host now has a wide profile, so a border still at exactly 255,0,0 shows that no conversion
  // took place.
  host.Host->ColorProfile = AdobeRGB;
  TRef<TZylSlide> slide = LoadSlideText(host.Host.Get(), text);
  slide->SetTime(0, false, true);
  TZylImage* img = FirstImage(slide.Get());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->GetEmbeddedProfile(), nullptr);
  EXPECT_EQ(img->BorderProfileColor.R, 255);
  EXPECT_EQ(img->BorderProfileColor.G, 0);
  EXPECT_EQ(img->BorderProfileColor.B, 0);
}

// The first picture, A, has no ImageIndex and must be passed over, though it comes earlier; B has
// index 0 and sits inside a frame. The different picture sizes show which of the two supplied the
// answer.
TEST(MainPicture, FirstPictureWithAnIndexAtAnyDepth) {
  test::TTempDir dir;
  const std::string a = Picture(dir, "a.png", 30, 20);
  const std::string b = Picture(dir, "b.png", 64, 48);
  test::TTestHost host;
  TRef<TZylSlide> slide = LoadSlideText(
      host.Host.Get(), SlideText("object A:Image\nGUID=a\nImageName=" + a +
                                 "\nend\nobject F:Frame\nGUID=f\nobject B:Image\nGUID=b\nImageName=" + b +
                                 "\nImageIndex=0\nend\nend\n"));
  slide->SetTime(0, false, true);
  ASSERT_EQ(slide->GetCount(), 2);
  TZylObject* second = slide->GetItem(1)->GetItem(0);
  ASSERT_NE(second, nullptr);
  std::u16string name;
  TSize size{0, 0};
  EXPECT_EQ(FINDMAINOBJECT(slide.Get(), name, size), second);
  EXPECT_EQ(name, std::u16string(b.begin(), b.end()));
  EXPECT_EQ(size.cx, 64);
  EXPECT_EQ(size.cy, 48);
  // Both outputs are emptied, so what the second search reports cannot be left over from the
  // first.
  name.clear();
  size = TSize{0, 0};
  EXPECT_EQ(FINDMAINOBJECTWITHINDEX(slide.Get(), 0, name, size), second);
  EXPECT_EQ(size.cx, 64);
  name.clear();
  // No picture has index 1: the result is null and the name stays empty.
  EXPECT_EQ(FINDMAINOBJECTWITHINDEX(slide.Get(), 1, name, size), nullptr);
  EXPECT_TRUE(name.empty());
  // A slide without a main picture.
  TRef<TZylSlide> none =
      LoadSlideText(host.Host.Get(), SlideText("object A:Image\nGUID=a\nImageName=" + a + "\nend\n"));
  EXPECT_EQ(FINDMAINOBJECT(none.Get(), name, size), nullptr);
}

// The count lives outside the function because the hook takes only the search's own arguments. The
// test sets it to zero before it searches.
int CountingCalls = 0;
TZylObject* CountingFind(TZylObject* root, std::u16string& name, TSize& size) {
  ++CountingCalls;
  // The default search goes back through the hook for the children, which is why a replacement
  // sees the deeper objects as well.
  return DefaultFindMainObject(root, name, size);
}

TEST(MainPicture, ChainedHookIsAskedAtEveryDepth) {
  test::TTestHost host;
  TRef<TZylSlide> slide =
      LoadSlideText(host.Host.Get(),
                    SlideText("object F:Frame\nGUID=f\nobject A:Image\nGUID=a\nImageName=a.png\nend\nend\n"));
  // The hook is global, so the old one is saved before the change and put back by the guard
  // however the test ends.
  const TFindMainObject saved = FINDMAINOBJECT;
  FINDMAINOBJECT = CountingFind;
  const auto restore = MakeScopeGuard([&] { FINDMAINOBJECT = saved; });
  CountingCalls = 0;
  std::u16string name;
  TSize size{0, 0};
  EXPECT_EQ(FINDMAINOBJECT(slide.Get(), name, size), nullptr);
  // The slide, the frame and the picture.
  EXPECT_EQ(CountingCalls, 3);
}

TEST(ImageShadow, KeptWhileNothingChangesAndMadeAgainForANewPicture) {
  test::TTempDir dir;
  const std::string a = Picture(dir, "a.png", 64, 32);
  const std::string b = Picture(dir, "b.png", 64, 32, TFColorA{0, 255, 0, 255});
  TImageSlide s("ImageName=" + a + "\nShadowEnable=1\n");
  ASSERT_NE(s.Image, nullptr);
  s.Slide->SetTime(0, false, true);
  ASSERT_TRUE(s.Image->Shadow);
  TShadow* first = s.Image->Shadow.Get();
  // An update with nothing changed must keep the very same shadow object, not make an equal one.
  s.Image->UpdateCoord(false);
  EXPECT_EQ(s.Image->Shadow.Get(), first);
  // The new picture has the same 64 x 32 size, so the shadow has to follow the picture itself and
  // not just its dimensions.
  s.Image->SetImageName(std::u16string(b.begin(), b.end()));
  s.Image->UpdateCoord(false);
  ASSERT_TRUE(s.Image->Shadow);
  EXPECT_NE(s.Image->Shadow.Get(), first);
  // Without the switch there is no shadow.
  TImageSlide plain("ImageName=" + a + "\n");
  plain.Slide->SetTime(0, false, true);
  EXPECT_FALSE(plain.Image->Shadow);
}

TEST(ImageShadow, WorkerShadowReplacesTheOldOneOnlyWhenItArrives) {
  test::StartGraphics();
  // The wait below pumps the application's messages, so without an application the test cannot
  // run.
  if (!App) GTEST_SKIP() << "no application";
  test::TTempDir dir;
  const std::string a = Picture(dir, "a.png", 64, 32);
  TImageSlide s("ImageName=" + a + "\nShadowEnable=1\n");
  ASSERT_NE(s.Image, nullptr);
  ASSERT_TRUE(s.Image->Shadow);
  // A counted reference keeps the first shadow alive. Its memory cannot be used for the new one,
  // so comparing addresses stays meaningful.
  TRef<TShadow> first = s.Image->Shadow;
  // The producer is set only after loading, so the first shadow was there without it and only the
  // next one can go to the worker.
  s.Host.Host->AsyncTextProducer = New<TAsynTextProducer>(s.Host.Accessor.Get());
  // Declared after the slide, so the producer is closed before the slide and its host are
  // destroyed.
  const auto close = MakeScopeGuard([&] { s.Host.Host->AsyncTextProducer->Close(); });
  // A new blur size: the worker makes the shadow while the old one stays.
  s.Image->ShadowParams.SetSize(40);
  // Cleared by hand, so that a set flag at the end can only come from what follows.
  s.Image->ModifiedFlag1 = false;
  s.Image->NeedShadow();
  EXPECT_EQ(s.Image->Shadow.Get(), first.Get());
  // A limit on the wait: if no shadow arrives within 20 seconds the loop ends and the checks below
  // fail, instead of the test hanging.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (s.Image->Shadow.Get() == first.Get() && std::chrono::steady_clock::now() < end) {
    App->ProcessMessages();
    std::this_thread::yield();
  }
  ASSERT_TRUE(s.Image->Shadow);
  EXPECT_NE(s.Image->Shadow.Get(), first.Get());
  // The change is drawn.
  EXPECT_TRUE(s.Image->ModifiedFlag1);
}

}  // namespace
}  // namespace orv
