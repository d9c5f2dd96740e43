// The scene drawer's leaf drawing on the recording screen: size helpers, boxes and their corner
// colours, frames, bars around the viewport, the two image paths with their shaders, and what the
// viewport object binds.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/DrawManager3D3.h"
#include "drawing/DrawerShaders.h"
#include "drawing/UnsharpShaders.h"
#include "drawing/tests/PicturesTestSupport.h"
#include "render3d/BaseShaders.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::DrawBounds;
using test::InScene;
using test::TDrawCall;
using test::TFakeDrawer;
using test::TStateCall;

// Min shrinks but does not enlarge, Fit is the largest size inside the box, and Cover the smallest
// that fills it. 400 x 300 in 800 x 800 stays, doubles to 800 x 600, or grows by 800 / 300 to 1067
// x 800. A zero side in either size gives 0 x 0 and no division by zero.
TEST(PictureSizes, ScaleWithTheAspectKept) {
  struct TCase {
    TSize A, B, Min, Fit, Cover;
  } cases[] = {
      {{400, 300}, {800, 800}, {400, 300}, {800, 600}, {1067, 800}},
      {{1600, 1200}, {800, 800}, {800, 600}, {800, 600}, {1067, 800}},
      {{300, 400}, {800, 800}, {300, 400}, {600, 800}, {800, 1067}},
      {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}},
      // A ratio of n.5 rounds to even.
      {{3, 2}, {5, 5}, {3, 2}, {5, 3}, {8, 5}},
      {{0, 300}, {800, 800}, {0, 0}, {0, 0}, {0, 0}},
      {{400, 300}, {800, 0}, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.A.cx << "x" << c.A.cy << " in " << c.B.cx << "x" << c.B.cy);
    EXPECT_EQ(T3DDrawer::MinSizeKeepAspect(c.A, c.B), c.Min);
    EXPECT_EQ(T3DDrawer::FitSizeKeepAspect(c.A, c.B), c.Fit);
    EXPECT_EQ(T3DDrawer::CoverSizeKeepAspect(c.A, c.B), c.Cover);
  }
}

// The corner colours of a box drawn with two triangles (top left, top right, bottom left, bottom right).
std::vector<TFColorA> Corners(const TDrawCall& call) {
  // Two triangles have six vertices, and two of them repeat a corner. Entry 3 is such a repeat, so
  // the fourth corner is read from entry 4. The call must hold at least five vertices.
  const auto& v = call.Vertices;
  return {v[0].Color, v[1].Color, v[2].Color, v[4].Color};
}

const T3DPoint kAt{10, 5, 0};

TEST(BoxDrawing, OpacityFadesTheCornerAlphas) {
  // NaN fails ordinary comparisons, so it needs its own case: it has to end up with the zero and
  // negative opacities, which draw nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    float Opacity;
    int32_t Draws;
    uint8_t Alpha;
  } cases[] = {{100, 1, 255}, {50, 1, 127}, {99.9f, 1, 254}, {0, 0, 0}, {-5, 0, 0}, {nan, 0, 0}};
  // The alpha is cut off and not rounded: 50 % of 255 is 127.5 and gives 127, 99.9 % is 254.7 and
  // gives 254.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Opacity);
    // A new drawer per case, so the number of recorded draws starts at zero.
    TFakeDrawer f;
    TBoxExtParams params = DEFBOXEXTPARAMS;
    params.Color1 = TFColorA{10, 20, 30, 255};
    params.Opacity = c.Opacity;
    InScene(f.Drawer.Get(), f.Full(),
            [&](T3DDrawer* d) { d->DrawBox(kAt, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, params); });
    ASSERT_EQ(int32_t(f.R()->Draws.size()), c.Draws);
    // Without a draw there are no vertices to look at.
    if (c.Draws == 0) continue;
    EXPECT_EQ(f.R()->Draws[0].TextureCount, 0) << "two untextured triangles";
    for (const TFColorA& k : Corners(f.R()->Draws[0])) {
      EXPECT_EQ(k.A, c.Alpha);
      // The opacity goes into alpha alone. Red keeps its value of 30, so the vertex colours stay
      // straight and are not premultiplied.
      EXPECT_EQ(k.R, 30);
    }
  }
}

