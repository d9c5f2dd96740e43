/*
 * Checks a slide's place in the show's time line, its background and the preloading of its
 * transition. Tests mostly compose INI text, load it through LoadSlideText into a slide and
 * compare the resulting fields; the background tests also write small PNG files and ask the slide
 * for textures. DisableColorManagement and GetSlideFilter are process-wide switches that act while
 * a slide loads, fetches a texture or preloads, so they are set just around those calls and put
 * back afterwards.
 */
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "drawing/Dev3DEffects2.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/qxColorProfile.h"
#include "imaging/tests/PngTestUtils.h"
#include "objects/qxZylBox.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::KeyPoint;
using test::LoadSlideText;
using test::SlideText;

// Three slides have four points, the last being the end of the show. Slide 1 lies between points 1
// and 2, that is 5000 to 9000. Point 0 is 700, yet the first slide is expected to start at 0.
const char* const Times3 =
    "[Main]\n[Times]\nopt_slidescount=3\nopt_synchpos0=700\nopt_synchpos1=5000\nopt_synchpos2=9000\n"
    "opt_synchpos3=15000\n";

// The section is Slide1 whatever the index, so index changes the place in time and not the
// content. slideKeys have to come before the root container, and objects go inside it; each object
// in that text must bring its own closing "end".
TRef<TZylSlide> SlideAt(TZylSlideHost* host, int32_t index, const std::string& slideKeys = "",
                        const std::string& objects = "", double in = 0, double out = 0) {
  const std::string text =
      std::string(Times3) + "[Slide1]\n" + slideKeys + "object Container:Root\n" + objects + "end\n";
  return LoadSlideText(host, text, {1920, 1080}, index, in, out);
}

TEST(SlideTimes, SynchronisationPointsGiveTheSlideItsPlace) {
  test::TTestHost h;
  // Index 3 equals the slide count: it starts and ends at the last point, 15000, and has no length
  // of its own. Index 4 and -1 lie outside and get zeros.
  const struct {
    int32_t Index;
    double Start, Next;
  } cases[] = {{0, 0, 5000}, {1, 5000, 9000}, {2, 9000, 15000}, {3, 15000, 15000}, {4, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Index);
    TRef<TZylSlide> s = SlideAt(h.Host.Get(), c.Index, "", "", 300, 1200);
    EXPECT_EQ(s->StartTime, c.Start);
    EXPECT_EQ(s->NextEffectBegin, c.Next);
    EXPECT_EQ(s->GetTimes(kfo_SlideBegin), c.Start);
    // The incoming 300 ms count from the slide's start and the outgoing 1200 ms from the next
    // effect's begin. For index 1 that gives 5300 and 10200, and a full time of 9000 - 5000 + 1200
    // = 5200.
    EXPECT_EQ(s->GetTimes(kfo_PrevEffectEnd), c.Start + 300);
    EXPECT_EQ(s->GetTimes(kfo_NextEffectBegin), c.Next);
    EXPECT_EQ(s->GetTimes(kfo_SlideEnd), c.Next + 1200);
    EXPECT_EQ(s->GetFullTime(), c.Next - c.Start + 1200);
    EXPECT_EQ(s->SlideIndex, c.Index);
    EXPECT_TRUE(s->Name.IsEqual(StringToByteString(u"Slide1")));
  }
  TRef<TZylSlide> s = SlideAt(h.Host.Get(), 0);
  // An origin outside the enumeration is answered with 0 and a printed assertion, so the capture
  // has to be in place before the call.
  test::TStdOutCapture out;
  EXPECT_EQ(s->GetTimes(TKeyFrameOrigin(9)), 0);
  EXPECT_TRUE(out.Contains("Assertion"));
}

