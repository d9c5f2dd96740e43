// Viewports and masks: the factory chain, what a viewport reads and hands to the drawer, clicks
// through stencils and contents, the stencil's sRGB preparation, and masked drawing on llvmpipe.

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/qxColorProfile.h"
#include "objects/ZylVideoObject2.h"
#include "objects/qxZylBox.h"
#include "objects/qxZylImage.h"
#include "objects/qxZylViewPort.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::BoxPicture;
using test::kFrameColours;
using test::LoadSlideText;
using test::MatchesFormula;
using test::Rgb;
using test::SlideText;

// Every kind is asked for through the head of the chain, OBJFUNC, so a link that failed to pass on
// a type it does not make would show up here as a missing object for that type.
TEST(ViewportFactory, ChainedInFrontOfTheBaseKinds) {
  // The video unit chains in after the viewports and hands them every type it does not make.
  EXPECT_EQ(OBJFUNC, &VideoObjFunc);
  test::TTestHost host;
  TRef<TZylSlide> slide = New<TZylSlide>(host.Host.Get(), 0, nullptr);
  struct TCase {
    TZylObjectType Type;
    std::string Class;
  } cases[] = {{pot_MaskRoot, "TZylViewPort"},
               {pot_MaskStencil, "TZylMaskStencil"},
               {pot_MaskContent, "TZylMaskContent"},
               {pot_Frame, "TZylBox"},
               {pot_Box, "TZylBox"},
               {pot_StaticImage, "TZylImage"},
               {pot_AniImage, "TZylImage"},
               {pot_Text, "TZylText"},
               {pot_Video, "TZylVideo"},
               {pot_Audio, "TZylAudio"},
               {pot_Unknown, ""}};
  for (const TCase& c : cases) {
    TRef<TZylObjectProps> props = New<TZylObjectProps>();
    TRef<TZylObject> obj = OBJFUNC(c.Type, slide.Get(), props.Get());
    // A null result is compared as an empty class name, which is how the pot_Unknown row passes
    // when no link of the chain makes an object.
    EXPECT_EQ(obj ? obj->ClassName() : std::string(), c.Class) << int(c.Type);
  }
}

// Wraps the keys and child objects in a single viewport and loads a slide from that text. Both
// strings are pasted in as they are, so each must end its last line with a newline or it would run
// into the closing "end". The pointer returned is borrowed from the slide, so the caller has to
// keep its slide reference while using it. It is null when the slide came out empty or its first
// item is no viewport, hence the ASSERT_NE after each call.
TZylViewPort* LoadViewport(test::TTestHost& host, TRef<TZylSlide>& slide, const std::string& keys,
                           const std::string& children = "") {
  slide =
      LoadSlideText(host.Host.Get(), SlideText("object V:Viewport\nGUID=v\n" + keys + children + "end\n"));
  return slide->GetCount() > 0 ? dynamic_cast<TZylViewPort*>(slide->GetItem(0)) : nullptr;
}

// Which key decides the strength depends on the mask mode. Mode 1 scales with DispStrength, so 50
// gives 54, half of the 108 seen elsewhere. Mode 2 stays at 108 despite the same 50. Mode 3 takes
// MaskGradW for both axes, 30 here, and falls back to 100 without the key.
TEST(ViewportParams, StrengthHandedToTheDrawer) {
  struct TCase {
    std::string Keys;
    float X, Y;
  } cases[] = {
      {"", 108, 108},
      {"MaskMode=0\nDispStrength=100\n", 108, 108},
      {"MaskMode=1\nDispStrength=50\n", 54, 54},
      {"MaskMode=2\nDispStrength=50\n", 108, 108},
      {"MaskMode=3\nDispStrength=50\nMaskGradW=30\n", 30, 30},
      {"MaskMode=3\n", 100, 100},
  };
  for (const TCase& c : cases) {
    test::TTestHost host;
    TRef<TZylSlide> slide;
    TZylViewPort* v = LoadViewport(host, slide, c.Keys);
    ASSERT_NE(v, nullptr) << c.Keys;
    const TFlatVector s = v->GetDrawStrength();
    EXPECT_FLOAT_EQ(s.X, c.X) << c.Keys;
    EXPECT_FLOAT_EQ(s.Y, c.Y) << c.Keys;
  }
}