TEST(BoxDrawing, DirectionsPlaceTheTwoColoursAndTheirMean) {
  // Every channel pair has an odd sum, so each mean shows the rounding: 11 and 100 give 55, 255
  // and 128 give 191.
  const TFColorA s1{11, 20, 201, 255}, s2{100, 51, 0, 128};
  const TFColorA m{55, 35, 100, 191};  // channel means, halves rounded down
  // A corner direction puts Color1 at the named corner, Color2 at the opposite one and the mean at
  // the other two. A side direction gives Color1 to both corners of that side. The centre uses
  // Color1 throughout and leaves Color2 out.
  struct TCase {
    TBoxDirection Direction;
    TFColorA C0, C1, C2, C3;
  } cases[] = {
      {d_TopLeft, s1, m, m, s2},    {d_TopRight, m, s1, s2, m}, {d_BottomRight, s2, m, m, s1},
      {d_BottomLeft, m, s2, s1, m}, {d_Bottom, s2, s2, s1, s1}, {d_Top, s1, s1, s2, s2},
      {d_Left, s1, s2, s1, s2},     {d_Right, s2, s1, s2, s1},  {d_Center, s1, s1, s1, s1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Direction));
    TFakeDrawer f;
    TBoxExtParams params = DEFBOXEXTPARAMS;
    params.Color1 = s1;
    params.Color2 = s2;
    params.Direction = c.Direction;
    params.Size = TFloatSize{20, 10};
    InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
      d->DrawBox(kAt, TFloatPoint{1, 1}, UNIT3DVECTORX, UNIT3DVECTORY, params);
    });
    ASSERT_EQ(f.R()->Draws.size(), 1u);
    const std::vector<TFColorA> got = Corners(f.R()->Draws[0]);
    const TFColorA want[4] = {c.C0, c.C1, c.C2, c.C3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i].Value(), want[i].Value()) << "corner " << i;
    // Size units of the axes from the point one unit before P.
    const TFloatRect b = DrawBounds(f.R()->Draws[0]);
    // The pivot (1, 1) is subtracted from the point (10, 5), which gives 9 and 4; the size 20 x 10
    // then leads to 29 and 14.
    EXPECT_EQ(b.Left, 9);
    EXPECT_EQ(b.Top, 4);
    EXPECT_EQ(b.Right, 29);
    EXPECT_EQ(b.Bottom, 14);
  }
}

TEST(BoxDrawing, ADirectionOutsideTheNineAssertsAndDrawsNothing) {
  TFakeDrawer f;
  TBoxExtParams params = DEFBOXEXTPARAMS;
  // The directions in the table above take up nine values, so 9 is the first one past them.
  params.Direction = TBoxDirection(9);
  // The assertion is printed to standard output and does not end the program, so the text is
  // caught here and the test goes on to check that the draw was dropped.
  test::TStdOutCapture out;
  InScene(f.Drawer.Get(), f.Full(),
          [&](T3DDrawer* d) { d->DrawBox(kAt, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, params); });
  EXPECT_TRUE(out.Contains("Assertion")) << out.Text();
  EXPECT_TRUE(f.R()->Draws.empty());
}

// The alpha is multiplied by itself: 128 x 128 / 255 = 64.25, which gives 64.
TEST(BoxDrawing, AParallelogramCountsItsAlphaTwice) {
  TFakeDrawer f;
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
    d->DrawParallBox(TFloatPoint{10, 10}, TFloatPoint{30, 12}, TFloatPoint{14, 20}, TFColorA{1, 2, 3, 128});
  });
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  for (const TFColorA& k : Corners(f.R()->Draws[0])) EXPECT_EQ(k.A, 64);
  const auto& v = f.R()->Draws[0].Vertices;
  // Three corners are given and the fourth follows from them: (30, 12) + (14, 20) - (10, 10) =
  // (34, 22).
  const T3DPoint want[4] = {{10, 10, 0}, {30, 12, 0}, {14, 20, 0}, {34, 22, 0}};
  const T3DPoint got[4] = {v[0].Position, v[1].Position, v[2].Position, v[4].Position};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(got[i].X, want[i].X) << i;
    EXPECT_FLOAT_EQ(got[i].Y, want[i].Y) << i;
    EXPECT_FLOAT_EQ(got[i].Z, 0) << i;
  }
}

// The frame (bx 2, by 3) around 20 x 10 units at (100, 50): four bars.
std::vector<TFloatRect> BorderBars(bool antialias, TFloatSize border,
                                   std::vector<TDrawCall>* calls = nullptr) {
  // The screen is 200 x 100, so the frame from (100, 50) to (120, 60) lies well inside it.
  TFakeDrawer f(200, 100);
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
    d->DrawBorderBoxes(T3DPoint{100, 50, 0}, UNIT3DVECTORX, UNIT3DVECTORY, TFColorA{0, 0, 255, 255},
                       antialias, ZERROPOINT, border, TFloatSize{20, 10}, 100);
  });
  std::vector<TFloatRect> out;
  for (const TDrawCall& c : f.R()->Draws) out.push_back(DrawBounds(c));
  // Replaces what the caller's list held, so the same list can serve several runs.
  if (calls) *calls = f.R()->Draws;
  return out;
}