// A damaged slide count is taken into the show's cap: the slides past the last one the show can
// have get a place as the slides past the end of any show do.
TEST(SlideTimes, ADamagedCountPlacesOnlyTheShowsSlides) {
  test::TTestHost h;
  const std::string text =
      "[Main]\n[Times]\nopt_slidescount=1000000000\nopt_synchpos99999=7000\nopt_synchpos100000=9000\n"
      "opt_synchpos100001=11000\n[Slide1]\nobject Container:Root\nend\n";
  // The points in the text sit around the cap. The last allowed slide runs from 7000 to 9000, the
  // index equal to the cap gets 9000 twice, and the one after it gets zeros although a point of
  // 11000 is present.
  const struct {
    int32_t Index;
    double Start, Next;
  } cases[] = {{MaxSlidesCount - 1, 7000, 9000}, {MaxSlidesCount, 9000, 9000}, {MaxSlidesCount + 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Index);
    TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), text, {1920, 1080}, c.Index);
    EXPECT_EQ(s->StartTime, c.Start);
    EXPECT_EQ(s->NextEffectBegin, c.Next);
  }
}

TEST(SlideTimes, FallingPointsGiveANegativeLengthThatStillLoads) {
  test::TTestHost h;
  const std::string text =
      "[Main]\n[Times]\nopt_slidescount=2\nopt_synchpos1=9000\nopt_synchpos2=4000\n[Slide1]\n"
      "object Container:Root\nobject B:Box\nGUID=b\nSize=100,100\nend\nend\n";
  TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), text, {1920, 1080}, 1);
  // 4000 - 9000 with no outgoing transition gives -5000.
  EXPECT_EQ(s->GetFullTime(), -5000);
  // Evaluating and drawing must cope with the negative length; afterwards the box counts as not
  // visible.
  s->SetTime(9000, false, true);
  test::TFakeDrawer f(64, 64);
  f.Drawer->DrawItem(s.Get(), f.Full());
  EXPECT_FALSE(s->GetItem(0)->Visible);
}

TEST(SlideTimes, KeepTimesLeavesThePlaceAlone) {
  test::TTestHost h;
  TRef<TIniFile> ini = test::LoadIniText(std::string(Times3) + "[Slide1]\n");
  TRef<TZylSlide> s = New<TZylSlide>(h.Host.Get(), 0, nullptr);
  // Values that no synchronisation point gives. Index 1 would otherwise place the slide at 5000
  // and 9000, so their survival shows that the times were left alone, while the transition lengths
  // are still taken over.
  s->StartTime = 123;
  s->NextEffectBegin = 456;
  s->LoadNew(ini->FindSection(u"Main"), ini->FindSection(u"Slide1"), ini->FindSection(u"Times"), false, 1, 10,
             20, true);
  EXPECT_EQ(s->StartTime, 123);
  EXPECT_EQ(s->NextEffectBegin, 456);
  EXPECT_EQ(s->InLength, 10);
  EXPECT_EQ(s->OutLength, 20);
}

TEST(SlideTimes, ScaleModesStretchTheKeyFrames) {
  test::TTestHost h;
  // Slide 1 runs 5000 .. 13000 with a 2000 ms outgoing transition: 10000 ms in all.
  const std::string times = "[Main]\n[Times]\nopt_slidescount=2\nopt_synchpos1=5000\nopt_synchpos2=13000\n";
  // In the first case the key frame moves from 1500 to 3000, a factor of 2. Zeros, a missing or
  // unreadable number and mode 0 leave it at 1500.
  const struct {
    const char* Keys;
    double KeyTime;
  } cases[] = {{"ScaleMode=1\nScaleTimes=4000,1000,1000\n", 3000},
               {"ScaleMode=2\nScaleTimes=3000,1000,1000\n", std::nearbyint(1500 * float(8000.0 / 3000.0))},
               {"ScaleMode=1\nScaleTimes=0,0,0\n", 1500},
               {"ScaleMode=1\nScaleTimes=4000,1000\n", 1500},
               {"ScaleMode=1\nScaleTimes=4000,x,1000\n", 1500},
               {"ScaleMode=0\nScaleTimes=4000,1000,1000\n", 1500},
               {"ScaleMode=2\nScaleTimes=0,1000,1000\n", 1500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys);
    const std::string text = times + "[Slide1]\n" + c.Keys + "object Container:Root\nobject B:Box\nGUID=b\n" +
                             KeyPoint(1500, "Opacity=50\n") + "end\nend\n";
    TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), text, {1920, 1080}, 1, 0, 2000);
    TZylKeyFrame* kf = s->GetItem(0)->Props->KeyFrames.GetItem(0);
    ASSERT_NE(kf, nullptr);
    EXPECT_EQ(kf->Time, c.KeyTime);
  }
}