TEST(ViewportParams, ColourFactorsAndSize) {
  test::TTestHost host;
  TRef<TZylSlide> slide;
  // The factors are percentages turned into fractions: 50 becomes 0.5 and 25 becomes 0.25. Green
  // is left out on purpose, to show that an absent factor counts as 1.
  TZylViewPort* v = LoadViewport(host, slide, "DispStrengthr=50\nDispStrengthb=25\nSize=1920,1080\n");
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->ColorStrength.X, 0.5f);
  EXPECT_FLOAT_EQ(v->ColorStrength.Y, 1.0f);
  EXPECT_FLOAT_EQ(v->ColorStrength.Z, 0.25f);
  // The design size means the slide's own.
  EXPECT_FLOAT_EQ(v->Size.CX, slide->Size.CX);
  TRef<TZylSlide> other;
  // A number missing after the comma is read as 0; it does not fall back to the height of the
  // slide.
  TZylViewPort* w = LoadViewport(host, other, "Size=640,\n");
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.CX, 640);
  EXPECT_FLOAT_EQ(w->Size.CY, 0);
}

TEST(ViewportParams, StencilAndContentLetClicksThroughUnlessTold) {
  test::TTestHost host;
  TRef<TZylSlide> slide;
  // The items keep the order of the text, so indices 0 to 3 are S, C, S2 and C2. The first pair
  // leaves TranspForClick out and shows the default, the second pair switches it off. None of the
  // four has a Size key, so the sizes checked below can only come from elsewhere.
  TZylViewPort* v = LoadViewport(host, slide, "Size=1920,1080\n",
                                 "object S:MaskStencil\nGUID=s\nend\nobject C:MaskContent\nGUID=c\nend\n"
                                 "object S2:MaskStencil\nGUID=s2\nTranspForClick=0\nend\n"
                                 "object C2:MaskContent\nGUID=c2\nTranspForClick=0\nend\n");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->GetCount(), 4);
  EXPECT_TRUE(v->GetItem(0)->TranspForClick);
  EXPECT_TRUE(v->GetItem(1)->TranspForClick);
  EXPECT_FALSE(v->GetItem(2)->TranspForClick);
  EXPECT_FALSE(v->GetItem(3)->TranspForClick);
  // Both take the viewport's size.
  EXPECT_FLOAT_EQ(v->GetItem(0)->Size.CX, v->Size.CX);
  EXPECT_FLOAT_EQ(v->GetItem(1)->Size.CY, v->Size.CY);
}