TEST(BoxDrawing, BorderBoxesAreFourBarsSmoothedOutside) {
  // One border side of zero or less is enough to drop the whole frame, even when the other side is
  // positive.
  EXPECT_TRUE(BorderBars(true, TFloatSize{0, 3}).empty());
  EXPECT_TRUE(BorderBars(true, TFloatSize{2, -1}).empty());

  std::vector<TDrawCall> calls;
  const std::vector<TFloatRect> plain = BorderBars(false, TFloatSize{2, 3}, &calls);
  ASSERT_EQ(plain.size(), 4u);
  for (const TDrawCall& c : calls) EXPECT_EQ(c.TextureCount, 0) << "no edge smoothed: two triangles";
  // The order is left, right, top, bottom. The side bars take the full height, and the other two
  // run between them from 102 to 118, so no corner is painted twice; with a translucent colour an
  // overlap would show.
  const TFloatRect want[4] = {{100, 50, 102, 60}, {118, 50, 120, 60}, {102, 50, 118, 53}, {102, 57, 118, 60}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(plain[i].Left, want[i].Left);
    EXPECT_FLOAT_EQ(plain[i].Top, want[i].Top);
    EXPECT_FLOAT_EQ(plain[i].Right, want[i].Right);
    EXPECT_FLOAT_EQ(plain[i].Bottom, want[i].Bottom);
  }

  // Smoothed: each bar grows by its fringe on the frame's outer sides only.
  const std::vector<TFloatRect> soft = BorderBars(true, TFloatSize{2, 3}, &calls);
  ASSERT_EQ(soft.size(), 4u);
  for (const TDrawCall& c : calls) EXPECT_EQ(c.TextureCount, 1) << "through the antialiaser";
  // The sides that may grow, in the order of the bars above. An inner side or one that meets
  // another bar must stay sharp, or the fringe would overlap its neighbour or reach into the
  // frame's opening.
  struct TOuter {
    bool Left, Top, Right, Bottom;
  } outer[4] = {{true, true, false, true},
                {false, true, true, true},
                {false, true, false, false},
                {false, false, false, true}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Compares two truths, so it fails both when an outer side does not grow by more than half a
    // unit and when an inner side does.
    EXPECT_EQ(soft[i].Left < want[i].Left - 0.5f, outer[i].Left);
    EXPECT_EQ(soft[i].Top < want[i].Top - 0.5f, outer[i].Top);
    EXPECT_EQ(soft[i].Right > want[i].Right + 0.5f, outer[i].Right);
    EXPECT_EQ(soft[i].Bottom > want[i].Bottom + 0.5f, outer[i].Bottom);
  }
}

TEST(BoxDrawing, EdgesOrAGradeGoThroughTheAntialiaser) {
  TFakeDrawer f;
  TRef<TCustomColorGradeTexture> a = New<TCustomColorGradeTexture>(f.Screen.Get(), ctt_Flat);
  TRef<TCustomColorGradeTexture> b = New<TCustomColorGradeTexture>(f.Screen.Get(), ctt_Flat);
  // A plain box needs no texture. A smoothed edge or a grade of either kind sends it through the
  // antialiaser, which draws with a white texture so that the box colour comes from the vertices.
  struct TCase {
    const char* What;
    bool Left;
    TColorGradeType Grade;
    std::string Shader;
  } cases[] = {{"plain", false, cgt_None, ""},
               {"left edge", true, cgt_None, BASE1},
               {"cube grade", false, cgt_Cube, COLORGRADEPREM},
               {"linear grade", false, cgt_Linear, COLORGRADELINEARPREM}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The drawer and its two tables are shared by the cases, so the records of the case before
    // have to go first.
    f.R()->Draws.clear();
    f.R()->StateCalls.clear();
    TBoxExtParams params = DEFBOXEXTPARAMS;
    params.Color1 = TFColorA{0, 0, 255, 255};
    params.AntialiasLeft = c.Left;
    params.ColorGrade = TColorGradeParams{0.25f, a.Get(), b.Get(), c.Grade};
    InScene(f.Drawer.Get(), f.Full(),
            [&](T3DDrawer* d) { d->DrawBox(kAt, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, params); });
    ASSERT_EQ(f.R()->Draws.size(), 1u);
    const TDrawCall& call = f.R()->Draws[0];
    if (c.Shader.empty()) {
      EXPECT_EQ(call.TextureCount, 0);
      continue;
    }
    EXPECT_EQ(call.TextureCount, 1) << "the white texture";
    ASSERT_TRUE(f.Drawer->BoxAntialiaser);
    // The case with just a smoothed edge ends here, as it has no tables or mix to look for.
    if (c.Grade == cgt_None) continue;
    EXPECT_EQ(call.Shader, c.Shader);
    // Tables on stages 1 and 2, the mix in constant 0; afterwards the shader goes and the stages clear.
    std::vector<std::string> kinds;
    // Constants other than number 0 are left out of the list, so it shows the order of the
    // bindings and the mix and does not depend on what else is set.
    for (const TStateCall& s : f.R()->StateCalls)
      if (s.Kind != "constant" || s.Stage == 0) kinds.push_back(s.Kind + std::to_string(s.Stage));
    EXPECT_EQ(kinds, (std::vector<std::string>{"shader0", "stage1", "stage2", "constant0", "shader0",
                                               "stage1", "stage2"}));
    EXPECT_EQ(test::ConstantsOf(f.R(), 0).back(), std::vector<float>{0.25f});
    // Each shader that is pushed must be popped again, or later drawing would run under the box's
    // shader.
    EXPECT_EQ(f.Drawer->ShaderStack->Count(), 0);
  }
}