TEST(SlideTimes, TheSameTimeTwiceEvaluatesOnce) {
  test::TTestHost h;
  TRef<TZylSlide> s = SlideAt(
      h.Host.Get(), 0, "",
      "object B:Box\nGUID=b\n" + KeyPoint(0, "Opacity=0\n") + KeyPoint(4000, "Opacity=100\n") + "end\n");
  TZylObject* b = s->GetItem(0);
  s->SetTime(1000, false, true);
  // Pending changes could call for a new evaluation even at an unchanged time, so the flags are
  // cleared first.
  s->ResetModifiedFlags(true);
  // -5 is a marker no evaluation at 1000 would produce. If it is still there after the second
  // SetTime, the object was not evaluated again.
  b->Props->LastTime = -5;  // an evaluation would set it again
  s->SetTime(1000, false, true);
  EXPECT_EQ(b->Props->LastTime, -5);
  // Opacity runs from 0 to 100 over 4000 ms, so 1000 gives 25 and 2000 gives 50.
  EXPECT_NEAR(b->Props->Values[af_Opacity], 25, 1e-3);
  s->SetTime(2000, false, true);
  EXPECT_NEAR(b->Props->Values[af_Opacity], 50, 1e-3);
  EXPECT_EQ(s->LocalTime, 2000);
  EXPECT_EQ(s->LastTime, 2000);
}

TEST(SlideBackground, KeysOfTheSlideOrOfTheShow) {
  test::TTestHost h;
  // Colours are decimal numbers whose lowest byte lands in the last member: 255 gives {0, 0, 255},
  // 65280 gives {0, 255, 0} and 16711680 gives {255, 0, 0}. A slide with its own style overrides
  // the show's opt_ keys; without one the show's apply. An unknown style, an unreadable colour and
  // a texture without a name end as a black solid fill, the last still keeping its size of 40.
  const struct {
    const char* Main;
    const char* Slide;
    TFillMode Mode;
    TFColor C1, C2;
    const char16_t* Texture;
    float Size;
  } cases[] = {
      {"opt_bstyle=1\nopt_bcolor=255\n", "", fm_Solid, {0, 0, 255}, {0, 0, 0}, u"", 100},
      {"opt_bstyle=1\nopt_bcolor=255\n",
       "bstyle=1\nbcolor=65280\n",
       fm_Solid,
       {0, 255, 0},
       {0, 0, 0},
       u"",
       100},
      {"", "bstyle=3\nbcolorstyle=0\nbcolor1=255\n", fm_Solid, {0, 0, 0}, {0, 0, 0}, u"", 100},
      {"",
       "bstyle=3\nbcolorstyle=1\nbcolor1=255\nbcolor2=16711680\n",
       fm_VGradient,
       {0, 0, 255},
       {255, 0, 0},
       u"",
       100},
      {"", "bstyle=3\nbcolorstyle=2\nbcolor1=255\n", fm_HGradient, {0, 0, 255}, {0, 0, 0}, u"", 100},
      {"", "bstyle=2\nbfn=\nbsize=40\n", fm_Solid, {0, 0, 0}, {0, 0, 0}, u"", 40},
      {"", "bstyle=2\nbfn=a.png\nbsize=40\n", fm_Texture, {0, 0, 0}, {0, 0, 0}, u"a.png", 40},
      {"opt_bstyle=2\nopt_bfn=b.png\n", "", fm_Texture, {0, 0, 0}, {0, 0, 0}, u"b.png", 100},
      {"opt_bstyle=7\nopt_bcolor=255\n", "", fm_Solid, {0, 0, 0}, {0, 0, 0}, u"", 100},
      {"opt_bstyle=1\nopt_bcolor=abc\n", "", fm_Solid, {0, 0, 0}, {0, 0, 0}, u"", 100},
  };
  for (const auto& c : cases) {
    // Both key texts go into the trace, since several cases share one of them.
    SCOPED_TRACE(std::string(c.Main) + "|" + c.Slide);
    const std::string text =
        std::string("[Main]\n") + c.Main + "[Times]\n[Slide1]\n" + c.Slide + "object Container:Root\nend\n";
    TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), text);
    const TBackgroundParams& b = s->Background;
    EXPECT_EQ(b.FillMode, c.Mode);
    EXPECT_TRUE(b.Color1.IsEqual(c.C1));
    EXPECT_TRUE(b.Color2.IsEqual(c.C2));
    EXPECT_EQ(b.TextureName, c.Texture);
    EXPECT_EQ(b.TextureSize, c.Size);
    // No host profile: the profile colours are the colours read.
    EXPECT_TRUE(b.ProfileColor1.IsEqual(b.Color1));
  }
}