// The same picture file is loaded once under the stencil and once under the content, with the host
// set to Adobe RGB. Only the parent differs, so a difference in the embedded profile afterwards
// comes from the stencil's own preparation.
TEST(ViewportColour, StencilPicturesArePreparedForSRGB) {
  test::TTempDir dir;
  TRef<TSysBitmap> b = AllocSysBitmap(8, 8, PF_BGRA8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) b->Pixels32[y][x] = TFColorA{10, 200, 30, 255};
  ASSERT_TRUE(test::WritePngFile(b.Get(), dir.File("p.png")));
  const std::string image = "object I:Image\nGUID=%\nImageName=" + dir.File("p.png") + "\nend\n";
  auto named = [&](const std::string& guid) {
    std::string s = image;
    // Only the first '%' is replaced. It is the one in the GUID line, which stands before the file
    // name, so a '%' in the temporary folder's path is left alone.
    s.replace(s.find('%'), 1, guid);
    return s;
  };
  test::TTestHost host;
  host.Host->ColorProfile = AdobeRGB;
  TRef<TZylSlide> slide;
  TZylViewPort* v = LoadViewport(host, slide, "Size=1920,1080\n",
                                 "object S:MaskStencil\nGUID=s\n" + named("a") +
                                     "end\nobject C:MaskContent\nGUID=c\n" + named("b") + "end\n");
  ASSERT_NE(v, nullptr);
  slide->SetTime(0, false, true);
  auto* inStencil = dynamic_cast<TZylImage*>(v->GetItem(0)->GetItem(0));
  auto* inContent = dynamic_cast<TZylImage*>(v->GetItem(1)->GetItem(0));
  ASSERT_NE(inStencil, nullptr);
  ASSERT_NE(inContent, nullptr);
  EXPECT_EQ(inStencil->GetEmbeddedProfile(), nullptr);
  EXPECT_NE(inContent->GetEmbeddedProfile(), nullptr);
  // The stencil's sRGB target must end with its loading: neither the host's setting nor the
  // profile it reports may stay changed for whatever loads next.
  EXPECT_EQ(host.Host->ColorProfile.Get(), AdobeRGB.Get());
  EXPECT_EQ(host.Host->TargetProfile(), AdobeRGB.Get());
}

TEST(ViewportColour, StencilOverrideStaysOnItsThreadAndHost) {
  test::TTestHost host, other;
  host.Host->ColorProfile = AdobeRGB;
  other.Host->ColorProfile = AdobeRGB;
  {
    TTargetProfileScope scope(host.Host.Get(), sRGB.Get());
    EXPECT_EQ(host.Host->TargetProfile(), sRGB.Get());
    EXPECT_EQ(other.Host->TargetProfile(), AdobeRGB.Get());
    TColorProfile* seen = nullptr;
    std::thread loader([&] { seen = host.Host->TargetProfile(); });
    // The join has to come before the check: it ends the other thread's write to seen, so the read
    // below needs no lock.
    loader.join();
    EXPECT_EQ(seen, AdobeRGB.Get());
    {
      TTargetProfileScope inner(host.Host.Get(), BT2020.Get());
      EXPECT_EQ(host.Host->TargetProfile(), BT2020.Get());
    }
    // Leaving the inner scope brings back the target of the scope around it, sRGB, and not the
    // host's own Adobe RGB. Scopes therefore have to end in the reverse order of their making.
    EXPECT_EQ(host.Host->TargetProfile(), sRGB.Get());
  }
  EXPECT_EQ(host.Host->TargetProfile(), AdobeRGB.Get());
}

// ---------------------------------------------------------------------------------------------
// Drawn on llvmpipe

constexpr int32_t W = 320, H = 180;

// Loads a slide holding one viewport, draws it once and keeps the frame. Without an OpenGL context
// the constructor returns early and leaves Slide and Frame null, so a test must look at G.Ready()
// before it asks for the frame. Members are destroyed in reverse order, which lets the slide go
// while the drawer and the host still exist. The background colour 16711680 is hexadecimal FF0000
// and comes out blue, since red sits in the lowest byte.
struct TDrawn {
  explicit TDrawn(const std::string& children, const std::string& name) : G(W, H) {
    if (!G.Ready()) return;
    Slide = LoadSlideText(Host.Host.Get(),
                          SlideText("object V:Viewport\nGUID=v\nSize=1920,1080\n" + children + "end\n",
                                    "bstyle=1\nbcolor=16711680\n"),
                          {float(W), float(H)});
    Slide->SetTime(1000, false, true);
    Slide->Preload(G.Drawer.Get());
    G.Drawer->DrawItem(Slide.Get(), G.Full());
    Frame = G.Frame();
    if (Frame) test::SaveFrame(Frame.Get(), name);
  }
  test::TTestHost Host;
  test::TGLDrawer G;
  TRef<TZylSlide> Slide;
  TRef<TSysBitmap> Frame;
};

