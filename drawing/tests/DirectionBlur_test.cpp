// The bokeh and directional blur: its pass schedules and constants on the recording screen, its
// pictures on the real GL path (llvmpipe).

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/Dev3DFilters2.h"
#include "drawing/DrawManager3D3.h"
#include "drawing/UnsharpShaders.h"
#include "drawing/tests/PicturesTestSupport.h"

namespace orv {
namespace {

using test::TDrawCall;
using test::TFakeDrawer;

constexpr double kPi = std::numbers::pi;

// The radius is bounded first and divided afterwards. On this 1000 x 600 screen the bound is 2 x
// 1000 = 2000, so an infinite radius is stored as 2000 / 2 = 1000 for a line and 2000 / 4 = 500
// for a bokeh. The later tests quote R, which is this stored value and not the radius passed in.
TEST(DirectionBlurSchedule, SetParamsHalvesTheRadiusAndQuartersItForBokeh) {
  TFakeDrawer f(1000, 600);
  TDirectionBlurFilter* blur = f.Drawer->DirectionBlurFilter.Get();
  ASSERT_TRUE(blur);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    TDirectionBlurType Type;
    double In, Stored;
  } cases[] = {
      {tdt_Rectangle, 40, 20},
      {tdt_Fixed, 40, 20},
      {tdt_FixedOptim, 40, 20},
      {tdt_Bokeh, 40, 10},
      {tdt_BokehOptimized, 40, 10},
      // Bounded by twice the larger side; NaN and negative radii are none.
      {tdt_Rectangle, inf, 1000},
      {tdt_BokehOptimized, 1e300, 500},
      {tdt_Rectangle, nan, 0},
      {tdt_Fixed, -3, 0},
  };
  // One filter serves all the cases, and the other arguments stay the same throughout. The checks
  // after the loop therefore read what the last call left behind.
  for (const TCase& c : cases) {
    blur->SetParams(c.In, TRect{1, 2, 3, 4}, TFloatRect{5, 6, 7, 8}, c.Type, true, true, 0.3, 0.7, true);
    EXPECT_EQ(blur->Radius, c.Stored) << int(c.Type) << " " << c.In;
  }
  EXPECT_EQ(blur->DestRect, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(blur->ClipRect.Right, 7);
  EXPECT_TRUE(blur->HalfRes && blur->RepeatEdges && blur->InEditor);
  EXPECT_EQ(blur->BokehCoeff, 0.3);
  EXPECT_EQ(blur->BokehAngle, 0.7);
  // 1024 is the next power of two above both 1000 and 600. The step constants checked below are
  // fractions of this size, not of the screen's.
  EXPECT_EQ(blur->Pool->Size, (TSize{1024, 1024}));
}

// One Draw of the direction filter on a 1000 x 600 recording screen.
struct TDirectionRun {
  // The whole run happens in the constructor, so a test builds one object and then reads its
  // recordings. The bokeh coefficient is fixed at 0.5, with half resolution and the editor flag
  // off; expected values such as the mix constant depend on that.
  TDirectionRun(TDirectionBlurType type, double radius, double angle = 0, bool repeat = false,
                TFloatRect clip = {100, 100, 300, 200})
      : F(1000, 600) {
    TDirectionBlurFilter* b = F.Drawer->DirectionBlurFilter.Get();
    TRef<TRenderTargetTexture> source = F.Drawer->TargetPool->GetTarget(F.Screen.Get());
    b->SetParams(radius, TRect{100, 100, 300, 200}, clip, type, false, repeat, 0.5, angle, false);
    // Cleared after the source is taken and just before Draw, so that the recordings hold the
    // filter's own passes and the indexes used by the tests start at its first one.
    F.R()->StateCalls.clear();
    F.R()->Draws.clear();
    b->Draw(source.Get(), F.Full());
    F.Drawer->TargetPool->ReturnTarget(std::move(source));
    // Counts the filter's own pool. The source came from the drawer's TargetPool, so returning it
    // does not affect this number.
    Lent = b->Pool->LentCount();
  }
  std::vector<std::string> Shaders() const { return test::BoundShaders(F.R()); }
  std::vector<std::vector<float>> C(int32_t reg) const { return test::ConstantsOf(F.R(), reg); }
  TFakeDrawer F;
  // Starts at a value no pool can report, so a count that was never taken cannot pass for zero.
  int32_t Lent = -1;
};

// Step vectors for the 1024-texel working targets.
std::vector<float> Dir(double s, double angle) {
  // A step of s texels along the angle, in texture coordinates. Dir(2, kPi / 2) is about (0, 2 /
  // 1024) = (0, 0.00195).
  return {float(std::cos(angle) * s / 1024), float(std::sin(angle) * s / 1024)};
}
// Bokeh taps lie two texels apart, hence the factor 2, and the divisor is the last texel index,
// 1023, where Dir uses 1024. The parameter cur is the spacing of the level: 1 for the first, 20
// for the second, which gives 40 / 1023 along the angle.
std::vector<float> Bokeh(double cur, double angle) {
  return {float(2 * std::cos(angle) * cur / 1023), float(2 * std::sin(angle) * cur / 1023)};
}

// The tolerance of 1e-6 is about a thousandth of a texel at a width of 1024. It absorbs float
// rounding and the tiny remainder of cos(kPi / 2), yet still tells 2 / 1023 from 2 / 1024, which
// differ by 1.9e-6.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  // A failed ASSERT leaves this helper but not the test that called it. It is here to keep the
  // loop from indexing past the end of got.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " [" << i << "]";
}

// R = 25 is covered in two levels: 20 taps at spacing 1, then 25 / 20 = 1.25 taps at spacing 20.
// Three directions with two levels and a mix make nine passes after the two of the pre-blur.
TEST(DirectionBlurSchedule, ALongBokehRunsTheOptimizedLevels) {
  TDirectionRun run(tdt_BokehOptimized, 100, 0.2);  // R = 25 > MAX_SAMPLE
  const std::string vert = SIMPLEBLURVERT, hor = SIMPLEBLURHOR;
  const std::string out = BOKEH2OUT, in = BOKEH2IN2OUT, mix = GAUSSMIX;
  EXPECT_EQ(run.Shaders(), (std::vector<std::string>{vert, "", hor, "",  out, "",  in, "", mix, "",  out,
                                                     "",   in, "",  mix, "",  out, "", in, "",  mix, ""}));
  // The eleven bound shaders set c0 once apiece, while c1 is set by the two levels of a direction
  // alone. The two lists therefore need different strides below: 3 with an offset of 2 for c0, and
  // 2 without an offset for c1.
  const auto c0 = run.C(0), c1 = run.C(1);
  // c0: the pre-blur copy, SimpleBlurBlock, then per pass two levels and the mix.
  ASSERT_EQ(c0.size(), 2u + 3 * 3);
  ASSERT_EQ(c1.size(), 3u * 2);
  // Offsets of 90, -30 and -150 degrees from the bokeh angle, 120 degrees apart. Their order is
  // the order of the passes.
  const double angles[3] = {0.2 + kPi / 2, 0.2 - kPi / 6, 0.2 - 5 * kPi / 6};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(c1[size_t(2 * i)], {20, 20}, "level 0 counts");
    // The first number is the fractional tap count 1.25. The second keeps its whole part and takes
    // the root of the rest: 1 + sqrt(0.25) = 1.5.
    ExpectNear(c1[size_t(2 * i + 1)], {1.25f, 1.5f}, "level 1 counts: N and 1 + 0.25^0.5");
    ExpectNear(c0[size_t(2 + 3 * i)], Bokeh(1, angles[i]), "level 0 step");
    ExpectNear(c0[size_t(3 + 3 * i)], Bokeh(20, angles[i]), "level 1 step, 20 times as long");
    ExpectNear(c0[size_t(4 + 3 * i)], {0.5f}, "the mix toward the maximum");
  }
  EXPECT_EQ(run.Lent, 0) << "every working target is back";
  EXPECT_EQ(run.F.Drawer->TargetPool->LentCount(), 0);
}

