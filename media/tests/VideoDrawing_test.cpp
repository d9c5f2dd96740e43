// Video frames drawn on the 3D screen. Colours, fields, keys and blends are read back from frames
// drawn through the real GL path (llvmpipe) with identity tables and written as PNG beside the test
// output; shader choices, stages, constants and vertices are read from the recording screen.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/qxPixelFormat.h"
#include "media/VideoShaders.h"
#include "media/qxVideoFrameUtils.h"
#include "media/tests/MediaTestSupport.h"
#include "render3d/tests/ScreenFakes.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TGLDrawer;
using test::TTestFrameSource;
using test::TTestItem;
using TDrawParams = qxVideoFrameUtils::TVideoExtParams;
using TSample = std::function<uint8_t(int32_t x, int32_t y)>;

constexpr int32_t kW = 64;
constexpr int32_t kH = 32;

TSample Flat(uint8_t v) {
  return [v](int32_t, int32_t) { return v; };
}

// Writes the three planes of a YUV frame (Y over the frame, U and V over its half size).
void FillPlanes(T3DYUV* yuv, const TSample& y, const TSample& u, const TSample& v) {
  for (TFrameComponent c : {fc_y, fc_u, fc_v}) {
    TRef<TSysBitmap> b = yuv->LockTexture(c);
    ASSERT_TRUE(b);
    const TSample& f = c == fc_y ? y : c == fc_u ? u : v;
    const int32_t w = c == fc_y ? yuv->Width : yuv->Width / 2, h = c == fc_y ? yuv->Height : yuv->Height / 2;
    for (int32_t row = 0; row < h; ++row)
      for (int32_t x = 0; x < w; ++x) b->ScanLines[size_t(row)][x] = f(x, row);
    ASSERT_TRUE(yuv->UnlockTexture(c, std::move(b)));
  }
}

