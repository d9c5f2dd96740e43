// The drawer's offscreen effects on the recording screen: which filter an item's blur type takes and
// with what, sharpening's constants, the frame brackets, the blur bookkeeping, motion blur's
// accumulator, offscreen backgrounds, and every pooled target back whatever happens.

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/DrawManager3D3.h"
#include "drawing/DrawerShaders.h"
#include "drawing/UnsharpShaders.h"
#include "drawing/tests/PicturesTestSupport.h"

namespace orv {
namespace {

using test::InScene;
using test::TFakeDrawer;

// An item with a blur of its own that draws one box through the drawer.
class TBlurItem : public test::TTestItem {
 public:
  // The getters hand out plain fields, so a test can change an item's effect between two draws.
  // The coefficient and the angle differ from each other, which would expose an exchange of the
  // two, and both are exact in binary, so they can be compared without a tolerance.
  float GetBlur() override { return Blur; }
  int32_t GetBlurType() override { return Type; }
  double GetBokehCoeff() override { return Coeff; }
  double GetBokehAngle() override { return Angle; }
  bool IsInEditor() override { return Editor; }
  float Blur = 0;
  int32_t Type = 1;
  double Coeff = 0.25;
  double Angle = 0.75;
  bool Editor = false;
};

// The box covers (20, 10) to (30, 18) in scene units. At ten pixels per unit that is the rectangle
// (200, 100, 300, 180) which the tests expect as the blurred area.
TRef<TBlurItem> BoxItem(float blur, int32_t type = 1) {
  TRef<TBlurItem> item = New<TBlurItem>();
  item->Blur = blur;
  item->Type = type;
  item->Content = [](T3DDrawer* d) {
    TBoxExtParams params = DEFBOXEXTPARAMS;
    params.Size = TFloatSize{10, 8};
    d->DrawBox(T3DPoint{20, 10, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, params);
  };
  return item;
}

// A 640 x 320 screen showing a scene of 64 x 32 units: 10 pixels per unit.
struct TTenToOne : TFakeDrawer {
  TTenToOne() : TFakeDrawer(640, 320) {}
  // Width and height give the same scale, 640 / 64 = 320 / 32 = 10, so the scene fills the
  // viewport without bars and pixel values can be worked out in the head.
  TScreenState Scaled() const {
    TScreenState s = Full();
    s.SceneSize = TFloatSize{64, 32};
    return s;
  }
  // Adds up six pools, those of the drawer and those inside its filters. Counts do not go below
  // zero, so a total of zero means that none of them is still missing a target.
  int32_t Lent() const {
    return Drawer->TargetPool->LentCount() + Drawer->AccumPool->LentCount() +
           Drawer->BlurFilter->Pool->LentCount() + Drawer->BlurFilter->HalfPool->LentCount() +
           Drawer->DirectionBlurFilter->Pool->LentCount() + Drawer->NormalMapFilter->Pool->LentCount();
  }
  // Draws the item as the root's child and answers whether the drawer took a pooled target for it.
  void Draw(test::TTestItem* item) {
    // The extra root makes the tested item a nested one, drawn while a scene is already open. The
    // outermost case has a test of its own.
    TRef<test::TTestItem> root = New<test::TTestItem>();
    root->Content = [&](T3DDrawer* d) { d->DrawItem(item, Scaled()); };
    R()->StateCalls.clear();
    Drawer->DrawItem(root.Get(), Scaled());
  }
};

bool Bound(test::TFakeRenderer* r, const char* text) {
  for (const std::string& s : test::BoundShaders(r))
    if (s == text) return true;
  return false;
}

// The threshold applies to positive amounts alone: 0.000005 is dropped and 0.00001 blurs, whereas
// -0.000005 already sharpens. NaN must end up as no effect at all.
TEST(ItemBlur, TinyBlursAreNoneAndNegativeOnesSharpen) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    float Blur;
    bool Sharpened;
    bool Blurred;
  } cases[] = {{0.000005f, false, false}, {0, false, false},       {nan, false, false},
               {-0.000005f, true, false}, {0.00001f, false, true}, {-40, true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Blur);
    TTenToOne f;
    TRef<TBlurItem> item = BoxItem(c.Blur);
    f.Draw(item.Get());
    // Whether or not an effect applies, the item draws itself exactly once; rendering it offscreen
    // must not add a second draw.
    EXPECT_EQ(item->Draws, 1);
    EXPECT_EQ(Bound(f.R(), UNSHARPSHADER), c.Sharpened);
    EXPECT_EQ(Bound(f.R(), GAUSSBLURVERT7) || Bound(f.R(), GAUSSMIX), c.Blurred);
    // From here on the checks are about leftovers. The busy mark, the item's sharpening target,
    // the list of items being blurred and the pools all have to be as they were before the draw.
    EXPECT_FALSE(item->Busy);
    EXPECT_FALSE(item->UnsharpTarget);
    EXPECT_EQ(f.Drawer->BlurItems->Count(), 0);
    EXPECT_EQ(f.Lent(), 0);
  }
}

TEST(ItemBlur, EachBlurTypeTakesItsFilter) {
  struct TCase {
    int32_t Type;
    bool Gaussian;
    bool WithRepeats;         // Gaussian
    TDirectionBlurType Kind;  // direction filter
    bool RepeatEdges;         // direction filter
  } cases[] = {
      {1, true, true, tdt_Rectangle, false},
      {0, true, false, tdt_Rectangle, false},
      {-3, true, false, tdt_Rectangle, false},
      {2, false, false, tdt_BokehOptimized, true},
      {3, false, false, tdt_Rectangle, true},
      {4, false, false, tdt_Fixed, false},
      {5, false, false, tdt_FixedOptim, false},
      // Types above 5 blur as the default type does.
      {6, true, true, tdt_Rectangle, false},
      {99, true, true, tdt_Rectangle, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type);
    TTenToOne f;
    // Neither filter ends up with a radius of -1 here, so a filter that still holds it afterwards
    // was not given any parameters. This is how the test sees which of the two was chosen.
    f.Drawer->BlurFilter->Radius = -1;
    f.Drawer->DirectionBlurFilter->Radius = -1;
    TRef<TBlurItem> item = BoxItem(20, c.Type);
    item->Editor = true;
    f.Draw(item.Get());
    // Blur 20 at 10 pixels per unit: 20 / 1000 x 10 = 0.2 pixels.
    if (c.Gaussian) {
      // The 0.2 pixels are halved by the filter, which gives 0.1.
      EXPECT_FLOAT_EQ(float(f.Drawer->BlurFilter->Radius), 0.1f);
      EXPECT_EQ(f.Drawer->BlurFilter->WithRepeats, c.WithRepeats);
      EXPECT_FALSE(f.Drawer->BlurFilter->Fast);
      EXPECT_TRUE(f.Drawer->BlurFilter->InEditor);
      EXPECT_EQ(f.Drawer->DirectionBlurFilter->Radius, -1);
    } else {
      TDirectionBlurFilter* b = f.Drawer->DirectionBlurFilter.Get();
      // Bokeh types store a quarter of the radius and the others a half, so the same 0.2 pixels
      // become 0.05 or 0.1.
      EXPECT_FLOAT_EQ(float(b->Radius), c.Kind == tdt_BokehOptimized ? 0.05f : 0.1f);
      EXPECT_EQ(b->BlurType, c.Kind);
      EXPECT_EQ(b->RepeatEdges, c.RepeatEdges);
      EXPECT_FALSE(b->HalfRes);
      EXPECT_EQ(b->BokehCoeff, 0.25);
      EXPECT_EQ(b->BokehAngle, 0.75);
      EXPECT_TRUE(b->InEditor);
      EXPECT_EQ(f.Drawer->BlurFilter->Radius, -1);
    }
    // The area the item's box touched, in the pooled target's pixels, and the clip.
    const TRect dest = c.Gaussian ? f.Drawer->BlurFilter->DestRect : f.Drawer->DirectionBlurFilter->DestRect;
    EXPECT_EQ(dest, (TRect{200, 100, 300, 180}));
    EXPECT_EQ(f.Lent(), 0);
  }
}

// Blurs are bounded in pixels and sharpening in percent, with the same number: twice the larger
// side, 2 x 640 = 1280. For the blur that is halved to 640; for sharpening it is divided by 100 to
// 12.8.
TEST(ItemBlur, HugeAndInfiniteAmountsAreBounded) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float blur : {inf, 1e30f}) {
    SCOPED_TRACE(blur);
    TTenToOne f;
    TRef<TBlurItem> item = BoxItem(blur, 0);
    f.Draw(item.Get());
    // Twice the larger side (1280 pixels), halved by the filter.
    EXPECT_EQ(f.Drawer->BlurFilter->Radius, 640);
    EXPECT_EQ(f.Lent(), 0);
  }
  for (float blur : {-inf, -1e30f}) {
    SCOPED_TRACE(blur);
    TTenToOne f;
    TRef<TBlurItem> item = BoxItem(blur);
    f.Draw(item.Get());
    const auto c0 = test::ConstantsOf(f.R(), 0);
    ASSERT_FALSE(c0.empty());
    // The strength is the fourth number of c0. The texel sizes come before it.
    EXPECT_FLOAT_EQ(c0.back()[3], 12.8f) << "a strength of 1280 percent at most";
    EXPECT_EQ(f.Lent(), 0);
  }
}