// R = 10 needs no second level, so one united shader does what the out, in and mix passes do for a
// long radius. The coefficient travels as the second number of c1 instead of going to a mix pass
// of its own.
TEST(DirectionBlurSchedule, AShortBokehRunsOneUnitedPassPerDirection) {
  TDirectionRun run(tdt_BokehOptimized, 40, 0.2);  // R = 10
  const std::string united = BOXUNITED;
  EXPECT_EQ(run.Shaders(), (std::vector<std::string>{SIMPLEBLURVERT, "", SIMPLEBLURHOR, "", united, "",
                                                     united, "", united, ""}));
  const auto c0 = run.C(0), c1 = run.C(1);
  ASSERT_EQ(c1.size(), 3u);
  const double angles[3] = {0.2 + kPi / 2, 0.2 - kPi / 6, 0.2 - 5 * kPi / 6};
  for (int i = 0; i < 3; ++i) {
    ExpectNear(c1[size_t(i)], {10, 0.5f}, "ten taps, pulled toward the maximum by the coefficient");
    // The first two c0 entries belong to the vertical and horizontal pre-blur, so the directions
    // start at index 2.
    ExpectNear(c0[size_t(2 + i)], Bokeh(1, angles[i]), "two texels apart");
  }
  EXPECT_EQ(run.Lent, 0);
}

