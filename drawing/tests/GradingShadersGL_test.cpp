// The grading shaders and colour-grade textures on the real GL path (llvmpipe): a row of test colours
// drawn through each shader with tables of the tests' making, read back cell by cell.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/ColorGradeGeneratorTexture.h"
#include "drawing/DrawManager3D3.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

using test::TGLDrawer;
using test::TTestItem;

// Straight test colours (blue, green, red, alpha 255).
const std::vector<TFColorA> kColors = {
    {0, 0, 0, 255},      {255, 255, 255, 255}, {0, 0, 255, 255},     {0, 255, 0, 255},   {255, 0, 0, 255},
    {50, 100, 200, 255}, {220, 160, 30, 255},  {128, 128, 128, 255}, {99, 250, 17, 255}, {7, 66, 140, 255},
};
// Ten colours of 8 pixels each make a frame of 80 x 8. A cell is wide enough that its centre
// pixel, the one Run reads, keeps clear of the neighbouring colours.
constexpr int32_t kCell = 8;

// One texel per colour, premultiplied by Alpha when Premultiplied is set.
class TColorsTexture : public TCustomTexture {
 public:
  // One row with a texel per colour, so texel i is colour i and nothing has to be packed or looked
  // up.
  TColorsTexture(T3DScreen* screen, bool premultiplied, uint8_t alpha)
      : TCustomTexture(screen), Alpha8(alpha) {
    SetSize(TSize{int32_t(kColors.size()), 1});
    SetPremultipled(premultiplied);
    // Needed because a texel is magnified 8 times. The pixel read from a cell samples at 4.5 / 8 =
    // 0.56 of its texel, so linear filtering would mix in about 6 % of the next colour, up to 16
    // steps and far beyond the tolerances.
    PointFiltering = true;
  }
  void DoUpdateTexture(TSysBitmap* bitmap) override {
    auto* row = reinterpret_cast<TFColorA*>(bitmap->ScanLines[0]);
    for (size_t i = 0; i < kColors.size(); ++i) {
      TFColorA c = kColors[i];
      // The colours in the list are opaque. The alpha of the texture comes from the constructor,
      // so one list serves both the straight and the premultiplied tests.
      c.A = Alpha8;
      // Adding 127 before the division rounds to nearest: 200 at alpha 128 gives (25600 + 127) /
      // 255 = 100, and 255 gives 128.
      if (Premultiplied) {
        c.B = uint8_t((c.B * Alpha8 + 127) / 255);
        c.G = uint8_t((c.G * Alpha8 + 127) / 255);
        c.R = uint8_t((c.R * Alpha8 + 127) / 255);
      }
      row[i] = c;
    }
  }
  uint8_t Alpha8;
};

// The 3D table that swaps red and blue.
TRef<TSysBitmap> SwapTable() {
  // The cube lies in a flat bitmap as EDGE slices of EDGE rows stacked downwards, so slice i, row
  // j is scan line i * EDGE + j.
  TRef<TSysBitmap> t = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGRA8);
  for (int32_t i = 0; i < EDGE; ++i)
    for (int32_t j = 0; j < EDGE; ++j) {
      auto* row = reinterpret_cast<TFColorA*>(t->ScanLines[size_t(i * EDGE + j)]);
      // The colour fields run blue, green, red. The column therefore fills blue and the slice
      // fills red, while green follows the row and is left as it was.
      for (int32_t k = 0; k < EDGE; ++k)
        row[k] = TFColorA{IdentityValue(k), IdentityValue(j), IdentityValue(i), 255};
    }
  return t;
}