// The item has no content, so no box ever grows its blur area. An empty area must skip the filter,
// which the untouched radius of -1 shows, and the target taken for the item must still go back.
TEST(ItemBlur, AnItemThatDrawsNothingIsNotFiltered) {
  TTenToOne f;
  TRef<TBlurItem> item = New<TBlurItem>();
  item->Blur = 50;
  f.Drawer->BlurFilter->Radius = -1;
  f.Draw(item.Get());
  EXPECT_EQ(item->Draws, 1);
  EXPECT_EQ(f.Drawer->BlurFilter->Radius, -1);
  EXPECT_EQ(f.Lent(), 0);
}

// Here the item is drawn directly, without a root around it. The change to an offscreen target
// must happen inside a single begin and end of the scene, not open a second one.
TEST(ItemBlur, AnOutermostBlurredItemOpensTheScene) {
  TTenToOne f;
  TRef<TBlurItem> item = BoxItem(20);
  EXPECT_TRUE(f.Drawer->DrawItem(item.Get(), f.Scaled()));
  EXPECT_EQ(f.R()->Begins, 1);
  EXPECT_EQ(f.R()->Ends, 1);
  EXPECT_EQ(f.Screen->SceneLevel, 0);
  EXPECT_EQ(f.Lent(), 0);
}

