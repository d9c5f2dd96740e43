// The maths of the filter and drawer shader texts on the real GL path (llvmpipe): each text runs
// over inputs of the test's making, one texel per pixel, into a transparent target; the results are
// compared with the formula within 2 per channel. Texts no filter binds are compiled and run too.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/Dev3DFilters2.h"
#include "drawing/DrawManager3D3.h"
#include "drawing/DrawerShaders.h"
#include "drawing/UnsharpShaders.h"
#include "drawing/tests/PicturesTestSupport.h"

namespace orv {
namespace {

using test::Grey;
using test::Near;
using test::RawAt;
using test::TFuncTexture;
using test::TPixelFunc;

// The side of the square target and of the test textures. A power of two makes one texel, 1 / 32,
// exact in float, so the tap offsets carry no rounding error. The channel ramps depend on it too:
// 8 * 31 = 248 still fits a byte.
constexpr int32_t N = 32;

// A value per column that changes unevenly, so that a tap at the wrong place shows.
int32_t V(int32_t x) {
  // The values start 20, 73, 126, 179, 32 and stay within 20 to 219, so both V and 255 - V fit a
  // byte without clamping. A negative x could give a negative remainder; the column and row ranges
  // passed to Expect keep the taps at x - 2 inside the picture.
  return (x * 53) % 200 + 20;
}

// Holds the drawer and the textures a test makes. A test builds its inputs with Texture, draws
// them with Run and hands the frame read back to Expect, together with the formula computed on the
// CPU.
class FilterShaders : public ::testing::Test {
 protected:
  void SetUp() override {
    F = std::make_unique<test::TGLDrawer>(N, N);
    // A skip in SetUp keeps the test body from running, so the bodies use F without checking it.
    // TearDown still runs.
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  }
  void TearDown() override {
    // The textures were made on F's screen, so they are released before the drawer goes.
    Textures.clear();
    F.reset();
  }
  TCustomTexture* Texture(const TPixelFunc& pixel, bool premultiplied = false) {
    // Textures owns the picture and the caller gets a plain pointer, valid until TearDown. Growth
    // of the vector moves the references and not the textures, so pointers handed out earlier stay
    // good.
    Textures.push_back(New<TFuncTexture>(F->Screen.Get(), TSize{N, N}, pixel, premultiplied));
    return Textures.back().Get();
  }
  // The text run over the textures (stage 0 placing the quad one texel per pixel) with the constants.
  TRef<TSysBitmap> Run(const char* text, TSrcBlendFactor blend, std::vector<TCustomTexture*> inputs,
                       std::vector<float> c0, std::vector<float> c1 = {}, const TFColorA& color = CLA_WHITE) {
    // The shader belongs to this call, which is why the drawing below unsets it again before it
    // ends.
    TRef<TShader> shader = New<TShader>(F->Screen.Get(), text, blend, 2);
    return test::DrawOffscreen(*F, [&](T3DDrawer* d) {
      d->SetShader(shader.Get());
      T3DRenderer* r = d->Screen->Renderer.Get();
      // An empty vector leaves the register unset, for texts run without constants. A braced
      // argument such as {3, 0} is a list of two floats and not three zeros, because the
      // initializer-list constructor is preferred.
      if (!c0.empty()) r->SetShaderConstantF(0, c0, 1, false);
      if (!c1.empty()) r->SetShaderConstantF(1, c1, 1, false);
      // The inputs share one full rectangle, so they line up with each other texel for texel.
      std::vector<TFloatRect> rects(inputs.size(), TFloatRect{0, 0, float(N), float(N)});
      d->Screen->DrawColoredQuad(inputs, int32_t(inputs.size()), rects, ZERROPOINT3D, ZERROPOINT,
                                 UNIT3DVECTORX, UNIT3DVECTORY, color, color, color, color);
      d->SetShader(nullptr);
    });
  }
  // Every pixel of the frame within 2 of Want (columns and rows from the ranges given).
  void Expect(TSysBitmap* frame, const std::function<TFColorA(int32_t, int32_t)>& want, int32_t x1,
              int32_t x2, int32_t y1 = 0, int32_t y2 = N, int32_t tolerance = 2) {
    // A missing frame ends this helper but not the test that called it.
    ASSERT_TRUE(frame);
    // Near is tested first, so bad rises for each mismatch and only for those. The comparison with
    // 4 limits the detailed messages to the first four, while the check at the end reports the
    // full count.
    int32_t bad = 0;
    for (int32_t y = y1; y < y2; ++y)
      for (int32_t x = x1; x < x2; ++x)
        if (!Near(RawAt(frame, x, y), want(x, y), tolerance) && bad++ < 4)
          ADD_FAILURE() << "(" << x << ", " << y
                        << "): " << Near(RawAt(frame, x, y), want(x, y), tolerance).message();
    EXPECT_EQ(bad, 0);
  }
  float Texel() const { return 1.0f / N; }