// A box of the whole slide, scaled and moved by its key frame.
std::string Box(const std::string& guid, const std::string& colour, const std::string& frame = "") {
  return "object B:Box\nGUID=" + guid + "\nSize=1920,1080\nColor1=" + colour + "\n" +
         (frame.empty() ? "" : test::KeyPoint(0, frame)) + "end\n";
}

// On the frame 320 pixels wide, half the width is 160 pixels. Centred, such a box would span 80 to
// 240; the position of -50 moves it 80 pixels left, to 0 to 160. A position of 100 thus stands for
// half the slide's width.
const std::string LeftHalf = "ScaleX=50\nPosition=-50,0\n";

// The red content through a stencil of the left half, on the blue slide.
test::TPixelFormula LeftRedRightBlue() {
  return BoxPicture(TRect{0, 0, W / 2, H}, Rgb(255, 0, 0), Rgb(0, 0, 255));
}

TEST(ViewportGL, ContentShowsThroughTheStencilOnly) {
  TDrawn d("object S:MaskStencil\nGUID=s\n" + Box("sb", "255,255,255", LeftHalf) +
               "end\nobject C:MaskContent\nGUID=c\n" + Box("cb", "255,0,0") + "end\n",
           "masked");
  if (!d.G.Ready()) GTEST_SKIP() << "no OpenGL context";
  ASSERT_TRUE(d.Frame);
  // Red through the left half, the blue slide background on the right.
  EXPECT_TRUE(MatchesFormula(d.Frame.Get(), LeftRedRightBlue(), "masked", {2, 0, true}));
}

TEST(ViewportGL, IncompleteViewportsAndLooseChildrenDrawNothing) {
  // Green occurs in none of the expected pictures, so a loose box that got drawn would be noticed
  // wherever it showed.
  const std::string loose = Box("lb", "0,255,0");
  const std::string cases[] = {
      "object S:MaskStencil\nGUID=s\n" + Box("sb", "255,255,255") + "end\n" + loose,
      "object C:MaskContent\nGUID=c\n" + Box("cb", "255,0,0") + "end\n" + loose,
  };
  for (const std::string& c : cases) {
    TDrawn d(c, "incomplete");
    // The skip leaves the whole test, not just the loop, so the complete viewport further down is
    // reached only with a context and needs no check of its own.
    if (!d.G.Ready()) GTEST_SKIP() << "no OpenGL context";
    ASSERT_TRUE(d.Frame);
    EXPECT_TRUE(MatchesFormula(
        d.Frame.Get(), [](int32_t, int32_t) { return Rgb(0, 0, 255); }, "incomplete", kFrameColours));
  }
  // A complete viewport: the loose box still is not drawn.
  TDrawn full("object S:MaskStencil\nGUID=s\n" + Box("sb", "255,255,255", LeftHalf) + "end\n" + loose +
                  "object C:MaskContent\nGUID=c\n" + Box("cb", "255,0,0") + "end\n",
              "loose");
  ASSERT_TRUE(full.Frame);
  EXPECT_TRUE(MatchesFormula(full.Frame.Get(), LeftRedRightBlue(), "loose", {2, 0, true}));
}

TEST(ViewportGL, TheLaterOfTwoStencilsIsUsed) {
  // The first stencil covers everything, the second only the left half.
  TDrawn d("object S:MaskStencil\nGUID=s\n" + Box("s1", "255,255,255") + "end\n" +
               "object S2:MaskStencil\nGUID=s2\n" + Box("s2b", "255,255,255", LeftHalf) + "end\n" +
               "object C:MaskContent\nGUID=c\n" + Box("cb", "255,0,0") + "end\n",
           "two_stencils");
  if (!d.G.Ready()) GTEST_SKIP() << "no OpenGL context";
  ASSERT_TRUE(d.Frame);
  EXPECT_TRUE(MatchesFormula(d.Frame.Get(), LeftRedRightBlue(), "two_stencils", {2, 0, true}));
}

}  // namespace
}  // namespace orv
