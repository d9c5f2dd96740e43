// The Gaussian blur filter: its schedule and parameter buffers on the recording screen, its pictures
// on the real GL path (llvmpipe).

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/Dev3DFilters2.h"
#include "drawing/DrawManager3D3.h"
#include "drawing/UnsharpShaders.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

using test::TFakeDrawer;
using test::TStateCall;
using test::TTestItem;

// One half of a symmetric seven-tap kernel, from the outermost tap to the centre. The first three
// count twice: 2 * (0.065722 + 0.108356 + 0.17865) + 0.294544 = 1, so a full pass keeps the
// brightness.
constexpr float kK[4] = {0.065722f, 0.108356f, 0.17865f, 0.294544f};

// N is the number of levels before the last one and W the strength of the last. Above radius 7 the
// expected values follow log2(radius / 7): blur 20 is radius 10, log2(10 / 7) = 0.5146, so N is 1
// and W 0.5146. A whole logarithm gives W = 1, as for radius 14. Between 1 and 7, W is (radius -
// 1) / 6.
TEST(GaussianBlurSchedule, LevelsFollowTheLogarithmOfTheRadius) {
  TFakeDrawer f(1000, 600);
  TBlurFilter* blur = f.Drawer->BlurFilter.Get();
  ASSERT_TRUE(blur);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    double Blur;  // as the drawer passes it; SetParams halves it
    int32_t N;
    float W;
  } cases[] = {
      {7, 0, 2.5f / 6},
      {14, 0, 1},
      {20, 1, 0.5145732f},
      {28, 1, 1},
      {56, 2, 1},
      {2, 0, 0},
      {0, 0, 0},
      {-5, 0, 0},
      {nan, 0, 0},
      // Bounded: 7 x 2^n may not exceed twice the larger side (2000): n = 8.
      {1e300, 8, 1},
      {inf, 8, 1},
      {3584, 8, 1},
  };
  for (const TCase& c : cases) {
    blur->SetParams(c.Blur, TRect{0, 0, 10, 10}, TFloatRect{0, 0, 10, 10}, false, false, false);
    // NaN does not compare equal to itself, so its radius is not checked; the level checks below
    // still cover it.
    if (!std::isnan(c.Blur)) {
      EXPECT_EQ(blur->Radius, c.Blur * 0.5);
    }
    // No case expects -1, so an output that GetLevels left unwritten shows up.
    int32_t n = -1;
    float w = -1;
    blur->GetLevels(blur->Radius, n, w);
    EXPECT_EQ(n, c.N) << "blur " << c.Blur;
    EXPECT_NEAR(w, c.W, 1e-5) << "blur " << c.Blur;
  }
  // 500 x 300 becomes 512 x 512 and the full screen 1024 x 1024. The schedule tests below divide
  // their steps by these sizes.
  EXPECT_EQ(blur->HalfPool->Size, (TSize{512, 512})) << "half of 1000 x 600, rounded up";
  EXPECT_EQ(blur->Pool->Size, (TSize{1024, 1024}));
  EXPECT_EQ(blur->ScreenRect, (TRect{0, 0, 1000, 600}));
}

// Runs the filter on a recording screen and answers the calls it made.
struct TBlurRun {
  explicit TBlurRun(double blur, bool withRepeats = false, bool fast = false) : F(1000, 600) {
    TBlurFilter* b = F.Drawer->BlurFilter.Get();
    TRef<TRenderTargetTexture> source = F.Drawer->TargetPool->GetTarget(F.Screen.Get());
    b->SetParams(blur, TRect{100, 100, 300, 200}, TFloatRect{100, 100, 300, 200}, withRepeats, fast, false);
    // Calls recorded while the source was fetched and the parameters were set are dropped, so the
    // lists hold what Draw did.
    F.R()->StateCalls.clear();
    F.R()->Draws.clear();
    b->Draw(source.Get(), F.Full());
    // Read before the source goes back to the pool. The fast mode test needs it, because the first
    // pass there steps over the source's own size.
    SourceDevice = source->TexSize;
    F.Drawer->TargetPool->ReturnTarget(std::move(source));
  }
  std::vector<std::vector<float>> Constants(int32_t reg) const {
    std::vector<std::vector<float>> out;
    // For a call of kind "constant", Stage is the register number. The order of the calls is kept,
    // so index i belongs to the i-th upload to that register.
    for (const TStateCall& c : F.R()->StateCalls)
      if (c.Kind == "constant" && c.Stage == reg) out.push_back(c.Values);
    return out;
  }
  std::vector<std::string> Shaders() const {
    std::vector<std::string> out;
    // Unsetting a shader is recorded as an empty text, so a pass appears as its shader followed by
    // "".
    for (const TStateCall& c : F.R()->StateCalls)
      if (c.Kind == "shader") out.push_back(c.Text);
    return out;
  }
  TFakeDrawer F;
  TSize SourceDevice{0, 0};
};