// Radii 4 and 2 are stored as R = 1 and 0.5. At one texel or less the pre-blur alone is the
// result, with its spacing set to R, and its horizontal half draws straight onto the target.
TEST(DirectionBlurSchedule, ABokehOfOneTexelIsOnlyTheBinomialKernel) {
  for (double radius : {4.0, 2.0}) {  // R = 1 and 0.5
    SCOPED_TRACE(radius);
    TDirectionRun run(tdt_BokehOptimized, radius);
    const double r = radius / 4;
    EXPECT_EQ(run.Shaders(), (std::vector<std::string>{SIMPLEBLURVERT, "", SIMPLEBLURHOR, ""}))
        << "no pre-blur on the copy, no directional pass";
    const auto c0 = run.C(0);
    ASSERT_EQ(c0.size(), 2u);
    ExpectNear(c0[0], {float(r / 1024), float(r / 1024)}, "vertical block at a spacing of R");
    // The horizontal half carries R itself as a third number, which the vertical half does not
    // have.
    ExpectNear(c0[1], {float(r / 1024), float(r / 1024), float(r)}, "the horizontal half onto the target");
    EXPECT_EQ(run.Lent, 0);
  }
}

// The angle of 1.0 passed to both runs must leave no trace in the constants: the directions stay
// at 90, -30 and -150 degrees. R = 30 is walked as 15 taps of 30 / 15 = 2 texels.
TEST(DirectionBlurSchedule, TheFixedHexagonsIgnoreTheAngle) {
  const std::string box = BOXBLUR;
  {
    TDirectionRun run(tdt_Fixed, 60, 1.0);  // R = 30
    EXPECT_EQ(run.Shaders(), (std::vector<std::string>{box, "", box, "", box, ""}));
    const auto c0 = run.C(0), c1 = run.C(1);
    const double angles[3] = {kPi / 2, -kPi / 6, -5 * kPi / 6};
    ASSERT_EQ(c0.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      ExpectNear(c0[size_t(i)], Dir(2, angles[i]), "steps of R / 15");
      ExpectNear(c1[size_t(i)], {15, 15}, "fifteen taps");
    }
    EXPECT_EQ(run.Lent, 0);
  }
  {
    TDirectionRun run(tdt_FixedOptim, 100, 1.0);  // R = 50
    const auto c0 = run.C(0), c1 = run.C(1);
    ASSERT_EQ(c0.size(), 6u);
    // Two passes of five taps stand in for one long pass. The first steps 50 / 25 = 2 texels and
    // so covers 10; the second steps 50 / 5 = 10 texels, placing those stretches end to end over
    // 50. Both passes of a direction run before the next direction starts, hence the 2 * i
    // indexing.
    const double angles[3] = {kPi / 2, -kPi / 6, -5 * kPi / 6};
    for (int i = 0; i < 3; ++i) {
      ExpectNear(c0[size_t(2 * i)], Dir(2, angles[i]), "R / 25");
      ExpectNear(c0[size_t(2 * i + 1)], Dir(10, angles[i]), "R / 5");
    }
    for (const auto& c : c1) ExpectNear(c, {5, 5}, "five taps");
    EXPECT_EQ(run.Lent, 0);
  }
}