TEST(Sharpening, FitsTheSceneAndPassesItsConstants) {
  TFakeDrawer f(1920, 1080);
  TRef<TBlurItem> item = BoxItem(-100);
  TScreenState state = f.Full();
  state.SceneSize = TFloatSize{800, 600};  // 4:3, 2.4 pixels per unit
  // Clearing inside the open scene drops whatever opening it recorded, so c0 and c1 below come
  // from the sharpening pass alone.
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
    f.R()->StateCalls.clear();
    d->DrawItem(item.Get(), state);
  });
  EXPECT_EQ(f.Drawer->UnsharpSize.CX, 800);
  const auto c0 = test::ConstantsOf(f.R(), 0), c1 = test::ConstantsOf(f.R(), 1);
  ASSERT_EQ(c0.size(), 1u);
  ASSERT_EQ(c1.size(), 1u);
  // The target is 2048 x 2048; the fit rectangle (240, 0, 1680, 1080); strength 100 / 100 x 2.4 %.
  const float d = 1.0f / 2048;
  // The factor 2.4 is the viewport's width over the scene's, 1920 / 800, and not the 1.8 of the
  // fitted picture. The result is 1 x 2.4 percent = 0.024.
  EXPECT_EQ(c0[0], (std::vector<float>{d, d, 0, 0.024f}));
  // A 4:3 picture 1080 high is 1440 wide, which leaves bars of (1920 - 1440) / 2 = 240. Each edge
  // is then moved inward by half a texel, so that samples stay on texel centres inside the picture
  // and do not pick up the bars.
  EXPECT_EQ(c1[0], (std::vector<float>{240.5f * d, 0.5f * d, 1679.5f * d, 1079.5f * d}));
  EXPECT_EQ(f.Drawer->TargetPool->LentCount(), 0);
  EXPECT_FALSE(item->UnsharpTarget);

  // In the editor the viewport's own size is fitted: the whole 16:9 viewport.
  item->Editor = true;
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* dr) {
    f.R()->StateCalls.clear();
    dr->DrawItem(item.Get(), state);
  });
  EXPECT_EQ(test::ConstantsOf(f.R(), 1).back(),
            (std::vector<float>{0.5f * d, 0.5f * d, 1919.5f * d, 1079.5f * d}));
}