// Blends the kernel with the one that copies the centre tap, {0, 0, 0, 1}, so the seven weights
// still add up to 1. For a mix of 2.5 / 6 the outermost weight is 0.0274 and the centre 0.1227 +
// 0.5833 = 0.7061.
std::vector<float> Weights(float mix) {
  return {kK[0] * mix, kK[1] * mix, kK[2] * mix, kK[3] * mix + (1 - mix)};
}

TEST(GaussianBlurSchedule, PassesCarryTheKernelAndTheStepOverTheDeviceSize) {
  TBlurRun run(28);  // Radius 14: full levels of steps 1 and 2
  const std::string h = GAUSSBLURHOR7, v = GAUSSBLURVERT7;
  // Two levels, with a horizontal and then a vertical pass in each.
  EXPECT_EQ(run.Shaders(), (std::vector<std::string>{h, "", v, "", h, "", v, ""}));
  // Register 1 carries the distance between taps. It doubles from one level to the next and is the
  // same for both passes of a level.
  const auto steps = run.Constants(1);
  ASSERT_EQ(steps.size(), 4u);
  // Half-resolution targets of a 1000 x 600 screen: 512 x 512 devices.
  EXPECT_FLOAT_EQ(steps[0][0], 1.0f / 512);
  EXPECT_FLOAT_EQ(steps[1][0], 1.0f / 512);
  EXPECT_FLOAT_EQ(steps[2][0], 2.0f / 512);
  EXPECT_FLOAT_EQ(steps[3][0], 2.0f / 512);
  // With a mix of 1 the weights are the kernel unchanged, so they can be compared exactly.
  for (const auto& w : run.Constants(0)) EXPECT_EQ(w, Weights(1));
  EXPECT_EQ(run.F.Drawer->BlurFilter->HalfPool->LentCount(), 0) << "every target is back";
  EXPECT_EQ(run.F.Drawer->BlurFilter->Pool->LentCount(), 0);

  // The last pass lands on the caller's target: the item's half-size copy at double size.
  const test::TDrawCall& last = run.F.R()->Draws.back();
  EXPECT_EQ(last.Shader, v);
  // The width is taken from the extremes of the vertices, so their order does not matter. It must
  // come to 200 + 56 = 256.
  float minX = 1e9f, maxX = -1e9f;
  for (const TVertexParams& p : last.Vertices) {
    minX = std::min(minX, p.Position.X);
    maxX = std::max(maxX, p.Position.X);
  }
  // 200 pixels of item and a margin of 7 steps of 2 texels at each side, twice over.
  EXPECT_FLOAT_EQ(maxX - minX, 200 + 2 * 2 * 14);
}

TEST(GaussianBlurSchedule, APartialLastLevelMixesTheKernelWithTheSource) {
  TBlurRun run(7);  // Radius 3.5: one level, w = 2.5 / 6
  const auto weights = run.Constants(0);
  ASSERT_EQ(weights.size(), 2u);
  const std::vector<float> want = Weights(2.5f / 6);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(weights[0][i], want[i], 1e-6);
  // The three outer weights serve two taps each. A total other than 1 would darken or brighten the
  // picture.
  EXPECT_NEAR(weights[0][0] * 2 + weights[0][1] * 2 + weights[0][2] * 2 + weights[0][3], 1, 1e-5);
}

TEST(GaussianBlurSchedule, SmallRadiiCrossFadeTowardTheHalfResolutionCopy) {
  TBlurRun run(1);  // Radius 0.5
  EXPECT_EQ(run.Shaders(), (std::vector<std::string>{GAUSSMIX, ""}));
  const auto factor = run.Constants(0);
  ASSERT_EQ(factor.size(), 1u);
  // The tolerance is smaller than the distance to 0.5, which is 0.000005, so a factor of exactly
  // 0.5 would fail.
  EXPECT_NEAR(factor[0][0], 0.499995, 1e-6);
  ASSERT_EQ(run.F.R()->Draws.size(), 2u) << "the half-size copy, then the mix";
  // The mix samples two pictures in one draw, unlike the kernel passes, which blur a single one.
  EXPECT_EQ(run.F.R()->Draws[1].TextureCount, 2);
}