// The first field is blue, so passing R first moves the old red there: (50, 100, 200) becomes
// (200, 100, 50).
TFColorA Swapped(const TFColorA& c) {
  return TFColorA{c.R, c.G, c.B, c.A};
}
// Alpha is carried over, since the filter is expected to change the colour channels alone.
TFColorA Inverted(const TFColorA& c) {
  return TFColorA{uint8_t(255 - c.B), uint8_t(255 - c.G), uint8_t(255 - c.R), c.A};
}
// Rounds to nearest: 200 x 128 / 255 = 100.4 gives 100. Alpha is a plain 255 because ExpectCells
// does not compare it.
TFColorA Scaled(const TFColorA& c, double k) {
  return TFColorA{uint8_t(c.B * k + 0.5), uint8_t(c.G * k + 0.5), uint8_t(c.R * k + 0.5), 255};
}

// Holds one GL drawer per test. A test makes its tables with Table, draws the colours through a
// shader with Run, and hands the pixels read back to ExpectCells with a function that computes the
// expected colour.
class GradingShaders : public ::testing::Test {
 protected:
  void SetUp() override {
    F = std::make_unique<TGLDrawer>(int32_t(kColors.size()) * kCell, kCell);
    // A skip in SetUp also keeps the test body from running, so the bodies may use F without
    // asking whether it is ready.
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  }
  // Runs after the test body has ended, when the body's own references to textures made on this
  // screen are already gone.
  void TearDown() override { F.reset(); }

  // Without a profile the table is left as it was created, which the tests rely on as the
  // identity.
  TRef<TCustomColorGradeTexture> Table(TColoringTexType type, TRef<TSysBitmap> profile = nullptr) {
    auto t = New<TCustomColorGradeTexture>(F->Screen.Get(), type);
    // Detach gives up the smart pointer's hold on the bitmap, so profile must not be used after
    // this call.
    if (profile) t->SetProfile(profile.Detach(), true);
    return t;
  }

  // The colours drawn through Shader with the tables on stages 1 and 2 and Mix, tinted by Vertex;
  // the cell centres of the frame, one per colour.
  std::vector<TFColorA> Run(TShader* shader, TCustomColorGradeTexture* a, TCustomColorGradeTexture* b,
                            float mix, TColorsTexture* picture, const TFColorA& vertex,
                            const std::string& name) {
    TRef<TTestItem> item = New<TTestItem>();
    // Captures by reference, which holds because DrawItem below runs the drawing before Run
    // returns.
    item->Content = [&](T3DDrawer* d) {
      d->Clear(CLA_BLACK, false);
      T3DRenderer* r = d->Screen->Renderer.Get();
      d->SetShader(shader);
      r->SetTextureOnStage(1, a->GetTexture());
      r->SetTextureOnStage(2, b->GetTexture());
      const float m[1] = {mix};
      // The shaders take the mix from constant 0: 0 gives the table on stage 1, 1 the one on stage
      // 2.
      r->SetShaderConstantF(0, m, 1, false);
      TCustomTexture* textures[1] = {picture};
      const TFloatRect all{0, 0, float(kColors.size()), 1};
      // The source rectangle is measured in texels and the axes are 8 units long, so the 10 x 1
      // texels cover the frame of 80 x 8.
      d->Screen->DrawColoredQuad(textures, 1, std::span<const TFloatRect>(&all, 1), T3DPoint{0, 0, 0},
                                 TFloatPoint{0, 0}, T3DVector{kCell, 0, 0}, T3DVector{0, kCell, 0}, vertex,
                                 vertex, vertex, vertex);
      // Shader and stages are cleared again so that later drawing with this renderer does not
      // inherit the tables.
      d->SetShader(nullptr);
      r->SetTextureOnStage(1, nullptr);
      r->SetTextureOnStage(2, nullptr);
    };
    std::vector<TFColorA> out;
    // A failed draw or read-back returns an empty list, which the size check in ExpectCells
    // reports.
    if (!F->Drawer->DrawItem(item.Get(), F->Full())) return out;
    TRef<TSysBitmap> frame = F->Frame();
    if (!frame) return out;
    test::SaveFrame(frame.Get(), name);
    // Reads the middle of each cell: colour 2 is taken at x = 2 x 8 + 4 = 20, y = 4.
    for (size_t i = 0; i < kColors.size(); ++i)
      out.push_back(test::PixelAt(frame.Get(), int32_t(i) * kCell + kCell / 2, kCell / 2));
    return out;
  }