// The frame itself has the 16:9 size of the screen, and just the slide drawn inside it is 4:3. A
// fit rectangle from 240 to 1680 therefore shows that the slide's scene size was used.
TEST(FrameEffects, AFrameSharpeningFitsTheItemsDrawnInside) {
  TFakeDrawer f(1920, 1080);
  TRef<test::TTestItem> slide = New<test::TTestItem>();
  TScreenState state = f.Full();
  state.SceneSize = TFloatSize{400, 300};
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
    d->StartUnsharping();
    d->StartUnsharping();  // ignored: one frame sharpening at a time
    EXPECT_EQ(d->TargetPool->LentCount(), 1);
    d->DrawItem(slide.Get(), state);
    // Cleared after the slide is drawn, so that the shader list holds what ending the effect
    // binds.
    f.R()->StateCalls.clear();
    d->EndUnsharping(50);
    d->EndUnsharping(50);  // nothing open: nothing
  });
  EXPECT_EQ(test::BoundShaders(f.R()), (std::vector<std::string>{UNSHARPSHADER, ""}));
  const float d = 1.0f / 2048;
  // Frame sharpening takes its amount as plain percent, 50 / 100 = 0.5. The pixel scale that an
  // item's own sharpening is multiplied by plays no part.
  EXPECT_EQ(test::ConstantsOf(f.R(), 0).back(), (std::vector<float>{d, d, 0, 0.5f}));
  EXPECT_EQ(test::ConstantsOf(f.R(), 1).back(),
            (std::vector<float>{240.5f * d, 0.5f * d, 1679.5f * d, 1079.5f * d}));
  EXPECT_EQ(f.Drawer->TargetPool->LentCount(), 0);
  EXPECT_FALSE(f.Drawer->FrameUnsharpTarget);
}

