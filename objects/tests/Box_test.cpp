/*
 * Loads short slide descriptions and checks what the box made from them reports: transparency,
 * drawing parameters, size, shadow and change flag. Each test has its own host, which is created
 * before the slides loaded into it and so outlives them. The box is borrowed from its slide
 * through BoxOf, so a test holds the slide for as long as it uses the box.
 */
#include <string>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "objects/qxZylBox.h"
#include "objects/tests/ObjectsTestSupport.h"

namespace orv {
namespace {

using test::KeyPoint;
using test::LoadSlideText;
using test::SlideText;

// Null if the slide's first object is not a box.
TZylBox* BoxOf(TZylSlide* s) {
  return dynamic_cast<TZylBox*>(s->GetItem(0));
}

TEST(Box, TransparencyByOpacityAndAlpha) {
  test::TTestHost h;
  // The opacity limit lies between 0.001 and 0.002. The second alpha counts only in a gradient:
  // there both must be 0, while a solid box goes by Alpha1 alone.
  const struct {
    std::string Keys;
    std::string Frame;
    bool Transparent;
  } cases[] = {{"", "Opacity=0.001\n", true},
               {"", "Opacity=0.002\n", false},
               {"Alpha1=0\n", "", true},
               {"Alpha1=0\nAlpha2=255\nFillMode=VGradient\n", "", false},
               {"Alpha1=0\nAlpha2=0\nFillMode=VGradient\n", "", true},
               {"Alpha2=0\n", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys + c.Frame);
    TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), SlideText("object B:Box\nGUID=b\nSize=10,10\n" + c.Keys +
                                                              KeyPoint(0, c.Frame) + "end\n"));
    // Opacity comes from a key frame, so a time has to be set before asking. 10 lies past the only
    // key frame, whose value holds on.
    s->SetTime(10, false, true);
    EXPECT_EQ(BoxOf(s.Get())->IsTransparent(), c.Transparent);
  }
}

TEST(Box, KeysAndDrawingParameters) {
  test::TTestHost h;
  // Mode names match in any case of letters; a missing or unknown one gives the solid box,
  // d_Center.
  const struct {
    const char* Mode;
    TBoxDirection Dir;
  } modes[] = {{"", d_Center},
               {"FillMode=hgradient\n", d_Left},
               {"FillMode=VGradient\n", d_Top},
               {"FillMode=tlbrgradient\n", d_TopLeft},
               {"FillMode=TRBLGradient\n", d_TopRight},
               {"FillMode=Other\n", d_Center}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.Mode);
    TRef<TZylSlide> s = LoadSlideText(
        h.Host.Get(),
        SlideText(std::string("object B:Box\nGUID=b\nSize=30,20\nColor1=10,20,30\nColor2=40,50,60\n"
                              "Alpha1=128\nAntialiased=1\n") +
                  m.Mode + "end\n"));
    TZylBox* b = BoxOf(s.Get());
    const TBoxExtParams p = b->GetBoxParams(nullptr);
    EXPECT_EQ(p.Direction, m.Dir);
    EXPECT_EQ(p.Color1.R, 10);
    EXPECT_EQ(p.Color1.B, 30);
    EXPECT_EQ(p.Color1.A, 128);
    // A solid box draws its first colour only: the second takes it.
    EXPECT_EQ(p.Color2.G, m.Dir == d_Center ? 20 : 50);
    // The alpha is not taken over: even in a solid box, where Color1 has 128, the second colour
    // keeps 255.
    EXPECT_EQ(p.Color2.A, 255);
    EXPECT_TRUE(p.AntialiasLeft && p.AntialiasBottom);
    EXPECT_EQ(b->GetPixelSize().CX, 30);
    EXPECT_EQ(b->Size.CY, 20);
  }
}

TEST(Box, TheShowsVirtualSizeFollowsTheSlide) {
  test::TTestHost h;
  TRef<TZylSlide> full =
      LoadSlideText(h.Host.Get(), SlideText("object B:Box\nGUID=b\nSize=1920,1080\nend\n"), {800, 450});
  // The written size equals the show's virtual size, so the box fills the 800 x 450 slide, while
  // its pixel size stays as written.
  EXPECT_EQ(BoxOf(full.Get())->Size.CX, 800);
  EXPECT_EQ(BoxOf(full.Get())->Size.CY, 450);
  EXPECT_EQ(BoxOf(full.Get())->GetPixelSize().CX, 1920);
  TRef<TZylSlide> other =
      LoadSlideText(h.Host.Get(), SlideText("object B:Box\nGUID=b\nSize=1920,1081\nend\n"), {800, 450});
  // One unit off the virtual height, and the size is taken literally.
  EXPECT_EQ(BoxOf(other.Get())->Size.CY, 1081);
  TRef<TZylSlide> broken =
      LoadSlideText(h.Host.Get(), SlideText("object B:Box\nGUID=b\nSize=abc\nShadowEnable=1\nend\n"));
  // A size that is no number reads as 0, and an empty box gets no shadow although ShadowEnable is
  // set.
  EXPECT_EQ(BoxOf(broken.Get())->Size.CX, 0);
  BoxOf(broken.Get())->NeedShadow();
  EXPECT_FALSE(BoxOf(broken.Get())->Shadow);
}

TEST(Box, ShadowIsMadeAtPreloadAndKeptWhileItFits) {
  test::TTestHost h;
  test::TFakeDrawer f(64, 64);
  TRef<TZylSlide> s = LoadSlideText(
      h.Host.Get(), SlideText("object B:Box\nGUID=b\nSize=100,50\nShadowEnable=1\nColor1=255,0,0\nend\n"));
  s->SetTime(0, false, true);
  s->Preload(f.Drawer.Get());
  TZylBox* b = BoxOf(s.Get());
  ASSERT_TRUE(b->Shadow);
  TShadow* first = b->Shadow.Get();
  // Held, so a new shadow cannot be made at the freed one's address.
  const TRef<TShadow> keepFirst(first);
  EXPECT_EQ(s->PreloadedOn, f.Drawer.Get());
  // Nothing has changed since Preload, so the same shadow must stay.
  b->NeedShadow();
  EXPECT_EQ(b->Shadow.Get(), first);
  // A new direction asks for a new shadow.
  b->BoxParams.Direction = d_Left;
  // Both fields are written directly, past the setters, so NeedShadow itself has to notice the
  // change.
  b->Color2.A = 0;
  b->NeedShadow();
  EXPECT_NE(b->Shadow.Get(), first);
}

TEST(Box, EditingSettersRaiseThePropertiesFlag) {
  test::TTestHost h;
  TRef<TZylSlide> s = LoadSlideText(h.Host.Get(), SlideText("object B:Box\nGUID=b\nSize=10,10\nend\n"));
  TZylBox* b = BoxOf(s.Get());
  // Starts from a lowered flag, so that only the setters below can raise it.
  b->ResetModifiedFlags(false);
  // These three calls set the values the box already has, and must not count as an edit.
  b->SetColor1(b->Color1);
  b->SetFillMode(cfm_Solid);
  b->SetAntialiase(false);
  EXPECT_FALSE(b->ModifiedFlag1);
  b->SetColor2(TFColorA{1, 2, 3, 4});
  EXPECT_TRUE(b->ModifiedFlag1);
}

}  // namespace
}  // namespace orv