  // Every cell within Tolerance of Expected(colour).
  template <class TExpect>
  void ExpectCells(const std::vector<TFColorA>& got, TExpect expected, int32_t tolerance,
                   const std::string& what) {
    // Must be fatal, because the loop below indexes got by the number of colours.
    ASSERT_EQ(got.size(), kColors.size()) << what;
    for (size_t i = 0; i < kColors.size(); ++i) {
      const TFColorA want = expected(kColors[i]);
      // The bytes are widened to int before subtracting, so a result below the expected value
      // gives a negative difference and does not wrap.
      const int32_t d[3] = {got[i].B - want.B, got[i].G - want.G, got[i].R - want.R};
      for (int32_t c : d)
        EXPECT_LE(std::abs(c), tolerance)
            << what << ", colour " << i << ": got (r " << int(got[i].R) << ", g " << int(got[i].G) << ", b "
            << int(got[i].B) << "), want (r " << int(want.R) << ", g " << int(want.G) << ", b " << int(want.B)
            << ")";
    }
  }

  std::unique_ptr<TGLDrawer> F;
};

// At mix 0.5 both tables contribute, so an error in either one would move the result away from the
// input.
TEST_F(GradingShaders, CubeGradeOfTwoIdentitiesGivesBackTheInput) {
  auto a = Table(ctt_Volume), b = Table(ctt_Volume);
  auto picture = New<TColorsTexture>(F->Screen.Get(), false, 255);
  const auto got =
      Run(F->Drawer->ColorGradingShader.Get(), a.Get(), b.Get(), 0.5f, picture.Get(), CLA_WHITE, "identity");
  ExpectCells(
      got, [](const TFColorA& c) { return c; }, 2, "identity, mix 0.5");
}

TEST_F(GradingShaders, MixChoosesBetweenTheTwoTables) {
  auto swap = Table(ctt_Volume, SwapTable()), identity = Table(ctt_Volume);
  auto picture = New<TColorsTexture>(F->Screen.Get(), false, 255);
  TShader* shader = F->Drawer->ColorGradingShader.Get();
  ExpectCells(Run(shader, swap.Get(), identity.Get(), 0, picture.Get(), CLA_WHITE, "mix0"), &Swapped, 2,
              "mix 0: stage 1");
  ExpectCells(
      Run(shader, swap.Get(), identity.Get(), 1, picture.Get(), CLA_WHITE, "mix1"),
      [](const TFColorA& c) { return c; }, 2, "mix 1: stage 2");
}

// The order shows in which channel is halved. Red 200 scaled first becomes 100 and lands in blue;
// scaled after the swap, it would be the old blue that is halved.
TEST_F(GradingShaders, VertexColourScalesTheInputBeforeTheLookUp) {
  auto swap = Table(ctt_Volume, SwapTable()), identity = Table(ctt_Volume);
  auto picture = New<TColorsTexture>(F->Screen.Get(), false, 255);
  // Half red in: after the swap that half is in blue.
  const TFColorA vertex{255, 255, 128, 255};
  const auto got = Run(F->Drawer->ColorGradingShader.Get(), swap.Get(), identity.Get(), 0, picture.Get(),
                       vertex, "vertex");
  ExpectCells(
      got,
      [](const TFColorA& c) {
        return TFColorA{uint8_t(c.R * 128 / 255.0 + 0.5), c.G, c.B, 255};
      },
      2, "vertex colour first");
}

TEST_F(GradingShaders, LinearGradeOfTheFlatIdentityGivesBackTheInput) {
  auto a = Table(ctt_Flat), b = Table(ctt_Flat);
  auto picture = New<TColorsTexture>(F->Screen.Get(), false, 255);
  const auto got =
      Run(F->Drawer->ColorGradeLinearShader.Get(), a.Get(), b.Get(), 0.5f, picture.Get(), CLA_WHITE, "flat");
  ExpectCells(
      got, [](const TFColorA& c) { return c; }, 1, "flat identity");
}