// Radius 1 is stored as R = 0.5. A radius below one texel still gives a pass each way, with a
// fractional count and a step shortened to match, so a very thin blur does not drop out.
TEST(DirectionBlurSchedule, AShortLineTakesItsFractionalTap) {
  TDirectionRun run(tdt_Rectangle, 1, 0.3);  // R = 0.5
  const auto c0 = run.C(0), c1 = run.C(1);
  ASSERT_EQ(c0.size(), 2u);
  ExpectNear(c1[0], {0.5f, 0.5f}, "count 0.5");
  ExpectNear(c1[1], {0.5f, 0.5f}, "count 0.5");
  ExpectNear(c0[0], Dir(0.5, 0.3), "a step of half a texel");
  ExpectNear(c0[1], Dir(0.5, 0.3 + kPi), "then the other way");
}

TEST(DirectionBlurSchedule, ALongLineRunsBoxLevelsBothWays) {
  TDirectionRun run(tdt_Rectangle, 100, 0);  // R = 50: boxes of 51 taps
  const std::string box = BOXBLUR;
  // Two levels one way and two back. The box shader serves all four, so only the constants tell
  // the levels and directions apart.
  EXPECT_EQ(run.Shaders(), (std::vector<std::string>{box, "", box, "", box, "", box, ""}));
  const auto c0 = run.C(0), c1 = run.C(1);
  ASSERT_EQ(c1.size(), 4u);
  // The whole part of 2.55 is kept and the fraction replaced by its root, giving about 2.74. The
  // second bokeh level follows the same rule with 1.25 and 1.5.
  const float later = 2 + std::sqrt(0.55f);  // 51 / 20 = 2.55
  ExpectNear(c1[0], {20, 20}, "level 0");
  ExpectNear(c1[1], {2.55f, later}, "level 1");
  ExpectNear(c1[2], {20, 20}, "back: level 0");
  ExpectNear(c1[3], {2.55f, later}, "back: level 1");
  // Line levels divide by 1023 as the bokeh steps do, but without the factor 2, so the taps are
  // one texel apart.
  ExpectNear(c0[0], {1.0f / 1023, 0}, "spacing 1");
  ExpectNear(c0[1], {20.0f / 1023, 0}, "spacing 20");
  ExpectNear(c0[2], {float(std::cos(kPi) / 1023), float(std::sin(kPi) / 1023)}, "the other way");
  // The result is drawn onto the caller's target with the screen's own copy.
  EXPECT_NE(run.F.R()->Draws.back().Shader, box);
  EXPECT_EQ(run.Lent, 0);
}