TEST(BoxDrawing, TheWhiteTextureComesBackFromItsBitmap) {
  TFakeDrawer f;
  TRef<TBoxAntialiaser> aa = New<TBoxAntialiaser>(f.Screen.Get());
  ASSERT_TRUE(aa->WhiteTexture->Texture) << "made at creation";
  EXPECT_EQ(aa->WhiteBitmap->Width, 256);
  EXPECT_EQ(aa->WhiteTexture->Size, (TSize{256, 256}));
  // Drops the device texture, as happens when the device objects are lost. The next GetTexture has
  // to make a new one and fill it again from WhiteBitmap.
  aa->WhiteTexture->Clear3DObjects();
  T3DTexture* again = aa->WhiteTexture->GetTexture();
  ASSERT_TRUE(again);
  // The cast holds because the fake screen makes its surfaces of this type. Reading the first and
  // the last pixel shows that the whole 256 x 256 area was filled.
  auto* surface = static_cast<test::TFakeSurface*>(again->GetSurface(0));
  EXPECT_EQ(surface->Pixel(0, 0).Value(), CLA_WHITE.Value());
  EXPECT_EQ(surface->Pixel(255, 255).Value(), CLA_WHITE.Value());
}

// ---------------------------------------------------------------------------------------------
// Images

// A device texture made elsewhere, carried in an image's tags.
class TTagTexture : public TCustomTexture {
 public:
  using TCustomTexture::TCustomTexture;
  // Nothing is uploaded, since the tests look at coordinates, colours and settings and not at the
  // texels.
  void DoUpdateTexture(TSysBitmap*) override {}
};

TRef<TImage> PlainImage(int32_t w, int32_t h) {
  // Column and row go into blue and green, so pixels differ from each other. Both would wrap past
  // 255, which the small images here do not reach.
  return test::FuncImage(w, h, [](int32_t x, int32_t y) { return TFColorA{uint8_t(x), uint8_t(y), 9, 255}; });
}

TEST(ImageDrawing, TheStorePathDrawsTheLevelAtItsFullSize) {
  TFakeDrawer f(400, 200);
  TRef<TImage> image = PlainImage(64, 32);
  // An empty source rectangle means the whole image. A mip level changes which texels are used but
  // not the size on the screen: 64 x 32 from (90, 94) at level 0 and level 1 alike. A source
  // rectangle is given in full-size pixels and keeps its place: 100 - 10 + 8 = 98, and 32 pixels
  // further 130.
  struct TCase {
    int32_t Mip;
    TFloatRect Src;
    TFloatRect Want;  // on the screen, unit axes at (100, 100) with the pivot (10, 6)
  } cases[] = {
      {0, {0, 0, 0, 0}, {90, 94, 154, 126}},
      {1, {0, 0, 0, 0}, {90, 94, 154, 126}},
      {1, {8, 4, 40, 20}, {98, 98, 130, 114}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mip);
    f.R()->Draws.clear();
    TBitmapExtParams params = DEFBITMAPEXTPARAMS;
    params.MipLevel = c.Mip;
    params.SrcRect = c.Src;
    params.Opacity = 50;
    params.Colorize = false;
    params.Filtering = fm_Nearest;
    InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
      d->DrawImage(image.Get(), params, T3DPoint{100, 100, 0}, TFloatPoint{10, 6}, UNIT3DVECTORX,
                   UNIT3DVECTORY);
    });
    ASSERT_FALSE(f.R()->Draws.empty());
    // Starts inside out so that the first rectangle replaces it. The union is taken because the
    // image may be drawn in more than one piece.
    TFloatRect b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const TDrawCall& call : f.R()->Draws) {
      const TFloatRect r = DrawBounds(call);
      b = TFloatRect{std::min(b.Left, r.Left), std::min(b.Top, r.Top), std::max(b.Right, r.Right),
                     std::max(b.Bottom, r.Bottom)};
      // Here 127.5 is rounded up to 128, whereas boxes and tagged textures cut it off to 127.
      for (const TVertexParams& v : call.Vertices) EXPECT_EQ(v.Color.A, 128) << "round(50 x 2.55)";
    }
    EXPECT_NEAR(b.Left, c.Want.Left, 1e-3);
    EXPECT_NEAR(b.Top, c.Want.Top, 1e-3);
    EXPECT_NEAR(b.Right, c.Want.Right, 1e-3);
    EXPECT_NEAR(b.Bottom, c.Want.Bottom, 1e-3);
    // Asks the texture source for the same image and level, to read the settings the draw left on
    // that texture.
    TMultiTexture6* mt =
        f.Drawer->TextureSource->GetTexture(image.Get(), TTextureParams{c.Mip, 1, 1, false, false});
    ASSERT_TRUE(mt);
    EXPECT_EQ(mt->Alpha, 128);
    EXPECT_TRUE(mt->PointFiltering);
    EXPECT_TRUE(mt->Anisotropic);
    EXPECT_FALSE(mt->UseTint);
  }
}