// These inputs give no levels before the last and a strength of 0. The two passes still run, but
// Weights(0) is {0, 0, 0, 1}, so they copy the centre tap.
TEST(GaussianBlurSchedule, NoRadiusDrawsTheHalfResolutionCopyBack) {
  for (double blur : {0.0, std::numeric_limits<double>::quiet_NaN(), -40.0}) {
    TBlurRun run(blur);
    const auto weights = run.Constants(0);
    ASSERT_EQ(weights.size(), 2u) << blur;
    for (const auto& w : weights) EXPECT_EQ(w, (std::vector<float>{0, 0, 0, 1})) << blur;
  }
}

TEST(GaussianBlurSchedule, AnInfiniteRadiusRunsTheBoundedSchedule) {
  TBlurRun run(std::numeric_limits<double>::infinity());
  // Twice the larger side is 2000: 7 * 256 = 1792 fits and 7 * 512 = 3584 does not, so N is 8.
  // Nine levels of two passes upload 18 steps.
  EXPECT_EQ(run.Constants(1).size(), 2u * 9) << "8 full levels and the last one";
  EXPECT_EQ(run.F.Drawer->BlurFilter->HalfPool->LentCount(), 0);
}

TEST(GaussianBlurSchedule, AnEmptyScreenDrawsNothing) {
  TFakeDrawer f(64, 32);
  TBlurFilter* blur = f.Drawer->BlurFilter.Get();
  // The item and the radius set below are ordinary ones, so the empty screen rectangle alone has
  // to stop Draw.
  blur->ScreenRect = TRect{0, 0, 0, 0};  // as Init leaves it on a viewport of no size
  TRef<TRenderTargetTexture> source = f.Drawer->TargetPool->GetTarget(f.Screen.Get());
  blur->SetParams(20, TRect{0, 0, 10, 10}, TFloatRect{0, 0, 10, 10}, false, false, false);
  f.R()->Draws.clear();
  blur->Draw(source.Get(), f.Full());
  EXPECT_TRUE(f.R()->Draws.empty());
  // The source is still lent here but came from the drawer's own pool, so it does not count in
  // these two.
  EXPECT_EQ(blur->Pool->LentCount() + blur->HalfPool->LentCount(), 0);
}

TEST(GaussianBlurSchedule, EditorViewsMapTheLastPassThroughTheClip) {
  TFakeDrawer f(1000, 600);
  TBlurFilter* blur = f.Drawer->BlurFilter.Get();
  TRef<TRenderTargetTexture> source = f.Drawer->TargetPool->GetTarget(f.Screen.Get());
  // The clip is 100 x 50 with fractional corners. Left and top round after the viewport's offset
  // is added, 110.4 to 110 and 70.6 to 71; right and bottom then follow from the size, 210 and
  // 121.
  blur->SetParams(28, TRect{0, 0, 200, 100}, TFloatRect{10.4f, 20.6f, 110.4f, 70.6f}, false, false, true);
  TScreenState state = f.Full();
  state.PixelRect = TRect{100, 50, 900, 550};
  blur->Draw(source.Get(), state);
  // The last pass is left mapped: left and top round(10.4 + 100), round(20.6 + 50), the clip's size.
  TScreenState last{};
  f.Screen->StoreState(last);
  EXPECT_EQ(last.PixelRect, (TRect{110, 71, 210, 121}));
  EXPECT_FLOAT_EQ(last.SceneRect.Right, 100);
  EXPECT_FLOAT_EQ(last.SceneSize.CY, 50);
  EXPECT_EQ(last.Origin.X, 100);
  EXPECT_EQ(last.Origin.Y, 50);
  // Without the editor flag the last pass is mapped over the screen at the caller's viewport.
  blur->SetParams(28, TRect{0, 0, 200, 100}, TFloatRect{10.4f, 20.6f, 110.4f, 70.6f}, false, false, false);
  blur->Draw(source.Get(), state);
  f.Screen->StoreState(last);
  // The viewport gives the left and top, but the size is that of the screen, 1000 x 600, and not
  // the viewport's 800 x 500: 100 + 1000 = 1100 and 50 + 600 = 650.
  EXPECT_EQ(last.PixelRect, (TRect{100, 50, 1100, 650}));
  EXPECT_FLOAT_EQ(last.SceneRect.Right, 1000);
}