TEST(DirectionBlurSchedule, ACutClipRepeatsItsEdgePixelsOverTheRadius) {
  // The item (100, 100)..(300, 200) cut by the clip at x = 150: R = 20.
  TDirectionRun run(tdt_Rectangle, 40, 0, true, TFloatRect{150, 0, 1000, 600});
  // The copy into the working target, then the left strip: 2 source texels stretched over 20 pixels.
  std::vector<const TDrawCall*> strips;
  for (const TDrawCall& d : run.F.R()->Draws) {
    const TFloatRect b = test::DrawBounds(d);
    // Starting far outside the range of texture coordinates lets the first vertex set both ends.
    float u0 = 1e9f, u1 = -1e9f;
    for (const TVertexParams& v : d.Vertices) {
      u0 = std::min(u0, v.TexCoords[0].X);
      u1 = std::max(u1, v.TexCoords[0].X);
    }
    // The strip is recognised by its geometry, since the recording does not label its draws: 20
    // pixels wide, which is R, and 2 texels of the 1024-texel source. Both differences allow for
    // float rounding.
    if (std::fabs(b.Right - b.Left - 20) < 1e-3 && std::fabs((u1 - u0) * 1024 - 2) < 1e-3)
      strips.push_back(&d);
  }
  ASSERT_EQ(strips.size(), 1u) << "only the left edge is cut";
  float u0 = 1e9f;
  for (const TVertexParams& v : strips[0]->Vertices) u0 = std::min(u0, v.TexCoords[0].X);
  EXPECT_FLOAT_EQ(u0 * 1024, 150) << "the texels at the clip's edge";
  // The item sits centred in the working target (412, 462); the strip ends where the clip cuts it.
  EXPECT_FLOAT_EQ(test::DrawBounds(*strips[0]).Right, 412 + 50);
  EXPECT_EQ(run.Lent, 0);

  TDirectionRun none(tdt_Fixed, 40, 0, false, TFloatRect{150, 0, 1000, 600});
  EXPECT_EQ(none.F.R()->Draws.size(), 1u + 3) << "without RepeatEdges: the copy and the three passes";
}

// Two things must scale together: the picture and the steps. The item shrinks from 200 to 100
// pixels and the steps halve with it, so after doubling the blur has the width it would have at
// full size.
TEST(DirectionBlurSchedule, HalfResolutionHalvesTheCopyAndDoublesTheResult) {
  TFakeDrawer f(1000, 600);
  TDirectionBlurFilter* b = f.Drawer->DirectionBlurFilter.Get();
  TRef<TRenderTargetTexture> source = f.Drawer->TargetPool->GetTarget(f.Screen.Get());
  b->SetParams(20, TRect{100, 100, 300, 200}, TFloatRect{0, 0, 1000, 600}, tdt_Rectangle, true, false, 0.5, 0,
               false);  // R = 10, worked at half size
  f.R()->StateCalls.clear();
  f.R()->Draws.clear();
  b->Draw(source.Get(), f.Full());
  // The copy comes first and the draw onto the screen last; the indexes 0 and 2 below rely on that
  // order.
  ASSERT_EQ(f.R()->Draws.size(), 3u);
  EXPECT_FLOAT_EQ(test::DrawBounds(f.R()->Draws[0]).Right - test::DrawBounds(f.R()->Draws[0]).Left, 100)
      << "the item copied at half size";
  // 2048 is the full width of the 1024-texel working target, doubled.
  EXPECT_FLOAT_EQ(test::DrawBounds(f.R()->Draws[2]).Right - test::DrawBounds(f.R()->Draws[2]).Left, 2048)
      << "the result drawn back at twice its size";
  ExpectNear(test::ConstantsOf(f.R(), 0)[0], {0.5f / 1024, 0}, "steps halved");

  // A bokeh of one texel at half size mixes the sharp item with the blurred copy.
  b->SetParams(4, TRect{100, 100, 300, 200}, TFloatRect{0, 0, 1000, 600}, tdt_Bokeh, true, false, 0.5, 0,
               false);
  f.R()->StateCalls.clear();
  f.R()->Draws.clear();
  b->Draw(source.Get(), f.Full());
  EXPECT_EQ(test::BoundShaders(f.R()), (std::vector<std::string>{SIMPLEBLURVERT, "", SIMPLEBLURMIX, ""}));
  // The mixing pass reads two textures at once, the full-size item and its half-size blur. Drawing
  // the blur alone would lose the sharp detail.
  EXPECT_EQ(f.R()->Draws.back().TextureCount, 2);
  EXPECT_EQ(b->Pool->LentCount(), 0);
  f.Drawer->TargetPool->ReturnTarget(std::move(source));
}