TEST(ImageDrawing, TheTintFollowsColorizeOrAGrade) {
  TFakeDrawer f;
  TRef<TImage> image = PlainImage(16, 16);
  // Either reason is enough for the tint: the colorize flag or a grade of any kind, even without
  // tables.
  struct TCase {
    bool Colorize;
    TColorGradeType Grade;
    bool Tint;
  } cases[] = {
      {false, cgt_None, false}, {true, cgt_None, true}, {false, cgt_Cube, true}, {false, cgt_Linear, true}};
  for (const TCase& c : cases) {
    TBitmapExtParams params = DEFBITMAPEXTPARAMS;
    params.Colorize = c.Colorize;
    params.ColorizeColor = TFColor{1, 2, 3};
    params.ColorGrade.Type = c.Grade;
    params.Antialias = true;
    InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
      d->DrawImage(image.Get(), params, kAt, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY);
    });
    TMultiTexture6* mt = f.Drawer->TextureSource->GetTexture(image.Get(), TTextureParams{});
    ASSERT_TRUE(mt);
    EXPECT_EQ(mt->UseTint, c.Tint);
    // The colour is handed over in every case, also when UseTint is off. Red is the third field of
    // the colour, hence 3.
    EXPECT_EQ(mt->Tint.R, 3);
    EXPECT_TRUE(mt->AntialiasEdges);
    EXPECT_EQ(mt->Alpha, 255);
  }
}

TEST(ImageDrawing, ATaggedTextureIgnoresTheStoreAndUsesTheImageScale) {
  TFakeDrawer f(400, 200);
  TRef<TImage> image = PlainImage(64, 32);
  TRef<TTagTexture> tag = New<TTagTexture>(f.Screen.Get());
  tag->SetSize(TSize{32, 32});
  // The copy is detached, so the tag list receives a reference of its own and tag stays valid for
  // the checks below.
  image->GetTags()->Add(TRef<TTagTexture>(tag).Detach());
  f.Drawer->ImageScaleX = 2;
  TBitmapExtParams params = DEFBITMAPEXTPARAMS;
  // A level and a source rectangle that would matter to the store path. The tagged texture is
  // drawn without regard to the level.
  params.MipLevel = 3;
  params.Opacity = 50;
  params.SrcRect = TFloatRect{8, 4, 40, 20};
  params.Filtering = fm_Nearest;
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
    d->DrawImage(image.Get(), params, T3DPoint{100, 100, 0}, TFloatPoint{10, 6}, UNIT3DVECTORX,
                 UNIT3DVECTORY);
  });
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  const TDrawCall& call = f.R()->Draws[0];
  EXPECT_EQ(call.TextureCount, 1);
  // This path cuts 127.5 off to 127, which also tells it apart from the store path with its 128.
  for (const TVertexParams& v : call.Vertices) EXPECT_EQ(v.Color.A, 127) << "trunc(50 x 2.55)";
  // x: source 4..20 around the pivot 5, each texel 2 units wide; y as given.
  const TFloatRect b = DrawBounds(call);
  // The scale of 2 halves the source 8..40 to 4..20 and the pivot 10 to 5. The left edge is 100 +
  // (4 - 5) x 2 = 98 and the right 100 + (20 - 5) x 2 = 130. In y there is no scale: 100 + 4 - 6 =
  // 98 and 100 + 20 - 6 = 114.
  EXPECT_FLOAT_EQ(b.Left, 98);
  EXPECT_FLOAT_EQ(b.Right, 130);
  EXPECT_FLOAT_EQ(b.Top, 98);
  EXPECT_FLOAT_EQ(b.Bottom, 114);
  // Texture coordinates of the source rectangle 4..20 in a 32-texel texture.
  float u0 = 1e9f, u1 = -1e9f;
  for (const TVertexParams& v : call.Vertices) {
    u0 = std::min(u0, v.TexCoords[0].X);
    u1 = std::max(u1, v.TexCoords[0].X);
  }
  EXPECT_FLOAT_EQ(u0, 4.0f / 32);
  EXPECT_FLOAT_EQ(u1, 20.0f / 32);
  EXPECT_TRUE(tag->PointFiltering);
  EXPECT_EQ(GetTexStore(image.Get(), false), nullptr) << "the texture store is not asked";

  // Without a source rectangle the image's own size is drawn.
  f.R()->Draws.clear();
  // Back to one texel per unit, so the size below is not affected by the scale.
  f.Drawer->ImageScaleX = 1;
  params.SrcRect = TFloatRect{0, 0, 0, 0};
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
    d->DrawImage(image.Get(), params, T3DPoint{100, 100, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY);
  });
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  const TFloatRect whole = DrawBounds(f.R()->Draws[0]);
  // The width is that of the image, 64, and not that of the tagged texture, which is 32 x 32.
  EXPECT_FLOAT_EQ(whole.Right - whole.Left, 64);
  EXPECT_FLOAT_EQ(whole.Bottom - whole.Top, 32);
}