TEST(GaussianBlurSchedule, FastModeRunsTwoFullResolutionPasses) {
  // The seven-tap kernel is stretched, not repeated: 35 / 7 = 5 texels between taps. The first
  // pass reads the source and the second the filter's own target, so the two steps are divided by
  // different sizes.
  TBlurRun run(70, false, true);  // Radius 35: steps of 5
  const auto steps = run.Constants(1);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_FLOAT_EQ(steps[0][0], 5.0f / run.SourceDevice.cx);
  EXPECT_FLOAT_EQ(steps[1][0], 5.0f / 1024);  // the screen-sized pool's target
  // The list of targets is checked because the lent count would be 0 as well after a target had
  // been used and returned.
  EXPECT_EQ(run.F.Drawer->BlurFilter->HalfPool->Targets->Count(), 0) << "no half-resolution target";
  EXPECT_EQ(run.F.Drawer->BlurFilter->Pool->LentCount(), 0);
}

TEST(GaussianBlurSchedule, RepeatedEdgesReturnEveryTarget) {
  // The radii take different routes through Draw: two full levels, the cross-fade, the plain copy
  // and the bounded schedule.
  for (double blur : {28.0, 1.0, 0.0, std::numeric_limits<double>::infinity()}) {
    TBlurRun run(blur, true);
    EXPECT_EQ(run.F.Drawer->BlurFilter->Pool->LentCount(), 0) << blur;
    EXPECT_EQ(run.F.Drawer->BlurFilter->HalfPool->LentCount(), 0) << blur;
    EXPECT_FALSE(run.F.R()->Draws.empty()) << blur;
  }
}

// --- pictures ---------------------------------------------------------------------------------

constexpr int32_t W = 128, H = 96;

// Draws Content into a pooled target, then blurs it onto the frame (cleared to black) with the
// drawer's filter; answers the frame.
TRef<TSysBitmap> BlurFrame(test::TGLDrawer& f, const std::function<void(T3DDrawer*)>& content, double blur,
                           const TRect& dest, const TFloatRect& clip, bool withRepeats,
                           const std::string& name, bool fast = false) {
  TRef<TTestItem> item = New<TTestItem>();
  // The lambda refers to the arguments of this function, which is sound because the item is drawn
  // before the function returns.
  item->Content = [&](T3DDrawer* d) {
    d->Clear(CLA_BLACK, false);
    TRef<TRenderTargetTexture> source = d->TargetPool->GetTarget(d->Screen);
    // The content goes into the pooled source, under a state made for a render target in place of
    // the frame's own.
    d->Screen->SetRenderTarget(source->GetTexture(), 0, 0, false);
    d->Screen->SetScreenState(T3DDrawer::GetStateForRT(d->CurState));
    content(d);
    // Target and state are put back before the filter runs, so the blurred picture lands on the
    // frame and not on its own source.
    d->Screen->SetRenderTarget(nullptr, 0, 0, false);
    d->Screen->SetScreenState(d->CurState);
    d->BlurFilter->SetParams(blur, dest, clip, withRepeats, fast, false);
    d->BlurFilter->Draw(source.Get(), d->CurState);
    // The filter samples the source while it draws, so the source is returned only afterwards.
    d->TargetPool->ReturnTarget(std::move(source));
  };
  // A failed draw answers a null reference, which the callers assert on before they read pixels.
  if (!f.Drawer->DrawItem(item.Get(), f.Full())) return nullptr;
  TRef<TSysBitmap> frame = f.Frame();
  if (frame) test::SaveFrame(frame.Get(), name);
  return frame;
}