// With an empty rectangle Draw has to stop before the copy. Edge repetition is switched on so that
// its strips are covered as well.
TEST(DirectionBlurSchedule, NothingDrawnIsNothingFiltered) {
  TFakeDrawer f(1000, 600);
  TDirectionBlurFilter* b = f.Drawer->DirectionBlurFilter.Get();
  TRef<TRenderTargetTexture> source = f.Drawer->TargetPool->GetTarget(f.Screen.Get());
  b->SetParams(40, EMPTYRECT, TFloatRect{0, 0, 1000, 600}, tdt_Rectangle, false, true, 0.5, 0, false);
  f.R()->Draws.clear();
  b->Draw(source.Get(), f.Full());
  EXPECT_TRUE(f.R()->Draws.empty());
  f.Drawer->TargetPool->ReturnTarget(std::move(source));
}

// ---------------------------------------------------------------------------------------------
// Pictures on llvmpipe

constexpr int32_t W = 160, H = 128;

class DirectionBlurGL : public ::testing::Test {
 protected:
  // A drawer is built for each test. Skipping here also skips the test body, so the tests may use
  // F without checking it again.
  void SetUp() override {
    F = std::make_unique<test::TGLDrawer>(W, H);
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  }
  void TearDown() override { F.reset(); }

  // Content drawn into a pooled target, then filtered onto the frame's offscreen copy.
  TRef<TSysBitmap> Filter(TDirectionBlurType type, double radius, double angle, double coeff,
                          const std::function<void(T3DDrawer*)>& content, TRect dest = {0, 0, W, H},
                          bool repeat = false, TFloatRect clip = {0, 0, W, H}) {
    // The content goes into a pooled source under a state covering the whole target, then the
    // frame's own target and state come back before the filter draws. The source must be unbound
    // by then, because the filter samples it and OpenGL leaves reading a texture that is being
    // rendered to undefined.
    return test::DrawOffscreen(*F, [&](T3DDrawer* d) {
      TScreenState outer{};
      d->Screen->StoreState(outer);
      TRef<TRenderTargetTexture> source = d->TargetPool->GetTarget(d->Screen);
      d->Screen->SetRenderTarget(source->GetTexture(), 0, 0, false);
      d->Screen->SetScreenState(F->Full());
      content(d);
      d->Screen->SetRenderTarget(nullptr, 0, 0, false);
      d->Screen->SetScreenState(outer);
      d->DirectionBlurFilter->SetParams(radius, dest, clip, type, false, repeat, coeff, angle, false);
      d->DirectionBlurFilter->Draw(source.Get(), outer);
      d->TargetPool->ReturnTarget(std::move(source));
    });
  }
  std::unique_ptr<test::TGLDrawer> F;
};

TEST_F(DirectionBlurGL, ALineBlurSpreadsAlongItsAngleOnly) {
  // A white column one pixel wide at x = 48, blurred along x with R = 6.
  TRef<TSysBitmap> frame =
      Filter(tdt_Rectangle, 12, 0, 0, [](T3DDrawer* d) { test::FillSceneRect(d, 48, 0, 49, H, CLA_WHITE); });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "line");
  const int32_t y = 30;
  double sum = 0;
  // The column is opaque, so before the blur a row holds 255 in a single pixel. After it the same
  // amount is spread over some 13 pixels, and the tolerance of 12 leaves room for rounding to 8
  // bits.
  for (int32_t x = 0; x < W; ++x) sum += test::RawAt(frame.Get(), x, y).A;
  EXPECT_NEAR(sum, 255, 12) << "the blur keeps what it spreads";
  for (int32_t d = 1; d <= 5; ++d) {
    EXPECT_NEAR(test::RawAt(frame.Get(), 48 - d, y).A, test::RawAt(frame.Get(), 48 + d, y).A, 2) << d;
    EXPECT_GT(test::RawAt(frame.Get(), 48 + d, y).A, 0) << d;
  }
  // Pixel 6 on either side is the rim of the radius and is left unchecked. Pixel 7 has to be
  // exactly zero.
  EXPECT_EQ(test::RawAt(frame.Get(), 48 + 7, y).A, 0) << "nothing beyond the radius";
  EXPECT_EQ(test::RawAt(frame.Get(), 48 - 7, y).A, 0);
  // Along y nothing changes: every row alike.
  EXPECT_EQ(test::RawAt(frame.Get(), 50, 10).A, test::RawAt(frame.Get(), 50, 50).A);
}