// The colour the conversion gives for 8-bit samples, with the coefficients (Rv, Gv, Gu, Bu).
TFColorA Converted(int32_t y, int32_t u, int32_t v, const double c[4]) {
  const double s = (y / 255.0 - 0.0625) * 1.16438, cu = u / 255.0 - 0.50196, cv = v / 255.0 - 0.50196;
  auto byte = [](double x) { return uint8_t(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
  return TFColorA{byte(s + cu * c[3]), byte(s - cv * c[1] - cu * c[2]), byte(s + cv * c[0]), 255};
}
constexpr double kBT709[4] = {1.7927411, 0.5329090, 0.2132483, 2.1124017};
constexpr double kBT2020[4] = {1.6786741, 0.6504242, 0.1873260, 2.1417723};

::testing::AssertionResult Near(const TFColorA& got, const TFColorA& want, int32_t tolerance) {
  const int32_t d = std::max({std::abs(got.R - want.R), std::abs(got.G - want.G), std::abs(got.B - want.B)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (r " << int(got.R) << ", g " << int(got.G) << ", b " << int(got.B) << "), want (r "
         << int(want.R) << ", g " << int(want.G) << ", b " << int(want.B) << ")";
}

class VideoDrawingGL : public testing::Test {
 protected:
  void SetUp() override {
    F = std::make_unique<TGLDrawer>(kW, kH);
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
    Factory = New<TVideoFrameFactory3D>(F->Screen.Get(), true);
    LutA = New<TCustomColorGradeTexture>(F->Screen.Get(), ctt_Volume);
    LutB = New<TCustomColorGradeTexture>(F->Screen.Get(), ctt_Volume);
  }
  void TearDown() override {
    LutA.Reset();
    LutB.Reset();
    Factory.Reset();
    F.reset();
  }

  TRef<TVideoFrame3D> Frame(bool alpha = false) {
    TRef<TTestFrameSource> source = New<TTestFrameSource>(10, 25, TSize{kW, kH}, alpha);
    TRef<TVideoFrame> f = Factory->AllocVideoFrame(source.Get());
    return TRef<TVideoFrame3D>(static_cast<TVideoFrame3D*>(f.Get()));
  }

  // The whole frame drawn one to one over black (identity tables unless given), saved as PNG.
  TDrawParams Params() const {
    TDrawParams p;
    p.TexRect = TFloatRect{0, 0, float(kW), float(kH)};
    p.ColorGrade = TColorGradeParams{0, LutA.Get(), LutB.Get(), cgt_Cube};
    return p;
  }
  TRef<TSysBitmap> Draw(TVideoFrame3D* frame, TVideoFrame3D* next, const TDrawParams& p,
                        const std::string& name) {
    TRef<TTestItem> item = New<TTestItem>();
    item->Content = [&](T3DDrawer* d) {
      d->Clear(CLA_BLACK, false);
      frame->DrawEx(next, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, p);
    };
    if (!F->Drawer->DrawItem(item.Get(), F->Full())) return nullptr;
    TRef<TSysBitmap> b = F->Frame();
    if (b) test::SaveFrame(b.Get(), std::to_string(++FSaves) + "-" + name);
    return b;
  }

  std::unique_ptr<TGLDrawer> F;
  TRef<TVideoFrameFactory3D> Factory;
  TRef<TCustomColorGradeTexture> LutA, LutB;
  int32_t FSaves = 0;
};

TEST_F(VideoDrawingGL, WhiteBlackAndSaturatedColoursInBothColourSpaces) {
  TRef<TVideoFrame3D> f = Frame();
  // Left half white, right half black; neutral chroma.
  FillPlanes(
      f->YUV.Get(), [](int32_t x, int32_t) { return x < kW / 2 ? 235 : 16; }, Flat(128), Flat(128));
  TRef<TSysBitmap> b = Draw(f.Get(), nullptr, Params(), "levels");
  ASSERT_TRUE(b);
  // Every pixel, the frame's border rows and columns included.
  EXPECT_TRUE(test::MatchesFormula(b.Get(),
                                   [](int32_t x, int32_t) { return x < kW / 2 ? CLA_WHITE : CLA_BLACK; },
                                   "levels", {3, 0, true}));

  struct TCase {
    uint8_t Y, U, V;
  };
  for (const TCase& c : {TCase{128, 40, 200}, TCase{100, 220, 60}, TCase{160, 90, 90}, TCase{81, 90, 240}}) {
    FillPlanes(f->YUV.Get(), Flat(c.Y), Flat(c.U), Flat(c.V));
    TDrawParams p = Params();
    p.ColorSpace = vcs_BT709;
    TRef<TSysBitmap> b709 = Draw(f.Get(), nullptr, p, "bt709");
    p.ColorSpace = vcs_BT2020;
    TRef<TSysBitmap> b2020 = Draw(f.Get(), nullptr, p, "bt2020");
    ASSERT_TRUE(b709 && b2020);
    const std::string what = std::to_string(c.Y) + "," + std::to_string(c.U) + "," + std::to_string(c.V);
    const TFColorA g709 = test::PixelAt(b709.Get(), 20, 10), g2020 = test::PixelAt(b2020.Get(), 20, 10);
    EXPECT_TRUE(Near(g709, Converted(c.Y, c.U, c.V, kBT709), 2)) << what;
    EXPECT_TRUE(Near(g2020, Converted(c.Y, c.U, c.V, kBT2020), 2)) << what;
    EXPECT_FALSE(Near(g709, g2020, 3)) << what << ": the colour spaces differ";
  }
}

// A caller that gives no tables (a video object whose colouring its group applies) gets the plain
// conversion of the frame's colour space, in either space.
TEST_F(VideoDrawingGL, AFrameWithoutTablesShowsThePlainConversion) {
  TRef<TVideoFrame3D> f = Frame();
  FillPlanes(f->YUV.Get(), Flat(120), Flat(99), Flat(169));
  for (const auto& [space, coefficients] : {std::pair{vcs_BT709, kBT709}, std::pair{vcs_BT2020, kBT2020}}) {
    TDrawParams p = Params();
    p.ColorGrade = DEFCOLORGRADEPARAMS;
    p.ColorSpace = space;
    TRef<TSysBitmap> b = Draw(f.Get(), nullptr, p, space == vcs_BT709 ? "untabled709" : "untabled2020");
    ASSERT_TRUE(b);
    EXPECT_TRUE(Near(test::PixelAt(b.Get(), 20, 10), Converted(120, 99, 169, coefficients), 2)) << int(space);
  }
}

TEST_F(VideoDrawingGL, FieldsOfAnInterlacedFrame) {
  TRef<TVideoFrame3D> f = Frame();
  FillPlanes(
      f->YUV.Get(), [](int32_t, int32_t y) { return y % 2 == 0 ? 235 : 16; }, Flat(128), Flat(128));
  TDrawParams p = Params();
  p.Stage = ds_FirstInterlaceFrame;
  TRef<TSysBitmap> first = Draw(f.Get(), nullptr, p, "first");
  p.Stage = ds_SecondInterlaceFrame;
  TRef<TSysBitmap> second = Draw(f.Get(), nullptr, p, "second");
  p.Stage = ds_Progressive;
  TRef<TSysBitmap> both = Draw(f.Get(), nullptr, p, "progressive");
  ASSERT_TRUE(first && second && both);
  // The rows at the frame's top and bottom border mix in the repeated edge; the inner ones are a field.
  for (int32_t y = 2; y < kH - 2; ++y)
    for (int32_t x : {3, 30, 60}) {
      EXPECT_TRUE(Near(test::PixelAt(first.Get(), x, y), CLA_WHITE, 3)) << x << "," << y;
      EXPECT_TRUE(Near(test::PixelAt(second.Get(), x, y), CLA_BLACK, 3)) << x << "," << y;
      EXPECT_TRUE(Near(test::PixelAt(both.Get(), x, y), y % 2 == 0 ? CLA_WHITE : CLA_BLACK, 3))
          << x << "," << y;
    }
}

TEST_F(VideoDrawingGL, ChromaKey) {
  TRef<TVideoFrame3D> f = Frame();
  struct TCase {
    uint8_t U, V;
    float KeyU, KeyV, Tolerance;
    double Alpha;
    TDrawingStage Stage;
  };
  const float u77 = 77 / 255.0f, v179 = 179 / 255.0f;
  for (const TCase& c : {
           TCase{77, 179, u77, v179, 0.1f, 0, ds_Progressive},               // at the key
           TCase{77, 179, u77, v179, 0.1f, 0, ds_FirstInterlaceFrame},       // the same with a field
           TCase{128, 230, u77, v179, 0.1f, 1, ds_Progressive},              // far from it
           TCase{77 + 13, 179 + 13, u77, v179, 0.1f, 0.26, ds_Progressive},  // d = 0.051: (d / t)^2
           TCase{77, 179, u77, v179, 0, 1, ds_Progressive},                  // tolerance 0 keys nothing
           TCase{179, 77, 0.3f, 0.7f, 0.1f, 0, ds_Progressive},              // the summed difference
       }) {
    FillPlanes(f->YUV.Get(), Flat(180), Flat(c.U), Flat(c.V));
    TDrawParams p = Params();
    p.Stage = c.Stage;
    p.Chromakey = TChromakeyParams{true, T3DPoint{0, c.KeyU, c.KeyV}, c.Tolerance};
    TRef<TSysBitmap> keyed = Draw(f.Get(), nullptr, p, "key");
    p.Chromakey.Enabled = false;
    TRef<TSysBitmap> plain = Draw(f.Get(), nullptr, p, "plain");
    ASSERT_TRUE(keyed && plain);
    // Over black the keyed colour is the plain one times the alpha.
    const TFColorA full = test::PixelAt(plain.Get(), 30, 16);
    const TFColorA want{uint8_t(std::lround(full.B * c.Alpha)), uint8_t(std::lround(full.G * c.Alpha)),
                        uint8_t(std::lround(full.R * c.Alpha)), 255};
    EXPECT_TRUE(Near(test::PixelAt(keyed.Get(), 30, 16), want, 4))
        << int(c.U) << "," << int(c.V) << " key " << c.KeyU << "," << c.KeyV << " tolerance " << c.Tolerance;
  }
}

TEST_F(VideoDrawingGL, TheNextFrameBlendsWithItsClampedWeight) {
  TRef<TVideoFrame3D> black = Frame(), white = Frame();
  FillPlanes(black->YUV.Get(), Flat(16), Flat(128), Flat(128));
  FillPlanes(white->YUV.Get(), Flat(235), Flat(128), Flat(128));
  for (const auto& [weight, level] :
       std::vector<std::pair<double, int32_t>>{{1.3, 255}, {-0.2, 0}, {0.5, 128}}) {
    TDrawParams p = Params();
    p.InterpProp = weight;
    TRef<TSysBitmap> b = Draw(black.Get(), white.Get(), p, "blend");
    ASSERT_TRUE(b);
    const uint8_t l = uint8_t(level);
    EXPECT_TRUE(Near(test::PixelAt(b.Get(), 30, 16), TFColorA{l, l, l, 255}, 3)) << weight;
  }
}

TEST_F(VideoDrawingGL, OpacityAntialiasingAndTheShownPart) {
  TRef<TVideoFrame3D> f = Frame();
  FillPlanes(
      f->YUV.Get(), [](int32_t x, int32_t) { return x < kW / 2 ? 235 : 16; }, Flat(128), Flat(128));
  TDrawParams p = Params();
  p.Opacity = 50;
  TRef<TSysBitmap> half = Draw(f.Get(), nullptr, p, "opacity50");
  ASSERT_TRUE(half);
  EXPECT_TRUE(Near(test::PixelAt(half.Get(), 8, 16), TFColorA{128, 128, 128, 255}, 3));
  // The left half of the frame stretched over the whole target: all white.
  p = Params();
  p.TexRect = TFloatRect{0, 0, kW / 2.0f, float(kH)};
  TRef<TVideoFrame3D> g = f;
  TRef<TTestItem> item = New<TTestItem>();
  item->Content = [&](T3DDrawer* d) {
    d->Clear(CLA_BLACK, false);
    g->DrawEx(nullptr, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{2, 0, 0}, T3DVector{0, 1, 0}, p);
  };
  ASSERT_TRUE(F->Drawer->DrawItem(item.Get(), F->Full()));
  TRef<TSysBitmap> left = F->Frame();
  test::SaveFrame(left.Get(), "left-half");
  EXPECT_TRUE(Near(test::PixelAt(left.Get(), 50, 16), CLA_WHITE, 3));
  // Anti-aliased edges: the inside as before, the outer pixel column partly covered.
  p = Params();
  p.Antialias = true;
  TRef<TSysBitmap> aa = Draw(f.Get(), nullptr, p, "antialiased");
  ASSERT_TRUE(aa);
  EXPECT_TRUE(Near(test::PixelAt(aa.Get(), 8, 16), CLA_WHITE, 3));
  EXPECT_TRUE(Near(test::PixelAt(aa.Get(), 56, 16), CLA_BLACK, 3));
}

TEST_F(VideoDrawingGL, AFrameKeptAtHalfItsSizeDrawsAtHalfSizeAsTheWholeOneDoes) {
  // Luma stripes one sample wide, a ramp, a sharp chroma edge: drawn at half size the whole frame's
  // luma samples meet in pairs and its chroma samples meet the screen one to one; the reduced frame
  // holds those pairs' means and the chroma as it is.
  const TSample y = [](int32_t x, int32_t row) { return uint8_t(x % 2 ? 220 : 40 + 4 * row); };
  const TSample u = [](int32_t x, int32_t) { return uint8_t(x < kW / 4 ? 90 : 170); };
  const TSample v = [](int32_t, int32_t row) { return uint8_t(100 + 3 * row); };
  TRef<TVideoFrame3D> whole = Frame();
  FillPlanes(whole->YUV.Get(), y, u, v);
  TRef<TVideoFrame3D> reduced = Frame();
  reduced->SetReduction(1);
  FillPlanes(reduced->YUV.Get(), y, u, v);
  ASSERT_EQ(reduced->YUV->GetReduction(), 1);
  auto half = [&](TVideoFrame3D* frame, const std::string& name) {
    TDrawParams p = Params();
    TRef<TTestItem> item = New<TTestItem>();
    item->Content = [&](T3DDrawer* d) {
      d->Clear(CLA_BLACK, false);
      frame->DrawEx(nullptr, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{0.5f, 0, 0},
                    T3DVector{0, 0.5f, 0}, p);
    };
    TRef<TSysBitmap> b = F->Drawer->DrawItem(item.Get(), F->Full()) ? F->Frame() : nullptr;
    if (b) test::SaveFrame(b.Get(), std::to_string(++FSaves) + "-" + name);
    return b;
  };
  TRef<TSysBitmap> a = half(whole.Get(), "half-whole");
  TRef<TSysBitmap> b = half(reduced.Get(), "half-reduced");
  ASSERT_TRUE(a && b);
  for (int32_t py = 0; py < kH / 2; ++py)
    for (int32_t px = 0; px < kW / 2; ++px)
      ASSERT_TRUE(Near(test::PixelAt(b.Get(), px, py), test::PixelAt(a.Get(), px, py), 3)) << px << "," << py;
  // Not a black picture: the stripes' mean with the field's colour, and black beyond the half.
  // Pixel (4, 2) holds rows 4 and 5 of columns 8 (40 + 4 x row) and 9 (220), and chroma sample (4, 2).
  EXPECT_TRUE(
      Near(test::PixelAt(b.Get(), 4, 2), Converted((56 + 220 + 60 + 220 + 2) / 4, 90, 106, kBT709), 4));
  EXPECT_TRUE(Near(test::PixelAt(b.Get(), kW / 2 + 4, 4), CLA_BLACK, 0));
}

TEST_F(VideoDrawingGL, PlanesWrittenOnAnotherThreadShowOnTheNextDraw) {
  test::TStdOutCapture out;
  TRef<TVideoFrame3D> f;
  std::thread maker([&] {
    f = Frame();  // made off the GL thread: its textures come with the next scene
    f->YUV->Preload();
    FillPlanes(f->YUV.Get(), Flat(235), Flat(128), Flat(128));
  });
  maker.join();
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->YUV->PlaneY->Texture) << "no device texture before the next scene";
  TRef<TSysBitmap> white = Draw(f.Get(), nullptr, Params(), "first-frame");
  ASSERT_TRUE(white);
  EXPECT_TRUE(test::MatchesFormula(white.Get(), [](int32_t, int32_t) { return CLA_WHITE; },
                                   "decoded-off-thread-white", {3, 0, true}));
  std::thread writer([&] { FillPlanes(f->YUV.Get(), Flat(16), Flat(128), Flat(128)); });
  writer.join();
  TRef<TSysBitmap> black = Draw(f.Get(), nullptr, Params(), "second-frame");
  ASSERT_TRUE(black);
  EXPECT_TRUE(test::MatchesFormula(black.Get(), [](int32_t, int32_t) { return CLA_BLACK; },
                                   "decoded-off-thread-black", {3, 0, true}));
  EXPECT_FALSE(out.Contains("GL call off the thread")) << out.Text();
}

TEST_F(VideoDrawingGL, AnRGBAFrameGradesThroughTheCubeShader) {
  TRef<TVideoFrame3D> f = Frame(true);
  ASSERT_TRUE(f->YUV->PlaneRGBA);
  TRef<TSysBitmap> b = f->YUV->LockTexture(fc_alpha);
  ASSERT_TRUE(b);
  b->FillRect(TRect{0, 0, kW, kH}, TFColorA{0, 0, 255, 255});  // red
  ASSERT_TRUE(f->YUV->UnlockTexture(fc_alpha, std::move(b)));
  // Table A swaps red and blue.
  TRef<TSysBitmap> swap = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGRA8);
  for (int32_t i = 0; i < EDGE; ++i)
    for (int32_t j = 0; j < EDGE; ++j)
      for (int32_t k = 0; k < EDGE; ++k)
        swap->Pixels32[i * EDGE + j][k] = TFColorA{IdentityValue(k), IdentityValue(j), IdentityValue(i), 255};
  LutA->SetProfile(swap.Get(), false);
  TDrawParams p = Params();
  TRef<TSysBitmap> graded = Draw(f.Get(), nullptr, p, "rgba-cube");
  p.ColorGrade.Type = cgt_None;
  TRef<TSysBitmap> plain = Draw(f.Get(), nullptr, p, "rgba-plain");
  ASSERT_TRUE(graded && plain);
  EXPECT_TRUE(Near(test::PixelAt(graded.Get(), 30, 16), TFColorA{255, 0, 0, 255}, 2));
  EXPECT_TRUE(Near(test::PixelAt(plain.Get(), 30, 16), TFColorA{0, 0, 255, 255}, 2));
}

// A frame whose tables hold the identity is drawn by the conversion alone, and the picture is the one
// the table look-up draws, within a level. The look-up is made through a table that differs from the
// identity only in its entry for full red; pixels near that colour are left out of the comparison.
TEST_F(VideoDrawingGL, AnIdentityGradeDrawsAsTheLookUpDoes) {
  TRef<TVideoFrame3D> f = Frame();
  FillPlanes(
      f->YUV.Get(), [](int32_t x, int32_t y) { return uint8_t(16 + (x * 219 + y * 37) % 220); },
      [](int32_t x, int32_t y) { return uint8_t(16 + (y * 29 + x * 11) % 225); },
      [](int32_t x, int32_t y) { return uint8_t(240 - (x * 7 + y * 13) % 225); });
  TRef<TSysBitmap> nearly = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGRA8);
  GetIdentityVol32(nearly.Get());
  nearly->Pixels32[0][EDGE - 1] = TFColorA{0, 0, 0, 255};  // blue 0, green 0, red 255 becomes black
  TRef<TCustomColorGradeTexture> lookUp = New<TCustomColorGradeTexture>(F->Screen.Get(), ctt_Volume);
  lookUp->SetProfile(nearly.Get(), false);
  ASSERT_FALSE(lookUp->IsIdentity());
  ASSERT_TRUE(LutA->IsIdentity() && LutB->IsIdentity());
  for (float mix : {0.0f, 0.4f}) {
    for (TVideoColorSpace space : {vcs_BT709, vcs_BT2020}) {
      TDrawParams p = Params();
      p.ColorSpace = space;
      p.ColorGrade.Mix = mix;
      TRef<TSysBitmap> fast = Draw(f.Get(), nullptr, p, "identity");
      p.ColorGrade.LutA = p.ColorGrade.LutB = lookUp.Get();
      TRef<TSysBitmap> table = Draw(f.Get(), nullptr, p, "look-up");
      ASSERT_TRUE(fast && table);
      int32_t compared = 0, worst = 0;
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const TFColorA a = test::PixelAt(fast.Get(), x, y), b = test::PixelAt(table.Get(), x, y);
          if (a.R > 240 && a.G < 16 && a.B < 16) continue;
          ++compared;
          worst = std::max({worst, std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
        }
      EXPECT_GT(compared, kW * kH * 9 / 10);
      EXPECT_LE(worst, 1) << "mix " << mix << " space " << int(space);
    }
  }
  // Both sides draw a picture, not black.
  TRef<TSysBitmap> b = Draw(f.Get(), nullptr, Params(), "identity-picture");
  ASSERT_TRUE(b);
  EXPECT_FALSE(Near(test::PixelAt(b.Get(), 10, 10), test::PixelAt(b.Get(), 40, 20), 10));
}

// Choices and parameters on the recording screen.
class VideoDrawing : public testing::Test {
 protected:
  void SetUp() override {
    Factory = New<TVideoFrameFactory3D>(F.Screen.Get(), true);
    Source = New<TTestFrameSource>(10, 25, TSize{1920, 1080});
    Current = Make(Factory.Get());
    Next = Make(Factory.Get());
  }
  void TearDown() override {
    Current.Reset();
    Next.Reset();
    Factory.Reset();
  }
  TRef<TVideoFrame3D> Make(TVideoFrameFactory3D* factory) {
    TRef<TVideoFrame> f = factory->AllocVideoFrame(Source.Get());
    return TRef<TVideoFrame3D>(static_cast<TVideoFrame3D*>(f.Get()));
  }
  TDrawParams Params() const {
    TDrawParams p;
    p.TexRect = TFloatRect{0, 0, 1920, 1080};
    return p;
  }
  void DrawWith(TVideoFrame3D* frame, TVideoFrame3D* next, const TDrawParams& p) {
    R()->Draws.clear();
    R()->StateCalls.clear();
    frame->DrawEx(next, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, p);
  }
  test::TFakeRenderer* R() { return F.R(); }
  // The stages the draw bound textures to, and the constants it set, by register.
  std::vector<int32_t> BoundStages() {
    std::vector<int32_t> s;
    for (const test::TStateCall& c : R()->StateCalls)
      if (c.Kind == "stage" && c.Texture) s.push_back(c.Stage);
    return s;
  }
  std::vector<float> Constant(int32_t reg) {
    for (const test::TStateCall& c : R()->StateCalls)
      if (c.Kind == "constant" && c.Stage == reg) return c.Values;
    return {};
  }

  test::TFakeDrawer F{64, 32};
  TRef<TVideoFrameFactory3D> Factory;
  TRef<TTestFrameSource> Source;
  TRef<TVideoFrame3D> Current, Next;
};

TEST_F(VideoDrawing, ShadersAndTableStagesByFrameAndStage) {
  struct TCase {
    bool WithNext, Key;
    TDrawingStage Stage;
    const char* const* Text;
    std::vector<int32_t> Stages;
    std::vector<int32_t> Registers;
  };
  for (const TCase& c :
       {TCase{false, false, ds_Progressive, &COLORGRADEVIDEOONETABLE, {3, 4}, {0, 1}},
        TCase{false, false, ds_FirstInterlaceFrame, &COLORGRADEDEINTER, {3, 4}, {0, 1, 2}},
        TCase{false, true, ds_Progressive, &COLORGRADECHROMAKEY, {3, 4}, {0, 1, 2}},
        TCase{false, true, ds_SecondInterlaceFrame, &COLORGRADECHROMADEINTER, {3, 4}, {0, 1, 2, 3}},
        TCase{true, true, ds_SecondInterlaceFrame, &COLORGRADEVIDEO2, {6, 7}, {0, 1}}}) {
    TDrawParams p = Params();
    p.Stage = c.Stage;
    p.Chromakey = TChromakeyParams{c.Key, T3DPoint{0, 0.25f, 0.75f}, 0.5f};
    DrawWith(Current.Get(), c.WithNext ? Next.Get() : nullptr, p);
    ASSERT_EQ(R()->Draws.size(), 1u);
    EXPECT_EQ(R()->Draws[0].Shader, *c.Text);
    EXPECT_EQ(R()->Draws[0].TextureCount, c.WithNext ? 6 : 3);
    EXPECT_EQ(BoundStages(), c.Stages);
    std::vector<int32_t> registers;
    for (const test::TStateCall& s : R()->StateCalls)
      if (s.Kind == "constant") registers.push_back(s.Stage);
    EXPECT_EQ(registers, c.Registers);
    // The shader and the stages are cleared after the draw.
    ASSERT_FALSE(R()->StateCalls.empty());
    EXPECT_EQ(R()->Forced, nullptr);
  }
  // A mix of the two tables reads both; a mix of 0 only the first.
  for (const auto& [mix, text] : std::vector<std::pair<float, const char*>>{
           {0.5f, COLORGRADEVIDEO}, {-0.25f, COLORGRADEVIDEO}, {0, COLORGRADEVIDEOONETABLE}}) {
    TDrawParams p = Params();
    p.ColorGrade.Mix = mix;
    DrawWith(Current.Get(), nullptr, p);
    ASSERT_EQ(R()->Draws.size(), 1u);
    EXPECT_EQ(R()->Draws[0].Shader, text) << mix;
    EXPECT_EQ(BoundStages(), (std::vector<int32_t>{3, 4}));
  }
  // The constants of a field and of the key.
  TDrawParams p = Params();
  p.Stage = ds_SecondInterlaceFrame;
  p.Chromakey = TChromakeyParams{true, T3DPoint{0.9f, 0.25f, 0.75f}, 0.5f};
  p.ColorSpace = vcs_BT2020;
  p.ColorGrade.Mix = 0.3f;
  DrawWith(Current.Get(), nullptr, p);
  EXPECT_EQ(Constant(0), (std::vector<float>{1.6786741f, 0.6504242f, 0.1873260f, 2.1417723f}));
  EXPECT_EQ(Constant(2), (std::vector<float>{1088, 1 / 1088.0f, 1, -1}));
  EXPECT_EQ(Constant(3), (std::vector<float>{0.25f, 0.75f, 0.5f, 2}));
  EXPECT_FLOAT_EQ(Constant(1)[0], 0.3f);
  p.Stage = ds_FirstInterlaceFrame;
  p.Chromakey.Tolerance = 0;
  p.ColorSpace = vcs_BT709;
  DrawWith(Current.Get(), nullptr, p);
  EXPECT_EQ(Constant(0), (std::vector<float>{1.7927411f, 0.5329090f, 0.2132483f, 2.1124017f}));
  EXPECT_EQ(Constant(2), (std::vector<float>{1088, 1 / 1088.0f, 0, 0}));
  EXPECT_EQ(Constant(3), (std::vector<float>{0.25f, 0.75f, 0, 0}));
}

// A plain frame whose tables hold the identity is drawn by the conversion alone: tables made without a
// profile or with the identity as their profile, or table A alone at a mix of 0. Any other table, a
// mix over a table that is not the identity, and blended frames keep their look-up.
TEST_F(VideoDrawing, IdentityTablesAreNotReadForAPlainFrame) {
  TRef<TSysBitmap> identity = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGRA8);
  GetIdentityVol32(identity.Get());
  TRef<TSysBitmap> changed = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGRA8);
  GetIdentityVol32(changed.Get());
  changed->Pixels32[EDGE * EDGE - 1][3] = TFColorA{1, 2, 3, 255};
  auto table = [&](TSysBitmap* profile) {
    TRef<TCustomColorGradeTexture> t = New<TCustomColorGradeTexture>(F.Screen.Get(), ctt_Volume);
    if (profile) t->SetProfile(profile, false);
    return t;
  };
  TRef<TCustomColorGradeTexture> plain = table(nullptr), same = table(identity.Get()),
                                 other = table(changed.Get());
  struct TCase {
    TCustomColorGradeTexture *A, *B;
    float Mix;
    bool Next;
    const char* Text;
  };
  const std::vector<TCase> cases = {{plain.Get(), same.Get(), 0.5f, false, COLORGRADEVIDEOPLAIN},
                                    {same.Get(), other.Get(), 0, false, COLORGRADEVIDEOPLAIN},
                                    {same.Get(), other.Get(), 0.5f, false, COLORGRADEVIDEO},
                                    {other.Get(), same.Get(), 0, false, COLORGRADEVIDEOONETABLE},
                                    {plain.Get(), plain.Get(), 0.3f, true, COLORGRADEVIDEO2}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    TDrawParams p = Params();
    p.ColorGrade = TColorGradeParams{c.Mix, c.A, c.B, cgt_Cube};
    DrawWith(Current.Get(), c.Next ? Next.Get() : nullptr, p);
    ASSERT_EQ(R()->Draws.size(), 1u);
    EXPECT_EQ(R()->Draws[0].Shader, c.Text) << "case " << i;
    EXPECT_EQ(R()->Draws[0].TextureCount, c.Next ? 6 : 3) << "case " << i;
  }
  // The answer follows the table's content.
  EXPECT_FALSE(other->IsIdentity());
  other->SetProfile(identity.Get(), false);
  EXPECT_TRUE(other->IsIdentity());
  same->SetProfile(changed.Get(), false);
  EXPECT_FALSE(same->IsIdentity());
}

TEST_F(VideoDrawing, TheBlendWeightIsClamped) {
  for (const auto& [weight, expected] :
       std::vector<std::pair<double, float>>{{1.3, 1}, {-0.2, 0}, {0.4, 0.4f}}) {
    TDrawParams p = Params();
    p.InterpProp = weight;
    DrawWith(Current.Get(), Next.Get(), p);
    ASSERT_EQ(Constant(1).size(), 4u);
    EXPECT_FLOAT_EQ(Constant(1)[1], expected) << weight;
  }
}

TEST_F(VideoDrawing, VertexAlphaAndTextureRectangles) {
  for (const auto& [opacity, alpha] : std::vector<std::pair<float, uint8_t>>{{100, 255}, {0, 0}, {40, 102}}) {
    TDrawParams p = Params();
    p.Opacity = opacity;
    DrawWith(Current.Get(), nullptr, p);
    ASSERT_EQ(R()->Draws.size(), 1u);
    for (const TVertexParams& v : R()->Draws[0].Vertices) EXPECT_EQ(v.Color.A, alpha) << opacity;
  }
  // The Y plane over (0, 0, 1920, 1080) of its 1928 x 1088 texture (the frame and its spare
  // samples), the chroma planes over (0, 0, 960, 540) of their 964 x 544 ones.
  DrawWith(Current.Get(), nullptr, Params());
  ASSERT_EQ(R()->Draws.size(), 1u);
  float right[3] = {0, 0, 0}, bottom[3] = {0, 0, 0};
  for (const TVertexParams& v : R()->Draws[0].Vertices)
    for (int32_t k = 0; k < 3; ++k) {
      right[k] = std::max(right[k], v.TexCoords[k].X);
      bottom[k] = std::max(bottom[k], v.TexCoords[k].Y);
    }
  EXPECT_FLOAT_EQ(right[0], 1920 / 1928.0f);
  EXPECT_FLOAT_EQ(bottom[0], 1080 / 1088.0f);
  for (int32_t k : {1, 2}) {
    EXPECT_FLOAT_EQ(right[k], 960 / 964.0f) << k;
    EXPECT_FLOAT_EQ(bottom[k], 540 / 544.0f) << k;
  }
}

TEST_F(VideoDrawing, MisuseDrawsNothing) {
  test::TStdOutCapture out;
  TDrawParams p = Params();
  p.TexRect = TFloatRect{10, 10, 10, 50};
  DrawWith(Current.Get(), nullptr, p);
  EXPECT_TRUE(R()->Draws.empty());
  EXPECT_TRUE(out.Contains("Assertion: TVideoFrame3D.DrawEx")) << out.Text();
  out.Clear();
  TRef<TVideoFrame3D> orphan = New<TVideoFrame3D>(Source.Get(), F.Screen.Get());
  DrawWith(orphan.Get(), nullptr, Params());
  EXPECT_TRUE(R()->Draws.empty());
  EXPECT_TRUE(out.Contains("Assertion: TVideoFrame3D.DrawEx")) << out.Text();
}

TEST_F(VideoDrawing, AFactoryWithoutAllShadersDrawsEveryFramePlain) {
  TRef<TVideoFrameFactory3D> few = New<TVideoFrameFactory3D>(F.Screen.Get(), false);
  EXPECT_TRUE(few->ShaderVideo);
  for (TShader* s : {few->ShaderDeinter.Get(), few->ShaderChroma.Get(), few->ShaderChromaDeinter.Get(),
                     few->ShaderVideo2.Get(), few->ShaderRGBCube.Get(), few->ShaderRGBLinear.Get()})
    EXPECT_EQ(s, nullptr);
  TRef<TVideoFrame3D> a = Make(few.Get()), b = Make(few.Get());
  TDrawParams p = Params();
  p.Stage = ds_FirstInterlaceFrame;
  p.Chromakey.Enabled = true;
  DrawWith(a.Get(), b.Get(), p);
  ASSERT_EQ(R()->Draws.size(), 1u);
  EXPECT_EQ(R()->Draws[0].Shader, COLORGRADEVIDEOONETABLE);
  EXPECT_EQ(BoundStages(), (std::vector<int32_t>{3, 4}));
}

TEST_F(VideoDrawing, RGBAFramesAndTheSimpleDraw) {
  TRef<TTestFrameSource> alpha = New<TTestFrameSource>(10, 25, TSize{64, 32}, true);
  TRef<TVideoFrame> made = Factory->AllocVideoFrame(alpha.Get());
  auto* f = static_cast<TVideoFrame3D*>(made.Get());
  TRef<TCustomColorGradeTexture> lut = New<TCustomColorGradeTexture>(F.Screen.Get(), ctt_Volume);
  TDrawParams p = Params();
  p.ColorGrade = TColorGradeParams{0.25f, lut.Get(), lut.Get(), cgt_Cube};
  DrawWith(f, nullptr, p);
  ASSERT_EQ(R()->Draws.size(), 1u);
  EXPECT_EQ(R()->Draws[0].Shader, COLORGRADING);
  EXPECT_EQ(BoundStages(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Constant(0), (std::vector<float>{0.25f, 0, 0, 0}));
  p.ColorGrade.Type = cgt_None;
  DrawWith(f, nullptr, p);
  ASSERT_EQ(R()->Draws.size(), 1u);
  EXPECT_NE(R()->Draws[0].Shader, COLORGRADING);
  EXPECT_TRUE(BoundStages().empty());

  // Draw: frames without alpha only, the BT.2020 coefficients and the identity tables.
  R()->Draws.clear();
  f->Draw(T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0});
  EXPECT_TRUE(R()->Draws.empty());
  R()->StateCalls.clear();
  Current->Draw(T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0});
  ASSERT_EQ(R()->Draws.size(), 1u);
  EXPECT_EQ(R()->Draws[0].Shader, COLORGRADEVIDEOONETABLE);
  EXPECT_EQ(BoundStages(), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(Constant(0), (std::vector<float>{1.6786741f, 0.6504242f, 0.1873260f, 2.1417723f}));
  EXPECT_EQ(Constant(1), (std::vector<float>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace orv