TEST(GaussianBlurPictures, AUniformAreaKeepsItsColour) {
  test::TGLDrawer f(W, H);
  if (!f.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const TFColorA color{40, 160, 220, 255};
  // The blurs cover one full level (14), a weak third level (30, as log2(15 / 7) = 1.1) and the
  // cross-fade (1). Repeated edges and the fast mode then run with the same blur of 30.
  struct TCase {
    double Blur;
    bool Repeats, Fast;
    const char* Name;
  } cases[] = {{14, false, false, "uniform14"},
               {30, false, false, "uniform30"},
               {1, false, false, "uniform1"},
               {30, true, false, "uniform30repeats"},
               {30, false, true, "uniform30fast"}};
  for (const TCase& c : cases) {
    const double blur = c.Blur;
    TRef<TSysBitmap> frame = BlurFrame(
        f, [&](T3DDrawer* d) { test::FillSceneRect(d, 0, 0, W, H, color); }, blur, TRect{0, 0, W, H},
        TFloatRect{0, 0, W, H}, c.Repeats, c.Name, c.Fast);
    ASSERT_TRUE(frame);
    // Away from the item's edges, where the blur pulls in transparency.
    for (int32_t y = 24; y < H - 24; y += 7)
      for (int32_t x = 24; x < W - 24; x += 7) {
        // The stride of 7 is odd, so the samples alternate between even and odd pixels, which fall
        // differently on the half-resolution texels.
        const TFColorA p = test::PixelAt(frame.Get(), x, y);
        EXPECT_NEAR(p.R, color.R, 2) << c.Name << " at " << x << "," << y;
        EXPECT_NEAR(p.G, color.G, 2) << c.Name << " at " << x << "," << y;
        EXPECT_NEAR(p.B, color.B, 2) << c.Name << " at " << x << "," << y;
      }
  }
}

TEST(GaussianBlurPictures, AThinLineSpreadsSymmetricallyAndKeepsItsTotal) {
  test::TGLDrawer f(W, H);
  if (!f.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const int32_t line = 64;
  TRef<TSysBitmap> frame = BlurFrame(
      f, [&](T3DDrawer* d) { test::FillSceneRect(d, line, 0, line + 1, H, CLA_WHITE); }, 14,
      TRect{0, 0, W, H}, TFloatRect{0, 0, W, H}, false, "line");
  ASSERT_TRUE(frame);
  const int32_t y = H / 2;
  std::vector<double> v(W);
  double total = 0, moment = 0;
  for (int32_t x = 0; x < W; ++x) {
    v[size_t(x)] = test::PixelAt(frame.Get(), x, y).R;
    total += v[size_t(x)];
    // Pixel x has its centre at x + 0.5, the same convention the sampler below uses.
    moment += (x + 0.5) * v[size_t(x)];
  }
  // The line is one pixel of 255 in this row, and weights that add up to 1 only spread it. The
  // tolerance is 12.75.
  EXPECT_NEAR(total, 255, 255 * 0.05) << "the line's total";
  EXPECT_LT(*std::max_element(v.begin(), v.end()), 128) << "spread, not kept sharp";
  // Mirrored about its centre of mass, sample by sample (interpolated between pixel centres).
  const double centre = moment / total;
  // Reads the row between pixel centres: at(65) has p = 64.5 and answers the average of pixels 64
  // and 65. The mirror axis is the measured centre, so a sideways shift of the whole line does not
  // fail this test.
  auto at = [&](double x) {
    const double p = x - 0.5;
    // A cast alone would round toward zero. With floor, p = -0.5 gives index -1 and t = 0.5, and
    // get answers 0 for the index outside the row.
    const int32_t i = int32_t(std::floor(p));
    const double t = p - i;
    auto get = [&](int32_t k) { return k < 0 || k >= W ? 0.0 : v[size_t(k)]; };
    return get(i) * (1 - t) + get(i + 1) * t;
  };
  for (double d = 1; d <= 12; d += 1) EXPECT_NEAR(at(centre - d), at(centre + d), 4) << "at distance " << d;
}

TEST(GaussianBlurPictures, RepeatedEdgesKeepACutItemSolidAtItsClip) {
  test::TGLDrawer f(W, H);
  if (!f.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  // A red square from 16 to 96 whose clip cuts it at 64: only the visible part was drawn.
  const TRect square{16, 16, 96, 80};
  const TFloatRect clip{16, 16, 64, 80};
  // The drawing stops at 64 although the item reaches 96, so a blur without repeated edges takes
  // in transparency from beyond the cut.
  auto content = [&](T3DDrawer* d) { test::FillSceneRect(d, 16, 16, 64, 80, TFColorA{0, 0, 255, 255}); };
  struct TCase {
    bool Repeats;
    const char* Name;
  } cases[] = {{true, "repeats"}, {false, "norepeats"}};
  for (const TCase& c : cases) {
    TRef<TSysBitmap> frame = BlurFrame(f, content, 12, square, clip, c.Repeats, c.Name);
    ASSERT_TRUE(frame);
    // Red over black shows the blurred alpha.
    const int32_t red = test::PixelAt(frame.Get(), 66, 48).R;
    // Column 66 is just past the clip but still inside the item. With repeats the cut edge
    // continues there and stays nearly solid; without them less than half of the red is left.
    if (c.Repeats)
      EXPECT_GE(red, 200) << "just right of the cut";
    else
      EXPECT_LT(red, 128) << "just right of the cut";
    // Column 40 is 24 pixels from both the item's left edge and the cut, far enough to stay almost
    // solid in either mode.
    EXPECT_GE(test::PixelAt(frame.Get(), 40, 48).R, 240) << c.Name << ": inside";
  }
}

}  // namespace
}  // namespace orv