TEST(FrameEffects, StartingTwiceBlursOnce) {
  // Each call builds its own drawer, so the two shader lists compared at the end share no state.
  auto run = [](int starts) {
    TTenToOne f;
    InScene(f.Drawer.Get(), f.Scaled(), [&](T3DDrawer* d) {
      for (int i = 0; i < starts; ++i) d->StartBlurring();
      // However many times the blur was started, one target is out. A second start must neither
      // take another nor replace the first.
      EXPECT_EQ(d->TargetPool->LentCount(), 1);
      TBoxExtParams params = DEFBOXEXTPARAMS;
      d->DrawBox(T3DPoint{10, 10, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, params);
      // The default box is one unit in size here, hence ten pixels. The area is gathered while
      // drawing and is already known before the blur ends.
      EXPECT_EQ(d->FrameBlurRect, (TRect{100, 100, 110, 110})) << "the box in the blurred target's pixels";
      // Leaves out the shaders of the box itself, so the two runs are compared on the blur passes
      // alone.
      f.R()->StateCalls.clear();
      d->EndBlurring(0.8f, false);
      d->EndBlurring(0.8f, false);  // nothing open: nothing
    });
    EXPECT_NEAR(f.Drawer->BlurFilter->Radius, 4, 1e-6) << "0.8 units x 10 pixels, halved";
    EXPECT_FALSE(f.Drawer->BlurFilter->WithRepeats || f.Drawer->BlurFilter->Fast ||
                 f.Drawer->BlurFilter->InEditor);
    EXPECT_EQ(f.Lent(), 0);
    return test::BoundShaders(f.R());
  };
  const std::vector<std::string> once = run(1);
  EXPECT_FALSE(once.empty());
  EXPECT_EQ(run(2), once);
}

// Without the flag the clip is the scene rectangle cut to the viewport: the left edge of -50
// becomes 0 and the other three stay. With the flag the scene rectangle no longer matters and the
// clip is the full 640 x 320.
TEST(FrameEffects, AWholeFrameBlurClipsToTheViewport) {
  TTenToOne f;
  TScreenState state = f.Scaled();
  state.SceneRect = TFloatRect{-50, 20, 600, 300};
  InScene(f.Drawer.Get(), state, [&](T3DDrawer* d) {
    for (bool whole : {false, true}) {
      d->StartBlurring();
      TBoxExtParams params = DEFBOXEXTPARAMS;
      d->DrawBox(T3DPoint{10, 10, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, params);
      d->EndBlurring(1, whole);
      const TFloatRect c = d->BlurFilter->ClipRect;
      EXPECT_EQ(c.Left, 0) << whole;
      EXPECT_EQ(c.Top, whole ? 0 : 20) << whole;
      EXPECT_EQ(c.Right, whole ? 640 : 600) << whole;
      EXPECT_EQ(c.Bottom, whole ? 320 : 300) << whole;
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Blur bookkeeping

struct TBookkeeping : TFakeDrawer {
  // Sets up by hand what drawing an item would: a current state, a camera centred 32 units in
  // front of the 64 x 32 viewport, and one item listed as being blurred. The bookkeeping can then
  // be called without any drawing.
  TBookkeeping() {
    Item = New<test::TTestItem>();
    Drawer->CurState = Full();
    Drawer->Eye = T3DPoint{32, 16, -32};
    Drawer->BlurItems->Add(Item.Get());
    // The area only grows from call to call, so it has to start out empty.
    Item->BlurRect = EMPTYRECT;
  }
  // Runs before the members are destroyed, so the drawer's list no longer names the item when its
  // reference is released.
  ~TBookkeeping() { Drawer->BlurItems->Clear(); }
  // Returns the area gathered so far, not just that of these four corners. A test that needs a
  // fresh area resets it or uses another fixture.
  TRect Corners(float l, float t, float r, float b, float z) {
    Drawer->UpdateBlurAroundBox2(T3DPoint{l, t, z}, T3DPoint{r, t, z}, T3DPoint{l, b, z}, T3DPoint{r, b, z});
    return Item->BlurRect;
  }
  TRef<test::TTestItem> Item;
};

TEST(BlurBookkeeping, FlatCornersGrowTheAreaToWholePixels) {
  TBookkeeping f;
  // Left and top are rounded down, right and bottom up: 10.5 to 10, 4.2 to 4, 20.2 to 21 and 8.7
  // to 9. No partly covered pixel is left out.
  EXPECT_EQ(f.Corners(10.5f, 4.2f, 20.2f, 8.7f, 0), (TRect{10, 4, 21, 9}));
  // The second box is joined to the first and then cut: left -5 becomes 0, top 2 replaces 4, right
  // stays 21 because 12 is smaller, and bottom 40 becomes 32.
  EXPECT_EQ(f.Corners(-5, 2, 12, 40, 0), (TRect{0, 2, 21, 32})) << "grown, within the viewport";
  // Nothing is recorded while nothing is blurred.
  f.Drawer->BlurItems->Clear();
  f.Item->BlurRect = EMPTYRECT;
  f.Drawer->UpdateBlurAroundBox2(T3DPoint{1, 1, 0}, T3DPoint{2, 1, 0}, T3DPoint{1, 2, 0}, T3DPoint{2, 2, 0});
  EXPECT_TRUE(IsRectEmpty(f.Item->BlurRect));
}

// The camera is at z = -32. A corner at or behind it has no usable projection, since the distance
// to divide by is zero or negative, so the whole viewport is taken instead of a wrong small area.
TEST(BlurBookkeeping, CornersBehindTheCameraCoverTheViewport) {
  TBookkeeping f;
  EXPECT_EQ(f.Corners(10, 5, 20, 8, -40), (TRect{0, 0, 64, 32}));
  // A second fixture is needed because the first area already covers the viewport and would hide a
  // failure.
  TBookkeeping g;
  EXPECT_EQ(g.Corners(10, 5, 20, 8, -32), (TRect{0, 0, 64, 32})) << "at the camera too";
}

// With a viewport of 64 x 32 the widening is: left 15 x 0.5 = 7.5, recorded as 8; top 7 x 0.5 =
// 3.5, recorded as 4; right 30 + 34 x 0.5 = 47; bottom 14 + 18 x 0.5 = 23.
TEST(BlurBookkeeping, CornersTowardTheCameraWidenTheAreaTowardTheEdges) {
  TBookkeeping f;
  // Half way to the camera the corners project to (15.13 .. 29.19, 7.57 .. 13.19): (15, 7, 30, 14);
  // k = 0.5 moves each edge half way to the viewport's edge.
  EXPECT_EQ(f.Corners(20, 10, 30, 14, -16), (TRect{8, 4, 47, 23}));
}

TEST(BlurBookkeeping, ImagesReportTheirPlacedSourceRectangle) {
  TBookkeeping f;
  T3DBasis basis{};
  _3DInitBasis(basis, T3DPoint{30, 10, 0}, T3DVector{0.5f, 0, 0}, T3DVector{0, 0.5f, 0}, UNIT3DVECTORZ);
  f.Drawer->UpdateBlurAroundBox(basis, TFloatPoint{4, 2}, TFloatRect{2, 2, 22, 12}, T3DVector{0.5f, 0, 0},
                                T3DVector{0, 0.5f, 0});
  // The point (4, 2) of the image lies at the basis origin (30, 10), and a source pixel measures
  // half a unit. Left is 30 + (2 - 4) x 0.5 = 29 and right 30 + (22 - 4) x 0.5 = 39; top is 10 +
  // (2 - 2) x 0.5 = 10 and bottom 10 + (12 - 2) x 0.5 = 15.
  EXPECT_EQ(f.Item->BlurRect, (TRect{29, 10, 39, 15}));
}

// ---------------------------------------------------------------------------------------------
// Motion blur and offscreen backgrounds

TEST(MotionBlur, StepsSumIntoFreshTargetsAndTheEndDrawsTheSum) {
  TFakeDrawer f(1000, 600);
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
    d->StartMotionBlur();
    EXPECT_EQ(d->AccumPool->LentCount(), 1);
    // Starting the effect may clear targets too, so the list is emptied to make index 1 below
    // refer to a clear made by the step.
    f.R()->Clears.clear();
    f.R()->StateCalls.clear();
    d->MotionBlurStep(0.5, 1);
    // The new target and the accumulator cleared to opaque black: the accumulator where the pictures
    // are, the screen's area from the top of a target of 1024 rows.
    ASSERT_GE(f.R()->Clears.size(), 2u);
    EXPECT_EQ(f.R()->Clears[1].Rects[0], (TRect{0, 0, 1000, 600}));
    EXPECT_EQ(f.R()->Clears[1].Color.Value(), CLA_BLACK.Value());
    EXPECT_EQ(test::BoundShaders(f.R()), (std::vector<std::string>{MOTIONBLUR, ""}));
    EXPECT_EQ(test::ConstantsOf(f.R(), 0).back(), (std::vector<float>{0.5f, 1}));
    // The summing pass reads two textures, and its two weights are the arguments of the step in
    // the order given.
    EXPECT_EQ(f.R()->Draws.back().TextureCount, 2);
    EXPECT_EQ(d->AccumPool->LentCount(), 2) << "the current sub-frame and the sum";
    d->MotionBlurStep(0.5, 0.25);
    // The count stays at two after another step, so any target a step takes is matched by one it
    // gives back. Otherwise long sequences would keep enlarging the pool.
    EXPECT_EQ(d->AccumPool->LentCount(), 2);
    d->EndMotionBlur();
    EXPECT_EQ(d->AccumPool->LentCount(), 0);
    EXPECT_FALSE(d->MotionAccum || d->MotionCurrent);
    d->EndMotionBlur();  // nothing open
    // A step without an open motion blur must not take a target. The count after the scene
    // confirms it.
    d->MotionBlurStep(1, 1);
  });
  EXPECT_EQ(f.Drawer->AccumPool->LentCount(), 0);
}

TEST(OffscreenBackgrounds, ALentTargetGoesBackAfterItIsDrawn) {
  TFakeDrawer f;
  TRef<TRenderTargetTexture> layer;
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
    // The depth of the render target stack is the reference for the whole test: an unmatched end
    // must leave it alone, and a start and end pair must bring it back.
    const int32_t depth = d->Screen->GetRTCount();
    d->EndCustEffBg();  // nothing bound: the frame's target stays
    EXPECT_EQ(d->Screen->GetRTCount(), depth);
    layer = d->StartCustEffBg();
    ASSERT_TRUE(layer);
    EXPECT_EQ(d->Screen->GetRTCount(), depth + 1);
    EXPECT_EQ(f.R()->GetRenderTarget(), layer->GetTexture()->GetSurface(0));
    // Ending the background only unbinds the layer. It stays lent to the caller until
    // DrawTargetWithAlpha takes it over, draws it and returns it to the pool.
    d->EndCustEffBg();
    EXPECT_EQ(d->Screen->GetRTCount(), depth);
    f.R()->StateCalls.clear();
    d->DrawTargetWithAlpha(std::move(layer), 128, f.Full());
  });
  EXPECT_EQ(test::BoundShaders(f.R()), (std::vector<std::string>{PREMUL4, ""}));
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  for (const TVertexParams& v : f.R()->Draws[0].Vertices) EXPECT_EQ(v.Color.A, 128);
  EXPECT_EQ(f.Drawer->TargetPool->LentCount(), 0);
  // One target in the pool means that item 0 is the layer that was just drawn. Its alpha must be
  // full again, or the next borrower would inherit the 128.
  ASSERT_EQ(f.Drawer->TargetPool->Targets->Count(), 1);
  EXPECT_EQ(static_cast<TRenderTargetTexture*>(f.Drawer->TargetPool->Targets->GetItems(0))->Alpha, 255)
      << "its draw alpha restored";
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST(EffectFailures, AnItemThatRaisesGivesEveryTargetBack) {
  // Each effect is opened before the failing item is drawn, so its closing call is never reached.
  // The cleanup has to come from the drawer while the exception passes through its DrawItem.
  struct TCase {
    const char* What;
    std::function<void(T3DDrawer*, test::TTestItem*)> Effect;
  } cases[] = {
      {"gaussian blur", [](T3DDrawer* d, test::TTestItem* i) { d->DrawItem(i, d->CurState); }},
      {"frame blur",
       [](T3DDrawer* d, test::TTestItem* i) {
         d->StartBlurring();
         d->DrawItem(i, d->CurState);
         d->EndBlurring(1, false);
       }},
      {"frame sharpening",
       [](T3DDrawer* d, test::TTestItem* i) {
         d->StartUnsharping();
         d->DrawItem(i, d->CurState);
         d->EndUnsharping(1);
       }},
      {"motion blur",
       [](T3DDrawer* d, test::TTestItem* i) {
         d->StartMotionBlur();
         // A step is taken first so that both the current target and the sum are lent when the
         // item fails.
         d->MotionBlurStep(1, 1);
         d->DrawItem(i, d->CurState);
         d->EndMotionBlur();
       }},
      {"offscreen background",
       [](T3DDrawer* d, test::TTestItem* i) {
         TRef<TRenderTargetTexture> layer = d->StartCustEffBg();
         d->DrawItem(i, d->CurState);
         d->EndCustEffBg();
         d->DrawTargetWithAlpha(std::move(layer), 100, d->CurState);
       }},
  };
  // The amounts choose the item's own path inside the outer effect: none for 0, a tiny bokeh for
  // 30, a larger one for 2000 (20 pixels, so R = 5) and sharpening for -30. With five effects that
  // makes twenty runs.
  for (int32_t blur : {0, 30, 2000, -30}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.What) + " " + std::to_string(blur));
      TTenToOne f;
      TRef<TBlurItem> failing = BoxItem(float(blur), 2);
      failing->Content = [](T3DDrawer*) { throw std::runtime_error("item failed"); };
      TRef<test::TTestItem> root = New<test::TTestItem>();
      root->Content = [&](T3DDrawer* d) { c.Effect(d, failing.Get()); };
      // The exception must still reach the caller. Cleaning up may not swallow it.
      EXPECT_THROW(f.Drawer->DrawItem(root.Get(), f.Scaled()), std::runtime_error);
      EXPECT_EQ(f.Lent(), 0);
      EXPECT_EQ(f.Screen->SceneLevel, 0);
      EXPECT_EQ(f.Drawer->DrawDepth, 0);
      // One bound target is allowed, as the frame's own may remain; the effects' targets may not.
      EXPECT_LE(f.Screen->GetRTCount(), 1) << "every target unbound";
      EXPECT_FALSE(failing->Busy);
      EXPECT_EQ(f.Drawer->BlurItems->Count(), 0);
      EXPECT_FALSE(f.Drawer->FrameBlurTarget || f.Drawer->FrameUnsharpTarget || f.Drawer->MotionCurrent ||
                   f.Drawer->MotionAccum);
      // The next frame draws as ever: a frame blur opens again.
      TRef<test::TTestItem> next = New<test::TTestItem>();
      bool opened = false;
      // The same drawer is used again on purpose. A frame blur left marked as open would make this
      // start do nothing, since a second start is ignored.
      next->Content = [&](T3DDrawer* d) {
        d->StartBlurring();
        // Noted inside the callback, because the target is given back before DrawItem returns.
        opened = d->FrameBlurTarget.Get() != nullptr;
        d->EndBlurring(1, true);
      };
      EXPECT_TRUE(f.Drawer->DrawItem(next.Get(), f.Scaled()));
      EXPECT_TRUE(opened);
      EXPECT_EQ(f.Lent(), 0);
    }
  }
}

}  // namespace
}  // namespace orv