TEST_F(DirectionBlurGL, ABokehSpreadsABrightDotIntoAHexagon) {
  // Both bokeh types must give the same shape, although they reach it through different schedules.
  for (TDirectionBlurType type : {tdt_BokehOptimized, tdt_Bokeh}) {
    SCOPED_TRACE(int(type));
    // R = 22 (> MAX_SAMPLE for the optimized schedule), a bright 6 x 6 dot around (80, 64).
    TRef<TSysBitmap> frame =
        Filter(type, 88, 0, 0.5, [](T3DDrawer* d) { test::FillSceneRect(d, 77, 61, 83, 67, CLA_WHITE); });
    ASSERT_TRUE(frame);
    test::SaveFrame(frame.Get(), type == tdt_Bokeh ? "bokeh" : "bokehOptimized");
    EXPECT_GT(test::RawAt(frame.Get(), 80, 64).A, 0);
    // Symmetric about the vertical axis through the dot (the hexagon has one axis vertical).
    for (int32_t d : {4, 10, 16, 24})
      EXPECT_NEAR(test::RawAt(frame.Get(), 79 - d, 64).A, test::RawAt(frame.Get(), 80 + d, 64).A, 4) << d;
    // Two texels per tap, 22 taps: nothing beyond about 44 pixels from the dot.
    EXPECT_EQ(test::RawAt(frame.Get(), 80 - 60, 64).A, 0);
    EXPECT_EQ(test::RawAt(frame.Get(), 80, 64 - 60).A, 0);
    EXPECT_EQ(test::RawAt(frame.Get(), 2, 2).A, 0);
  }
}

TEST_F(DirectionBlurGL, RepeatedEdgesKeepWhatIsHiddenOutOfTheBlur) {
  // Red from the clip at x = 40 on, blue left of it where the clip hides it: with repeated edges the
  // red at the clip spreads outward instead of the hidden blue spreading in.
  auto content = [](T3DDrawer* d) {
    // The colour's components run blue, green, red, alpha, so this is the blue half and the next
    // line the red one.
    test::FillSceneRect(d, 20, 10, 40, 50, TFColorA{255, 0, 0, 255});
    test::FillSceneRect(d, 40, 10, 80, 50, TFColorA{0, 0, 255, 255});
  };
  const TFloatRect clip{40, 0, W, H};
  TRef<TSysBitmap> repeated = Filter(tdt_Rectangle, 16, 0, 0, content, TRect{20, 10, 80, 50}, true, clip);
  // The same call without repetition is the control: it shows that blue really does reach the
  // visible side at this radius, so the red result above is owed to the repeated edge.
  TRef<TSysBitmap> plain = Filter(tdt_Rectangle, 16, 0, 0, content, TRect{20, 10, 80, 50}, false, clip);
  ASSERT_TRUE(repeated && plain);
  test::SaveFrame(repeated.Get(), "repeated");
  test::SaveFrame(plain.Get(), "plain");
  // R = 8: near the clip, on both sides, the repeated picture stays red.
  for (int32_t x = 39; x < 44; ++x) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(test::Near(test::RawAt(repeated.Get(), x, 30), TFColorA{0, 0, 255, 255}, 6));
    if (x >= 40) {
      EXPECT_GT(test::RawAt(plain.Get(), x, 30).B, 10) << "the hidden blue spreads in";
    }
  }
}

}  // namespace
}  // namespace orv