TEST(SlideBackground, ProfileColoursFollowTheHostsProfile) {
  test::TTestHost h;
  h.Host->ColorProfile = AdobeRGB;
  const std::string text =
      "[Main]\n[Times]\n[Slide1]\nbstyle=3\nbcolorstyle=1\nbcolor1=255\nbcolor2=255\nobject "
      "Container:Root\nend\n";
  TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), text);
  const TFColor converted = TColorProfile::SRGB2ProfileColor(AdobeRGB.Get(), TFColor{0, 0, 255});
  // If the conversion left this colour unchanged, the checks after it would pass even without any
  // conversion, so the difference is established first.
  EXPECT_FALSE(converted.IsEqual(TFColor{0, 0, 255}));
  EXPECT_TRUE(s->Background.ProfileColor1.IsEqual(converted));
  EXPECT_TRUE(s->Background.ProfileColor2.IsEqual(converted));
  // The profile colours are computed while the slide loads, so the switch needs to be on for just
  // that call. Loading the same text again then gives the unconverted colour.
  DisableColorManagement = true;
  TRef<TZylSlide> off = LoadSlideText(h.Host.Get(), text);
  DisableColorManagement = false;
  EXPECT_TRUE(off->Background.ProfileColor1.IsEqual(TFColor{0, 0, 255}));
}