  std::unique_ptr<test::TGLDrawer> F;
  std::vector<TRef<TFuncTexture>> Textures;
};

// Rounds a formula's result to a channel value, halves away from zero. The clamp comes before the
// narrowing cast so that a result out of range cannot wrap: 113.5 gives 114 and 300 gives 255.
uint8_t B(double v) {
  return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// A width of 2.5 is two whole taps and one half tap, divided by 2.5. At x = 0 that is (20 + 73 +
// 0.5 * 126) / 2.5 = 62.4, so 62. The last two columns are left out because their taps would run
// past the picture.
TEST_F(FilterShaders, BoxBlurTakesItsFractionalTapAtM) {
  TCustomTexture* t = Texture([](int32_t x, int32_t) { return Grey(uint8_t(V(x))); });
  TRef<TSysBitmap> frame = Run(BOXBLUR, bf_One, {t}, {Texel(), 0}, {2.5f, 3});
  test::SaveFrame(frame.Get(), "boxblur");
  Expect(
      frame.Get(), [](int32_t x, int32_t) { return Grey(B((V(x) + V(x + 1) + 0.5 * V(x + 2)) / 2.5)); }, 0,
      N - 2);
}

// The second value of c1 selects the result: 0 gives the average of the three taps and 1 their
// maximum. At x = 0 these are (20 + 73 + 126) / 3 = 73 and 126.
TEST_F(FilterShaders, BoxUnitedGoesFromTheBoxToTheMaximum) {
  TCustomTexture* t = Texture([](int32_t x, int32_t) { return Grey(uint8_t(V(x))); });
  TRef<TSysBitmap> box = Run(BOXUNITED, bf_One, {t}, {Texel(), 0}, {3, 0});
  TRef<TSysBitmap> max = Run(BOXUNITED, bf_One, {t}, {Texel(), 0}, {3, 1});
  Expect(
      box.Get(), [](int32_t x, int32_t) { return Grey(B((V(x) + V(x + 1) + V(x + 2)) / 3.0)); }, 0, N - 2);
  Expect(
      max.Get(),
      [](int32_t x, int32_t) {
        return Grey(uint8_t(std::max({V(x), V(x + 1), V(x + 2)})));
      },
      0, N - 2);
  // BOXBLURMAX: the same maximum.
  TRef<TSysBitmap> boxMax = Run(BOXBLURMAX, bf_One, {t}, {Texel(), 0}, {3, 3});
  Expect(
      boxMax.Get(),
      [](int32_t x, int32_t) {
        return Grey(uint8_t(std::max({V(x), V(x + 1), V(x + 2)})));
      },
      0, N - 2);
}

// Run reads back a single frame, so this test sets up the scene itself, with two pooled targets
// that it reads separately.
TEST_F(FilterShaders, TheTwoOutputBokehWritesTheBoxAndTheMaximum) {
  TCustomTexture* avg = Texture([](int32_t x, int32_t) { return Grey(uint8_t(V(x))); });
  // The inverse of the first picture, so the two maxima differ clearly. At x = 0 the one-input
  // text must give 126 and the two-input text 255 - 20 = 235, which shows which picture the
  // maximum was taken from.
  TCustomTexture* peak = Texture([](int32_t x, int32_t) { return Grey(uint8_t(255 - V(x))); });
  for (bool twoIn : {false, true}) {
    SCOPED_TRACE(twoIn);
    TRef<TShader> shader = New<TShader>(F->Screen.Get(), twoIn ? BOKEH2IN2OUT : BOKEH2OUT, bf_One, 2);
    TRef<TRenderTargetTexture> a, b;
    test::InScene(F->Drawer.Get(), F->Full(), [&](T3DDrawer* d) {
      a = d->TargetPool->GetTarget(d->Screen);
      b = d->TargetPool->GetTarget(d->Screen);
      T3DSurface* pair[2] = {a->GetTexture()->GetSurface(0), b->GetTexture()->GetSurface(0)};
      // With both surfaces bound, one quad fills two pictures: the first target takes the average,
      // the second the maximum.
      d->Screen->SetRenderTargets(pair, 2);
      d->Screen->SetScreenState(F->Full());
      d->SetShader(shader.Get());
      const float c0[2] = {Texel(), 0}, c1[2] = {3, 3};
      d->Screen->Renderer->SetShaderConstantF(0, c0, 1, false);
      d->Screen->Renderer->SetShaderConstantF(1, c1, 1, false);
      TCustomTexture* inputs[2] = {avg, peak};
      const TFloatRect rects[2] = {{0, 0, N, N}, {0, 0, N, N}};
      d->Screen->DrawColoredQuad(inputs, twoIn ? 2 : 1, rects, ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX,
                                 UNIT3DVECTORY, CLA_WHITE, CLA_WHITE, CLA_WHITE, CLA_WHITE);
      d->SetShader(nullptr);
      // The pair is unbound inside the scene, before its surfaces are read below.
      d->Screen->SetRenderTarget(nullptr, 0, 0, false);
    });
    ASSERT_TRUE(a && b);
    TRef<TSysBitmap> box = AllocSysBitmap(N, N, PF_PREMULBGRA8), max = AllocSysBitmap(N, N, PF_PREMULBGRA8);
    ASSERT_TRUE(a->GetTexture()->GetSurface(0)->GetData(box.Get()));
    ASSERT_TRUE(b->GetTexture()->GetSurface(0)->GetData(max.Get()));
    // The targets go back after both GetData calls, since a pooled target may be lent again and
    // drawn over.
    F->Drawer->TargetPool->ReturnTarget(std::move(a));
    F->Drawer->TargetPool->ReturnTarget(std::move(b));
    test::SaveFrame(max.Get(), twoIn ? "max2in" : "max");
    Expect(
        box.Get(), [](int32_t x, int32_t) { return Grey(B((V(x) + V(x + 1) + V(x + 2)) / 3.0)); }, 0, N - 2);
    // The maximum over the first picture, or over the second one given.
    Expect(
        max.Get(),
        [twoIn](int32_t x, int32_t) {
          auto v = [twoIn](int32_t i) { return twoIn ? 255 - V(i) : V(i); };
          return Grey(uint8_t(std::max({v(x), v(x + 1), v(x + 2)})));
        },
        0, N - 2);
  }
}

TEST_F(FilterShaders, TheSimpleBlursAreBinomial) {
  // Red varies by column and green by row, so a blur along one axis must change one channel and
  // leave the other as it was. A text that blurred along the wrong axis would fail in both.
  TCustomTexture* t = Texture([](int32_t x, int32_t y) {
    return TFColorA{0, uint8_t(V(y)), uint8_t(V(x)), 255};
  });
  // The weights are 1, 4, 6, 4, 1 over 16. For c = 2 this is (20 + 292 + 756 + 716 + 32) / 16 =
  // 113.5. Two neighbours are needed on both sides, hence the range from 2 to N - 2 along the
  // blurred axis.
  auto k5 = [](int32_t c) { return (V(c - 2) + 4 * V(c - 1) + 6 * V(c) + 4 * V(c + 1) + V(c + 2)) / 16.0; };
  TRef<TSysBitmap> hor = Run(SIMPLEBLURHOR, bf_One, {t}, {Texel(), Texel()});
  TRef<TSysBitmap> vert = Run(SIMPLEBLURVERT, bf_One, {t}, {Texel(), Texel()});
  Expect(
      hor.Get(),
      [&](int32_t x, int32_t y) {
        return TFColorA{0, uint8_t(V(y)), B(k5(x)), 255};
      },
      2, N - 2);
  Expect(
      vert.Get(),
      [&](int32_t x, int32_t y) {
        return TFColorA{0, B(k5(y)), uint8_t(V(x)), 255};
      },
      0, N, 2, N - 2);
  // The mixed form: half way from the first picture to the blur of the second.
  TCustomTexture* black = Texture([](int32_t, int32_t) { return CLA_BLACK; });
  // The third constant is the share of the blur. Against black, half of the blurred colour
  // remains: red at x = 2 is 113.5 / 2 = 56.75, so 57. Alpha stays 255 because both pictures are
  // opaque.
  TRef<TSysBitmap> mix = Run(SIMPLEBLURMIX, bf_One, {black, t}, {Texel(), Texel(), 0.5f});
  Expect(
      mix.Get(),
      [&](int32_t x, int32_t y) {
        return TFColorA{0, B(V(y) / 2.0), B(k5(x) / 2), 255};
      },
      2, N - 2);
}

TEST_F(FilterShaders, TheUnusedTextsComputeWhatTheyName) {
  // A single white texel at (10, 10): the 3 x 3 kernel spreads it 4 / 2 / 1 sixteenths.
  TCustomTexture* dot =
      Texture([](int32_t x, int32_t y) { return x == 10 && y == 10 ? CLA_WHITE : CLA_TRANSPARENT; });
  // The product of a 1-2-1 row and a 1-2-1 column over 16. Times 255 it gives 64 at the dot, 32
  // beside it, 16 at the corners and 0 elsewhere.
  auto kernel = [](int32_t x, int32_t y) {
    const int32_t dx = std::abs(x - 10), dy = std::abs(y - 10);
    if (dx > 1 || dy > 1) return 0.0;
    return (dx == 0 ? 2.0 : 1.0) * (dy == 0 ? 2.0 : 1.0) / 16;
  };
  TRef<TSysBitmap> simple = Run(SIMPLEBLUR, bf_One, {dot}, {Texel(), Texel()});
  Expect(
      simple.Get(),
      [&](int32_t x, int32_t y) {
        const uint8_t v = B(255 * kernel(x, y));
        return TFColorA{v, v, v, v};
      },
      0, N);
  TCustomTexture* grey = Texture([](int32_t, int32_t) { return Grey(100); });
  // Half the grey plus half the blurred dot. At the dot that is 50 + 127.5 / 4 = 81.875, so 82,
  // with alpha 159.375, so 159. Away from it alpha drops to about half, because the dot's picture
  // is transparent there.
  TRef<TSysBitmap> andMix = Run(SIMPLEBLURANDMIX, bf_One, {grey, dot}, {Texel(), Texel(), 0.5f});
  Expect(
      andMix.Get(),
      [&](int32_t x, int32_t y) {
        const double k = kernel(x, y);
        return TFColorA{B(50 + 127.5 * k), B(50 + 127.5 * k), B(50 + 127.5 * k), B(127.5 + 127.5 * k)};
      },
      0, N);
  TCustomTexture* a = Texture([](int32_t x, int32_t) { return TFColorA{uint8_t(4 * x), 40, 200, 255}; });
  TCustomTexture* b = Texture([](int32_t x, int32_t) { return TFColorA{60, uint8_t(6 * x), 20, 255}; });
  // The constants are the weights of the two pictures. They add up to 0.75, so two opaque inputs
  // give alpha 191.25, and red is 200 * 0.5 + 20 * 0.25 = 105.
  TRef<TSysBitmap> add = Run(ADD, bf_One, {a, b}, {0.5f, 0.25f});
  Expect(
      add.Get(),
      [](int32_t x, int32_t) {
        return TFColorA{B(2 * x + 15), B(20 + 1.5 * x), B(100 + 5), B(191.25)};
      },
      0, N);
  // The ramps cross the constant values inside the picture, so the winner changes along the row:
  // blue is 60 up to x = 15 and 4 * x after it, green is 40 up to x = 6 and 6 * x from x = 7. The
  // channels are compared separately.
  TRef<TSysBitmap> max = Run(MAX, bf_One, {a, b}, {});
  Expect(
      max.Get(),
      [](int32_t x, int32_t) {
        return TFColorA{uint8_t(std::max(4 * x, 60)), uint8_t(std::max(40, 6 * x)), 200, 255};
      },
      0, N);
}

TEST_F(FilterShaders, SharpeningOvershootsAStepByItsAmount) {
  TCustomTexture* step = Texture([](int32_t x, int32_t) { return Grey(x < 16 ? 64 : 192); });
  // The clip runs between the centres of the first and last texels, 0.5 / 32 and 31.5 / 32.
  const float clip[4] = {0.5f / N, 0.5f / N, (N - 0.5f) / N, (N - 0.5f) / N};
  // The constants are the texel size, the threshold and the amount. At x = 15 the blur is (64 + 2
  // * 64 + 192) / 4 = 96, so the result is 64 + (64 - 96) = 32. The two pointers build a vector of
  // the four clip values.
  TRef<TSysBitmap> sharp = Run(UNSHARPSHADER, bf_One, {step}, {Texel(), Texel(), 0, 1}, {clip, clip + 4});
  test::SaveFrame(sharp.Get(), "unsharp");
  // Next to the step the blur is 96 (left) and 160 (right): the difference doubles.
  Expect(
      sharp.Get(),
      [](int32_t x, int32_t) {
        return Grey(x == 15 ? 32 : x == 16 ? 224 : x < 16 ? 64 : 192);
      },
      0, N);
  // A threshold above the difference (32 / 255) leaves the step alone.
  TRef<TSysBitmap> kept =
      Run(UNSHARPSHADER, bf_One, {step}, {Texel(), Texel(), 40 / 255.0f, 1}, {clip, clip + 4});
  Expect(
      kept.Get(), [](int32_t x, int32_t) { return Grey(x < 16 ? 64 : 192); }, 0, N);
}

TEST_F(FilterShaders, AGreyMaskGivesItsBrightnessAsAlpha) {
  TCustomTexture* mask = Texture([](int32_t x, int32_t) { return Grey(uint8_t(8 * x)); });
  TCustomTexture* white = Texture([](int32_t, int32_t) { return CLA_WHITE; }, true);
  // The source-alpha blend multiplies the colour by alpha, so white at alpha g lands as g in all
  // four channels: 80 at x = 10.
  TRef<TSysBitmap> frame = Run(PREMUL3, bf_Alpha, {mask, white}, {});
  Expect(
      frame.Get(),
      [](int32_t x, int32_t) {
        const uint8_t g = uint8_t(8 * x);
        return TFColorA{g, g, g, g};
      },
      0, N);
}

TEST_F(FilterShaders, AHeightMapGivesTheNormalOfItsSlope) {
  TCustomTexture* ramp = Texture([](int32_t x, int32_t) { return TFColorA{uint8_t(4 * x), 0, 0, 255}; });
  TRef<TSysBitmap> frame = Run(HEIGHTMAP, bf_Alpha, {ramp}, {Texel(), Texel()});
  // b1 - b2 = -8 / 255 across two texels; along y nothing changes; z = one texel.
  const double nx = -4 / 255.0, nz = 1.0 / N, len = std::sqrt(nx * nx + nz * nz);
  // Blue holds z, green y and red x, moved from -1..1 to 0..255. With nx / len = -0.449 and nz /
  // len = 0.894 the colour is 241, 128, 70. The slope is constant, so one colour fits the frame
  // except the outer columns, which lack a neighbour.
  const TFColorA want{B(255 * (nz / len * 0.5 + 0.5)), B(255 * 0.5), B(255 * (nx / len * 0.5 + 0.5)), 255};
  Expect(
      frame.Get(), [&](int32_t, int32_t) { return want; }, 1, N - 1);
}

TEST_F(FilterShaders, TheVideoMaskMapsVideoRangeToFullRange) {
  const uint8_t ys[4] = {235, 16, 128, 0};
  // The value sits in red, in four bands of eight columns. The bands of 235 and 0 test the clamp:
  // they come out as about 1.0003 and below zero.
  TCustomTexture* y = Texture([&](int32_t x, int32_t) { return TFColorA{0, 0, ys[x * 4 / N], 255}; });
  for (float invert : {0.0f, 1.0f}) {
    SCOPED_TRACE(invert);
    TRef<TSysBitmap> frame = Run(VIDEOMASK, bf_Alpha, {y}, {invert});
    Expect(
        frame.Get(),
        [&](int32_t x, int32_t) {
          double v = std::clamp((ys[x * 4 / N] / 255.0 - 0.0625) * 1.164384, 0.0, 1.0);
          // Invert 0 keeps v and 1 gives 1 - v. For the band of 128, v is 0.5117, so alpha is 130
          // and the colour 67; inverted, 0.4883 gives 125 and 61.
          v = invert + (1 - 2 * invert) * v;
          // (v, v, v) with alpha v, blended over transparent: v x v.
          return TFColorA{B(255 * v * v), B(255 * v * v), B(255 * v * v), B(255 * v)};
        },
        0, N);
  }
}

TEST_F(FilterShaders, TheEnlargeFilterWithNoValueCopiesItsRectangle) {
  TCustomTexture* source = Texture(
      [](int32_t x, int32_t y) {
        return TFColorA{uint8_t(8 * x), uint8_t(8 * y), 90, 255};
      },
      true);
  TRef<TSysBitmap> frame = test::DrawOffscreen(*F, [&](T3DDrawer* d) {
    TScreenState state{};
    // Draw is given the state the scene runs with, so it is stored before the filter is called.
    d->Screen->StoreState(state);
    d->NormalMapFilter->SetParams(0, TRect{8, 6, 24, 20}, TFloatRect{8, 6, 24, 20});
    d->NormalMapFilter->Draw(source, state);
    EXPECT_EQ(d->NormalMapFilter->Radius, 0);
  });
  // The tolerance is 0: with no value the copy must be exact inside the rectangle and leave the
  // rest transparent.
  Expect(
      frame.Get(),
      [](int32_t x, int32_t y) {
        return x >= 8 && x < 24 && y >= 6 && y < 20 ? TFColorA{uint8_t(8 * x), uint8_t(8 * y), 90, 255}
                                                    : CLA_TRANSPARENT;
      },
      0, N, 0, N, 0);
  // Targets borrowed from the filter's pool must be back once Draw is done.
  EXPECT_EQ(F->Drawer->NormalMapFilter->Pool->LentCount(), 0);
}

TEST_F(FilterShaders, TheEnlargeFilterRepeatsACutEdge) {
  // Content from x = 4, cut by the clip at x = 12: its pixels there are stretched over the 6 before.
  TCustomTexture* source = Texture(
      [](int32_t x, int32_t) {
        return x < 12 ? TFColorA{255, 0, 0, 255} : TFColorA{0, 0, 255, 255};
      },
      true);
  TRef<TSysBitmap> frame = test::DrawOffscreen(*F, [&](T3DDrawer* d) {
    TScreenState state{};
    d->Screen->StoreState(state);
    // The clip starts at 12 while the item starts at 4, which gives the filter a cut left edge to
    // extend. The strip covers columns 6 to 11; column 6 is the blended one and is left out of
    // both checks.
    d->NormalMapFilter->SetParams(12, TRect{4, 0, 28, N}, TFloatRect{12, 0, 28, N});
    d->NormalMapFilter->Draw(source, state);
  });
  test::SaveFrame(frame.Get(), "enlarged");
  // Left of the strip the content stays; the strip's first pixel blends with it (its texels are
  // sampled at the clip's edge); from there on the cut edge's red.
  Expect(
      frame.Get(),
      [](int32_t, int32_t) {
        return TFColorA{255, 0, 0, 255};
      },
      4, 6, 2, N - 2);
  Expect(
      frame.Get(),
      [](int32_t, int32_t) {
        return TFColorA{0, 0, 255, 255};
      },
      7, 28, 2, N - 2);
}

// ---------------------------------------------------------------------------------------------
// The filters nothing in the player makes

TEST_F(FilterShaders, PixelizationDrawsCellsOfTheRadius) {
  // This filter is made by the test and not by the drawer, so Init has to be called here, before
  // SetParams.
  TRef<TPixelizationFilter> filter = New<TPixelizationFilter>(F->Screen.Get());
  filter->Init();
  TCustomTexture* source = Texture(
      [](int32_t x, int32_t y) {
        return TFColorA{uint8_t(6 * x), uint8_t(6 * y), 0, 255};
      },
      true);
  filter->SetParams(4, TRect{0, 0, N, N}, TFloatRect{0, 0, N, N});
  TRef<TSysBitmap> frame = test::DrawOffscreen(*F, [&](T3DDrawer* d) {
    TScreenState state{};
    d->Screen->StoreState(state);
    filter->Draw(source, state);
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "cells");
  // Each pixel is compared with the first one of its cell: x = 7 maps to 7 / 4 * 4 = 4. The last
  // four rows and columns are left out.
  for (int32_t y = 0; y < N - 4; ++y)
    for (int32_t x = 0; x < N - 4; ++x)
      ASSERT_EQ(RawAt(frame.Get(), x, y).Value(), RawAt(frame.Get(), x / 4 * 4, y / 4 * 4).Value())
          << x << ", " << y;
  // Without this check a frame of a single colour would pass the loop above.
  EXPECT_NE(RawAt(frame.Get(), 0, 0).Value(), RawAt(frame.Get(), 4, 0).Value());
  EXPECT_EQ(filter->Pool->LentCount(), 0);
}

TEST_F(FilterShaders, NoiseStaysWithinItsAmplitude) {
  TRef<TNoiseFilter> filter = New<TNoiseFilter>(F->Screen.Get());
  filter->Init();
  TCustomTexture* source = Texture([](int32_t, int32_t) { return Grey(128); }, true);
  filter->SetParams(10, TRect{0, 0, N, N}, TFloatRect{0, 0, N, N});
  TRef<TSysBitmap> frame = test::DrawOffscreen(*F, [&](T3DDrawer* d) {
    TScreenState state{};
    d->Screen->StoreState(state);
    filter->Draw(source, state);
  });
  ASSERT_TRUE(frame);
  int32_t changed = 0;
  for (int32_t y = 0; y < N; ++y)
    for (int32_t x = 0; x < N; ++x) {
      const TFColorA p = RawAt(frame.Get(), x, y);
      // The subtraction is done in int, so a darker pixel gives a negative difference and not a
      // wrapped one.
      EXPECT_LE(std::abs(p.G - 128), 26);
      EXPECT_EQ(p.A, 255);
      changed += p.G != 128;
    }
  // A filter that copied its source would keep within the bounds too, so more than 512 of the 1024
  // pixels must have changed.
  EXPECT_GT(changed, N * N / 2);
}

TEST_F(FilterShaders, TheMotionBlurFilterAddsEachSourceToWhatItKept) {
  TRef<TMotionBlurFilter> filter = New<TMotionBlurFilter>(F->Screen.Get());
  filter->Init();
  filter->SetParams(2, TRect{0, 0, N, N}, TFloatRect{0, 0, N, N});
  TCustomTexture* first = Texture([](int32_t, int32_t) { return Grey(100); }, true);
  TCustomTexture* second = Texture([](int32_t, int32_t) { return Grey(40); }, true);
  TRef<TSysBitmap> frames[2];
  // One filter draws both frames, so the second draw starts from the picture kept by the first.
  for (int i = 0; i < 2; ++i)
    frames[i] = test::DrawOffscreen(*F, [&](T3DDrawer* d) {
      TScreenState state{};
      d->Screen->StoreState(state);
      filter->Draw(i == 0 ? first : second, state);
    });
  ASSERT_TRUE(frames[0] && frames[1]);
  // (kept + source x 2) / 2: black + 100, then 50 + 40.
  EXPECT_TRUE(Near(RawAt(frames[0].Get(), 5, 5), Grey(100), 2));
  // That is (100 + 40 * 2) / 2 = 90. A filter that had kept nothing would give 40.
  EXPECT_TRUE(Near(RawAt(frames[1].Get(), 5, 5), Grey(90), 2));
  EXPECT_EQ(filter->Pool->LentCount(), 1) << "the kept picture";
  // The kept picture is still lent at this point, so the filter is dropped while the drawer is
  // alive.
  filter.Reset();
}

}  // namespace
}  // namespace orv