TEST_F(GradingShaders, AnInvertingFilterInvertsTheGradedOutput) {
  auto invert = New<TInvertColor>();
  invert->Init_();
  auto picture = New<TColorsTexture>(F->Screen.Get(), false, 255);
  for (TColoringTexType type : {ctt_Volume, ctt_Flat}) {
    auto a = Table(type), b = Table(type);
    // Only the table on stage 1 gets the filter. At mix 0 the plain one on stage 2 has no say, so
    // the full inversion is expected.
    a->SetTransform(invert.Get());
    TShader* shader =
        (type == ctt_Volume ? F->Drawer->ColorGradingShader : F->Drawer->ColorGradeLinearShader).Get();
    const auto got =
        Run(shader, a.Get(), b.Get(), 0, picture.Get(), CLA_WHITE, type == ctt_Volume ? "cube" : "flat");
    ExpectCells(got, &Inverted, 2, type == ctt_Volume ? "cube, inverted" : "flat, inverted");
  }
}

TEST_F(GradingShaders, PremultipliedFormsGiveTheStraightResultTimesAlpha) {
  auto picture = New<TColorsTexture>(F->Screen.Get(), true, 128);
  const double k = 128 / 255.0;
  {
    auto swap = Table(ctt_Volume, SwapTable()), identity = Table(ctt_Volume);
    const auto got = Run(F->Drawer->ColorGradePremShader.Get(), swap.Get(), identity.Get(), 0, picture.Get(),
                         CLA_WHITE, "cubeprem");
    ExpectCells(
        got, [k](const TFColorA& c) { return Scaled(Swapped(c), k); }, 2, "cube, premultiplied");
  }
  {
    auto invert = New<TInvertColor>();
    invert->Init_();
    auto a = Table(ctt_Flat), b = Table(ctt_Flat);
    // Inversion shows whether alpha is divided out before the grade, which a swap cannot. Red 200
    // at alpha 128 is stored as 100; the right result is (255 - 200) x 0.5 = 28, while inverting
    // the stored value would give 155.
    a->SetTransform(invert.Get());
    const auto got = Run(F->Drawer->ColorGradeLinearPremShader.Get(), a.Get(), b.Get(), 0, picture.Get(),
                         CLA_WHITE, "flatprem");
    ExpectCells(
        got, [k](const TFColorA& c) { return Scaled(Inverted(c), k); }, 2, "flat, premultiplied");
  }
}

TEST_F(GradingShaders, AGradedGroupRecoloursTheItemsContent) {
  auto swap = Table(ctt_Volume, SwapTable());
  TRef<TTestItem> item = New<TTestItem>();
  item->Colorisation = true;
  item->OpacityInheritable = true;
  item->Opacity = 50;
  item->Grade = TColorGradeParams{0, swap.Get(), nullptr, cgt_Cube};  // B missing: the identity
  // Fills the left 40 of the 80 pixels, so the right half shows that the group leaves the
  // background black where the item draws nothing.
  item->Content = [](T3DDrawer* d) { test::FillSceneRect(d, 0, 0, 40, 8, TFColorA{0, 0, 255, 255}); };
  TRef<TTestItem> root = New<TTestItem>();
  root->Content = [&](T3DDrawer* d) {
    d->Clear(CLA_BLACK, false);
    d->DrawItem(item.Get(), F->Full());
  };
  ASSERT_TRUE(F->Drawer->DrawItem(root.Get(), F->Full()));
  TRef<TSysBitmap> frame = F->Frame();
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "group");
  // Red content, swapped to blue, at half opacity over black.
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [](int32_t x, int32_t) {
        return x < 40 ? TFColorA{127, 0, 0, 255} : TFColorA{0, 0, 0, 255};
      },
      "group", test::TPictureCompare{2, 0, true}));
}

}  // namespace
}  // namespace orv