// An RGB PNG of W x H whose pixels a function gives, with an optional ICC profile.
void WriteRgbPng(const std::string& path, int32_t w, int32_t h, TFColor (*pixel)(int32_t, int32_t),
                 const TBytes* icc = nullptr) {
  TBytes raw;
  for (int32_t y = 0; y < h; ++y) {
    // A PNG row starts with its filter type, and 0 means unfiltered. A 16 x 16 picture therefore
    // has 16 * (1 + 48) = 784 raw bytes.
    raw.push_back(0);
    for (int32_t x = 0; x < w; ++x) {
      const TFColor c = pixel(x, y);
      raw.insert(raw.end(), {c.R, c.G, c.B});
    }
  }
  TBytes file;
  if (icc) {
    // An iCCP chunk holds the profile's name, a zero that ends it and the compression method 0,
    // followed by the deflated profile.
    TBytes iccp{'p', 0, 0};
    const TBytes packed = test::Deflate(*icc);
    iccp.insert(iccp.end(), packed.begin(), packed.end());
    // Bit depth 8 with colour type 2 is plain RGB without alpha. The profile chunk has to stand
    // before the image data.
    file = test::PngFile({test::IHDR(w, h, 8, 2), test::Chunk("iCCP", iccp),
                          test::Chunk("IDAT", test::Deflate(raw)), test::Chunk("IEND", {})});
  } else {
    file = test::PngFile(
        {test::IHDR(w, h, 8, 2), test::Chunk("IDAT", test::Deflate(raw)), test::Chunk("IEND", {})});
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// The casts wrap, so pictures wider or higher than 256 pixels repeat the gradient: x = 300 gives
// 44.
TFColor Grey(int32_t x, int32_t y) {
  return TFColor{uint8_t(x), uint8_t(y), 128};
}

// Sets just what a texture lookup needs and leaves the other parameters at their defaults. The
// size is a percentage of the slide, as the tile sizes expected below show.
TBackgroundParams Texture(const std::string& path, float size) {
  TBackgroundParams p;
  p.FillMode = fm_Texture;
  p.TextureName = test::U(path);
  p.TextureSize = size;
  return p;
}

TEST(SlideBackground, TexturesTileAndHalveAndAreCached) {
  test::TTempDir dir;
  test::TTestHost h;
  TRef<TZylSlide> s = SlideAt(h.Host.Get(), 0);
  WriteRgbPng(dir.File("sq.png"), 64, 64, Grey);
  WriteRgbPng(dir.File("big.png"), 1024, 1024, Grey);
  WriteRgbPng(dir.File("big2.png"), 1024, 512, Grey);
  WriteRgbPng(dir.File("big3.png"), 512, 1024, Grey);
  float tw = 0, th = 0;
  // 50 % of a wide slide with a square picture: half the slide's width, square.
  TRef<TImage> sq = s->NeedTexture(Texture(dir.File("sq.png"), 50), tw, th);
  ASSERT_TRUE(sq);
  // 50 % of the 1920-unit slide width is 960, and the height follows the picture's square shape.
  EXPECT_EQ(tw, 960);
  EXPECT_EQ(th, 960);
  // Not halved: it keeps its file name.
  EXPECT_EQ(sq->Params.FileName, test::U(dir.File("sq.png")));
  // 5 %: tiles of 96 units, the 1024-pixel picture halved to 128 and named by its key.
  TRef<TImage> big = s->NeedTexture(Texture(dir.File("big.png"), 5), tw, th);
  ASSERT_TRUE(big);
  // 1024 is halved three times, to 512, 256 and 128. A fourth halving would give 64, fewer pixels
  // than the 96 units of a tile (5 % of 1920).
  EXPECT_EQ(big->Params.Size.cx, 128);
  EXPECT_EQ(big->Params.Size.cy, 128);
  const std::u16string key = u"SlideBg: 5:" + test::U(dir.File("big.png"));
  EXPECT_EQ(big->Params.FileName, key);
  // Asked again: the cached image, with its tile size.
  float tw2 = 0, th2 = 0;
  // The tile sizes start at 0 in fresh variables, so the cached path has to fill them in as well
  // as return the same image.
  EXPECT_EQ(s->NeedTexture(Texture(dir.File("big.png"), 5), tw2, th2).Get(), big.Get());
  EXPECT_EQ(tw2, 96);
  EXPECT_EQ(th2, 96);
  // A third texture evicts the oldest of two.
  TRef<TImage> b2 = s->NeedTexture(Texture(dir.File("big2.png"), 5), tw, th);
  TRef<TImage> b3 = s->NeedTexture(Texture(dir.File("big3.png"), 5), tw, th);
  // The cache holds two textures with the oldest in front, so a new one pushes out entry 0. The
  // test's own reference to big is separate from the cache's.
  ASSERT_EQ(s->TextureCache.size(), 2u);
  EXPECT_EQ(s->TextureCache[0].Get(), b2.Get());
  EXPECT_EQ(s->TextureCache[1].Get(), b3.Get());
  // A missing picture is tiled as the accessor's error picture.
  TRef<TImage> missing = s->NeedTexture(Texture(dir.File("none.png"), 50), tw, th);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(IsAccessorErrorImage(missing.Get()));
}

TEST(SlideBackground, TileSizesThatAreNoSizeMakeNoTexture) {
  test::TTempDir dir;
  test::TTestHost h;
  TRef<TZylSlide> s = SlideAt(h.Host.Get(), 0);
  WriteRgbPng(dir.File("sq.png"), 64, 64, Grey);
  // 1e-9 is positive but comes to about 2e-11 units on this slide. NaN fails every ordered
  // comparison, so a plain test for "zero or less" would let it through, and infinity has no
  // finite tile.
  for (const float size : {0.0f, -5.0f, 1e-9f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(size);
    // Starting from 1 shows that the width is set to 0 on refusal and not simply left as it was.
    float tw = 1, th = 1;
    EXPECT_FALSE(s->NeedTexture(Texture(dir.File("sq.png"), size), tw, th));
    EXPECT_EQ(tw, 0);
  }
}

TEST(SlideBackground, EmbeddedProfilesMakeALookUpVolume) {
  test::TTempDir dir;
  test::TTestHost h;
  // The host works in sRGB while the file carries Adobe RGB; this difference is what calls for a
  // look-up volume.
  h.Host->ColorProfile = sRGB;
  TRef<TZylSlide> s = SlideAt(h.Host.Get(), 0);
  const TBytes icc(AdobeRGB->Data.Bytes().begin(), AdobeRGB->Data.Bytes().end());
  WriteRgbPng(dir.File("adobe.png"), 16, 16, Grey, &icc);
  float tw = 0, th = 0;
  ASSERT_TRUE(s->NeedTexture(Texture(dir.File("adobe.png"), 50), tw, th));
  ASSERT_TRUE(s->BgLut);
  // 32 x 1024 pixels hold 32 slices of 32 x 32, one entry for each combination of 32 steps in
  // three channels.
  EXPECT_EQ(s->BgLut->Width, 32);
  EXPECT_EQ(s->BgLut->Height, 1024);
  EXPECT_EQ(s->BgLut->PixelFormat, PF_BGR8);
  DisableColorManagement = true;
  // A new slide and a newly named file, so neither the volume made above nor a picture loaded
  // earlier can influence the result.
  TRef<TZylSlide> off = SlideAt(h.Host.Get(), 0);
  WriteRgbPng(dir.File("adobe2.png"), 16, 16, Grey, &icc);
  EXPECT_TRUE(off->NeedTexture(Texture(dir.File("adobe2.png"), 50), tw, th));
  // Put back before the last check. The check since the switch was set is an EXPECT, which doesn't
  // leave the test, so this line is reached after a failure too.
  DisableColorManagement = false;
  EXPECT_FALSE(off->BgLut);
}

TEST(SlideBackground, SettersRaiseThePropertiesFlagOnChange) {
  test::TTestHost h;
  TRef<TZylSlide> s = SlideAt(h.Host.Get(), 0);
  s->ResetModifiedFlags(true);
  // These four values equal the ones the freshly loaded slide already has, and setting an equal
  // value must not mark the slide as changed.
  s->SetColor1(TFColor{0, 0, 0});
  s->SetFillMode(fm_Solid);
  s->SetTextureName(u"");
  s->SetTextureSize(100);
  EXPECT_FALSE(s->ModifiedFlag1);
  s->SetTextureName(u"A.png");
  EXPECT_TRUE(s->ModifiedFlag1);
  s->ResetModifiedFlags(true);
  // Texture names are compared without regard to letter case, so this counts as the same name. The
  // flag was cleared just before, or the earlier change would still show.
  s->SetTextureName(u"a.PNG");
  EXPECT_FALSE(s->ModifiedFlag1);
  s->SetColor2(TFColor{1, 2, 3});
  EXPECT_TRUE(s->ModifiedFlag1);
  s->SetAlphaFone2(0.5f, fm_VGradient, TFColor{0, 0, 255}, TFColor{255, 0, 0}, u"", 100);
  EXPECT_EQ(s->Background2.FillMode, fm_VGradient);
  EXPECT_EQ(s->Background2Alpha, 0.5f);
}

TEST(SlideBackground, AdditionalItemsStopAtTheSplitter) {
  test::TTestHost h;
  TRef<TZylSlide> other =
      SlideAt(h.Host.Get(), 0, "",
              "object A:Box\nGUID=a\nend\nobject B:Box\nGUID=b\nend\nobject S:Splitter\nGUID=s\nend\n"
              "object C:Box\nGUID=c\nend\n");
  TRef<TZylSlide> none = SlideAt(h.Host.Get(), 0, "", "object A:Box\nGUID=a\nend\n");
  TRef<TZylSlide> s = SlideAt(h.Host.Get(), 0);
  // The first slide fills CenteredItems and the second BgItems. From the first come A and B, in
  // order, while the splitter and C behind it stay out. The second has no splitter and therefore
  // contributes nothing.
  s->SetAdditionalBgItems(other.Get(), none.Get());
  ASSERT_EQ(s->CenteredItems.size(), 2u);
  EXPECT_EQ(s->CenteredItems[1], other->GetItem(1));
  EXPECT_TRUE(s->BgItems.empty());
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A slide-made transition that records what the slide's preload asked of it.
class TProbeSlideFilter : public TSlideEffFilter {
 public:
  void PushBuffersIntoImageTags(TCustomD3DEffecter*) override {}
  void RemoveBuffersFromImageTags() override {}
  void Preload(T3DDrawer*) override { ++Preloads; }
  void SetPhase(float phase) override { Phase = phase; }
  void SetBGParams(TDrawItem*, TDrawItem*) override {}
  int Preloads = 0;
  // Preloading is expected to set phase 0, so the start value has to be something else to make
  // that call visible.
  float Phase = -1;
};

// Written by the hook below; it shows on whose behalf the filter was requested.
TRefObject* LastOwner = nullptr;
// Has the signature of GetSlideFilter, which is a plain function pointer and can carry no state,
// hence the global for the owner. It returns a fresh probe whatever the keys say.
TRef<TDrawFilter> ProbeFilterHook(TRefObject* owner, TIniList*) {
  LastOwner = owner;
  return New<TProbeSlideFilter>();
}

TEST(SlidePreload, PreparesTheSlideMadeTransitionOnce) {
  test::TTestHost h;
  test::TFakeDrawer f(64, 64);
  // The hook is installed for the first preload and taken out again before the ASSERT below, which
  // could leave the test early.
  const TGetSlideFilterFunc saved = GetSlideFilter;
  GetSlideFilter = &ProbeFilterHook;
  TRef<TZylSlide> s = SlideAt(h.Host.Get(), 0);
  s->Filter = New<TZylFilter>();
  // The effect's kind decides who makes the transition: with KindLibrary the slide asks
  // GetSlideFilter during Preload and keeps the answer in DrawFilter.
  s->Filter->Effect = New<TZylEffect>(KindLibrary);
  s->Filter->Time = 2000;
  s->Preload(f.Drawer.Get());
  GetSlideFilter = saved;
  auto* made = dynamic_cast<TProbeSlideFilter*>(s->Filter->DrawFilter.Get());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(LastOwner, s.Get());
  EXPECT_EQ(made->Preloads, 1);
  EXPECT_EQ(made->Phase, 0);
  // The slide remembers the drawer it was prepared on, and this is what makes the second Preload
  // with the same drawer do nothing.
  EXPECT_EQ(s->PreloadedOn, f.Drawer.Get());
  // Preloaded on this drawer already: nothing again.
  s->Preload(f.Drawer.Get());
  EXPECT_EQ(made->Preloads, 1);
  // Other kinds are the drawer's business.
  TRef<TZylSlide> plain = SlideAt(h.Host.Get(), 0);
  plain->Filter = New<TZylFilter>();
  plain->Filter->Effect = New<TZylEffect>(KindDissolve);
  plain->Preload(f.Drawer.Get());
  // For a dissolve the slide leaves DrawFilter empty after Preload.
  EXPECT_FALSE(plain->Filter->DrawFilter);
}

}  // namespace
}  // namespace orv