TEST(ImageDrawing, TheShaderFollowsTheGradeAndPremultiplication) {
  TFakeDrawer f(200, 100);
  TRef<TImage> image = PlainImage(16, 16);
  // A grade comes first, then premultiplication, then the draw mode. So mode 2 together with a
  // cube grade still gives the grading shader, and mode 2 on a premultiplied image gives the
  // premultiplied one; the height map needs neither of the two.
  struct TCase {
    const char* What;
    TColorGradeType Grade;
    bool Premultiplied;
    int32_t DrawMode;
    std::string Shader;  // empty: the screen's own
  } cases[] = {
      {"cube, premultiplied", cgt_Cube, true, 0, COLORGRADEPREM},
      {"cube", cgt_Cube, false, 2, COLORGRADING},
      {"linear, premultiplied", cgt_Linear, true, 0, COLORGRADELINEARPREM},
      {"linear", cgt_Linear, false, 0, COLORGRADELINEAR},
      {"premultiplied", cgt_None, true, 2, PREMUL4},
      {"height map", cgt_None, false, 2, HEIGHTMAP},
      {"plain", cgt_None, false, 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    f.R()->Draws.clear();
    f.R()->StateCalls.clear();
    TBitmapExtParams params = DEFBITMAPEXTPARAMS;
    params.ColorGrade.Type = c.Grade;  // no tables: the identity tables stand in
    params.ColorGrade.Mix = 0.5f;
    params.Premultiplied = c.Premultiplied;
    params.DrawMode = c.DrawMode;
    InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
      d->DrawImage(image.Get(), params, kAt, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY);
    });
    ASSERT_FALSE(f.R()->Draws.empty());
    if (c.Shader.empty()) {
      EXPECT_TRUE(test::BoundShaders(f.R()).empty());
    } else {
      EXPECT_EQ(f.R()->Draws[0].Shader, c.Shader);
      // Exactly two bindings: the shader, then none. A second empty name or a missing one would
      // mean that the draw does not restore what it found.
      EXPECT_EQ(test::BoundShaders(f.R()), (std::vector<std::string>{c.Shader, ""}));
    }
    const auto c0 = test::ConstantsOf(f.R(), 0);
    if (c.Grade != cgt_None) {
      // Constant 0 has two uses: the mix for a grade, the size of a texel for the height map. It
      // is written once per draw.
      EXPECT_EQ(c0, (std::vector<std::vector<float>>{{0.5f}}));
    } else if (c.DrawMode == 2 && !c.Premultiplied) {
      // One texel of the target pool's size (200 x 100 rounds up to 256 x 128).
      EXPECT_EQ(c0, (std::vector<std::vector<float>>{{1.0f / 256, 1.0f / 128}}));
    }
    EXPECT_EQ(f.Drawer->ShaderStack->Count(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Bars and viewports

TEST(ViewportBars, TheHiderClearsTheFourStripsOutsideTheViewport) {
  TFakeDrawer f(64, 32);
  TScreenState state = f.Full();
  // The top edge lies at 4.4 on purpose, to show that the strips are set to whole pixels: it
  // becomes 4.
  state.SceneRect = TFloatRect{8, 4.4f, 56, 28};
  InScene(f.Drawer.Get(), state, [&](T3DDrawer* d) { d->DrawHider(TFColor{10, 20, 30}); });
  ASSERT_EQ(f.R()->Clears.size(), 4u);
  // The order is top, left, right, bottom. The strips reach one pixel past the 64 x 32 screen,
  // hence -1, 65 and 33. Top and bottom take the full width, and the side strips fill the rows 4
  // to 28 between them.
  const TRect want[4] = {{-1, -1, 65, 4}, {-1, 4, 8, 28}, {56, 4, 65, 28}, {-1, 28, 65, 33}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(f.R()->Clears[size_t(i)].Rects.size(), 1u);
    EXPECT_EQ(f.R()->Clears[size_t(i)].Rects[0], want[i]) << i;
    EXPECT_EQ(f.R()->Clears[size_t(i)].Color.Value(), (TFColorA{10, 20, 30, 255}.Value()));
  }
  // A viewport filling the screen leaves only the strips beyond it, one pixel wide.
  f.R()->Clears.clear();
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) { d->DrawHider(TFColor{10, 20, 30}); });
  ASSERT_EQ(f.R()->Clears.size(), 4u);
  // The left strip runs from -1 to 0 and so lies wholly off the screen. The four clears are still
  // issued.
  EXPECT_EQ(f.R()->Clears[1].Rects[0], (TRect{-1, 0, 0, 32}));
}

class TNoShaderEngine : public test::TFakeEngine {
 public:
  // Answers the same for whichever shader is asked about, so the viewport finds no way to compose
  // its picture.
  TShaderAwaliability CanUseShader(int32_t) override { return sha_None; }
};

TEST(Viewports, NothingIsDrawnWithoutShaders) {
  TFakeDrawer f;
  // The engine in use has to go first, so that the next one is made by the function set below.
  Free3DEngine();
  ALLOCENGINE = [] { return TRef<T3DEngine>(New<TNoShaderEngine>()); };
  TRef<test::TTestItem> content = New<test::TTestItem>();
  InScene(f.Drawer.Get(), f.Full(), [&](T3DDrawer* d) {
    d->DrawViewport(nullptr, content.Get(), nullptr, 100, 0, TFlatVector{5, 5}, {1, 1, 1});
  });
  // The check comes before any work: the content is not drawn, not even into an off-screen target,
  // and the shift keeps its old value.
  EXPECT_EQ(content->Draws, 0);
  EXPECT_TRUE(f.R()->Draws.empty());
  EXPECT_EQ(f.Drawer->ViewportShift.X, 0) << "left as it was";
}

// What one viewport draw binds and which pools lend its targets.
struct TViewportRun {
  // The constructor does the whole run, so a test only reads the records afterwards. The screen is
  // 200 x 100, which gives pool targets of 256 x 128.
  explicit TViewportRun(int32_t mode, double opacity = 50, TFlatVector shift = {20, 10}) : F(200, 100) {
    Content = New<test::TTestItem>();
    Mask = New<test::TTestItem>();
    Mask->Content = [this](T3DDrawer* d) { MaskTarget = FakeTarget(d); };
    InScene(F.Drawer.Get(), F.Full(), [&](T3DDrawer* d) {
      // Emptied inside the scene, after whatever its start has recorded, so that just the calls of
      // the viewport draw remain.
      F.R()->StateCalls.clear();
      F.R()->Clears.clear();
      F.R()->Draws.clear();
      d->DrawViewport(Mask.Get(), Content.Get(), nullptr, opacity, mode, shift, {0.5f, 1, 1.5f});
    });
  }
  static T3DSurface* FakeTarget(T3DDrawer* d) { return test::FakeRenderer(d->Screen)->GetRenderTarget(); }
  TFakeDrawer F;
  TRef<test::TTestItem> Content, Mask;
  T3DSurface* MaskTarget = nullptr;
};

TEST(Viewports, EachModeComposesThroughItsShader) {
  // Modes 0 to 2 have shaders of their own, and 3, 7 and -1 all go to the gradient mask. The shift
  // reaches modes 1 and 2 as a share of the pool target: 20 / 256 and 10 / 128. For the gradient,
  // 0.6 is the opacity 0.5 times 1 + 0.2, and 5 is 1 / 0.2.
  struct TCase {
    int32_t Mode;
    std::string Shader;
    bool AccumMask;
    bool BlackMask;  // the mask starts cleared to opaque black (else the neutral shift is filled in)
    std::vector<float> C0;
  } cases[] = {
      {0, PREMUL3, false, true, {}},
      {1, NORMALMAP, false, false, {20.0f / 256, 10.0f / 128}},
      {2, CHROMAMAP, false, false, {20.0f / 256, 10.0f / 128}},
      // w = 0.2, t = 0.5: (1 - 0.6, 1 - 0.6 + 0.2, 5)
      {3, GRADMASK, true, true, {0.4f, 0.6f, 5}},
      {7, GRADMASK, false, true, {0.4f, 0.6f, 5}},
      {-1, GRADMASK, false, true, {0.4f, 0.6f, 5}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    TViewportRun run(c.Mode);
    EXPECT_EQ(run.Content->Draws, 1);
    EXPECT_EQ(run.Mask->Draws, 1);
    // The composition comes last, after the draws that prepare the mask and the content.
    const TDrawCall& last = run.F.R()->Draws.back();
    EXPECT_EQ(last.Shader, c.Shader);
    EXPECT_EQ(last.TextureCount, 2) << "the mask on stage 0, the content on stage 1";
    // Modes 0 to 2 carry the opacity in the vertex alpha. The gradient modes have it in constant 0
    // already, so their alpha stays 255 and it is not applied twice.
    uint8_t alpha = c.Mode == 0 || c.Mode == 1 || c.Mode == 2 ? 128 : 255;  // round(50 x 2.55)
    for (const TVertexParams& v : last.Vertices) EXPECT_EQ(v.Color.A, alpha);
    bool black = false;
    for (const test::TClearCall& k : run.F.R()->Clears) black = black || k.Color.Value() == CLA_BLACK.Value();
    EXPECT_EQ(black, c.BlackMask);
    const auto c0 = test::ConstantsOf(run.F.R(), 0);
    if (!c.C0.empty()) {
      ASSERT_FALSE(c0.empty());
      ASSERT_EQ(c0.back().size(), c.C0.size());
      for (size_t i = 0; i < c.C0.size(); ++i) EXPECT_NEAR(c0.back()[i], c.C0[i], 1e-6) << i;
    }
    // Mode 2 also needs the three channel factors, which go into constant 1 unchanged.
    if (c.Mode == 2) {
      EXPECT_EQ(test::ConstantsOf(run.F.R(), 1).back(), (std::vector<float>{0.5f, 1, 1.5f}));
    }
    // Counts the targets the pool owns, lent or not. Mode 3 alone draws its mask into one from
    // this pool, and the target stays there for later use.
    EXPECT_EQ(run.F.Drawer->AccumPool->Targets->Count(), c.AccumMask ? 1 : 0);
    // Each target borrowed during the draw must be back, or the pools would grow with every frame.
    EXPECT_EQ(run.F.Drawer->TargetPool->LentCount() + run.F.Drawer->AccumPool->LentCount(), 0);
    EXPECT_EQ(run.F.Drawer->ShaderStack->Count(), 0);
    // The shift is left set after the draw, unlike the shader and the targets.
    EXPECT_EQ(run.F.Drawer->ViewportShift.X, 20);
  }
}

TEST(Viewports, TheEditorShowsTheContentUnmaskedOutsideTheSlide) {
  class TEditorItem : public test::TTestItem {
   public:
    // The same item as in the other run except for this answer, so a difference in the draws comes
    // from the editor alone.
    bool IsInEditor() override { return true; }
  };
  for (bool editor : {false, true}) {
    SCOPED_TRACE(editor);
    TFakeDrawer f(200, 100);
    TRef<test::TTestItem> content =
        editor ? TRef<test::TTestItem>(New<TEditorItem>()) : New<test::TTestItem>();
    TScreenState state = f.Full();
    // On a view of 200 x 100 this leaves a margin on all four sides, so none of the strips is
    // empty.
    state.SceneRect = TFloatRect{20, 10, 180, 90};  // the slide inside the editor's view
    InScene(f.Drawer.Get(), state, [&](T3DDrawer* d) {
      f.R()->Draws.clear();
      d->DrawViewport(nullptr, content.Get(), nullptr, 100, 1, TFlatVector{5, 5}, {1, 1, 1});
    });
    // The neutral map, the enlarged copy, then (in the editor) the four strips, and the composition.
    int32_t whole = 0;
    for (const TDrawCall& c : f.R()->Draws) {
      const TFloatRect b = DrawBounds(c);
      // Adds one for a draw with a single texture that covers a whole pool target of 256 x 128.
      // The composition is not counted, as it has two textures.
      whole += c.TextureCount == 1 && b.Right - b.Left == 256 && b.Bottom - b.Top == 128;
    }
    // One such draw is the enlarged copy. In the editor the four strips come on top, which makes
    // 5.
    EXPECT_EQ(whole, editor ? 5 : 1) << "the strips draw the content one to one";
    EXPECT_EQ(f.R()->Draws.back().Shader, NORMALMAP);
    EXPECT_EQ(f.Drawer->TargetPool->LentCount(), 0);
  }
}

TEST(Viewports, AnItemThatRaisesGivesEveryTargetBack) {
  // A composed mask, a shifted one and the accumulated gradient: three ways of borrowing targets,
  // each of which has to clean up after the exception.
  for (int32_t mode : {0, 1, 3}) {
    SCOPED_TRACE(mode);
    TFakeDrawer f(200, 100);
    TRef<test::TTestItem> content = New<test::TTestItem>();
    TRef<test::TTestItem> mask = New<test::TTestItem>();
    mask->Content = [](T3DDrawer*) { throw Exception("mask failed"); };
    // Taken before the scene begins, as the measure for the depth of the target stack afterwards.
    const int32_t depth = f.Screen->GetRTCount();
    // The exception has to pass through DrawViewport and the scene to the caller. Swallowing it on
    // the way would fail the test just as a leaked target would.
    EXPECT_THROW(
        InScene(
            f.Drawer.Get(), f.Full(),
            [&](T3DDrawer* d) {
              d->DrawViewport(mask.Get(), content.Get(), nullptr, 100, mode, TFlatVector{5, 5}, {1, 1, 1});
            }),
        Exception);
    EXPECT_EQ(f.Drawer->TargetPool->LentCount() + f.Drawer->AccumPool->LentCount(), 0);
    // The scene must be closed during unwinding too, or the next one would count as nested.
    EXPECT_EQ(f.Screen->SceneLevel, 0);
    EXPECT_LE(f.Screen->GetRTCount(), std::max(depth, 1));
    EXPECT_EQ(f.Drawer->ShaderStack->Count(), 0);
  }
}

}  // namespace
}  // namespace orv
