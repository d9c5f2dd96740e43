// The leaf drawing on the real GL path (SDL's offscreen driver, llvmpipe): boxes through the
// antialiaser, images drawn one to one, preloaded tiles, viewport masks in their four modes and the
// bars around the viewport, read back as pictures (and written beside the test output).

#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "drawing/DrawManager3D3.h"
#include "drawing/tests/PicturesTestSupport.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

using test::DrawOffscreen;
using test::FillSceneRect;
using test::Grey;
using test::Near;
using test::RawAt;
using test::TGLDrawer;
using test::TTestItem;

// The size also bounds the byte ramps below: 4 * 63 = 252 and 4 * 47 = 188 still fit in a uint8_t,
// while a scene wider than 64 would wrap the masks built from 4 * x.
constexpr int32_t W = 64, H = 48;

// Gives each test its own drawer on a W x H screen, so state a test leaves on the drawer, such as
// its antialiaser or image scale, does not reach the next one.
class PicturesGL : public ::testing::Test {
 protected:
  void SetUp() override {
    F = std::make_unique<TGLDrawer>(W, H);
    // Skipping in SetUp keeps the test body from running, so on a machine without the context the
    // tests are reported as skipped instead of failing on an unusable drawer.
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  }
  // The locals of the test body are already gone at this point, so its images, items and frames
  // let go of their references before the drawer does.
  void TearDown() override { F.reset(); }
  // Made on first use and kept in the drawer's own field: later calls get the same object, and it
  // is the one the drawer holds when a test draws through DrawBox.
  TBoxAntialiaser* Antialiaser() {
    if (!F->Drawer->BoxAntialiaser) F->Drawer->BoxAntialiaser = New<TBoxAntialiaser>(F->Screen.Get());
    return F->Drawer->BoxAntialiaser.Get();
  }
  std::unique_ptr<TGLDrawer> F;
};

TEST_F(PicturesGL, AnAntialiasedBoxWithoutEdgesCoversExactlyItsAxes) {
  // The colour's members run blue, green, red, alpha, so this is opaque red; the initialisers in
  // all these tests follow that order.
  const TFColorA red{0, 0, 255, 255};
  const TFColorA k[4] = {red, red, red, red};
  TRef<TSysBitmap> frame = DrawOffscreen(*F, [&](T3DDrawer* d) {
    // The two vectors are the box's full sides, not unit axes. The last argument flags the edges
    // to fade, and 0 leaves all four hard.
    Antialiaser()->Draw(T3DPoint{10, 8, 0}, d->Eye, T3DVector{20, 0, 0}, T3DVector{0, 12, 0}, k[0], k[1],
                        k[2], k[3], 0);
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "flat");
  // The ranges are half open: a side of 20 from x = 10 fills columns 10 to 29, and a side of 12
  // from y = 8 fills rows 8 to 19.
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [&](int32_t x, int32_t y) { return x >= 10 && x < 30 && y >= 8 && y < 20 ? red : CLA_TRANSPARENT; },
      "flat", test::TPictureCompare{1, 0, false}));
}

TEST_F(PicturesGL, AGradientBoxInterpolatesItsCorners) {
  // An affine gradient: red grows to the right, green downward.
  const TFColorA k[4] = {{0, 0, 0, 255}, {0, 0, 240, 255}, {0, 240, 0, 255}, {0, 240, 240, 255}};
  TRef<TSysBitmap> frame = DrawOffscreen(*F, [&](T3DDrawer* d) {
    // The corner colours go in the order origin, end of the first side, end of the second side,
    // far corner. That is why k[1] carries the red and k[2] the green.
    Antialiaser()->Draw(T3DPoint{10, 8, 0}, d->Eye, T3DVector{40, 0, 0}, T3DVector{0, 30, 0}, k[0], k[1],
                        k[2], k[3], 0);
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "gradient");
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [&](int32_t x, int32_t y) {
        if (x < 10 || x >= 50 || y < 8 || y >= 38) return CLA_TRANSPARENT;
        // The expected colour is taken at the pixel's centre, hence the 0.5. Column 10 gives 240 *
        // 0.5 / 40 = 3 and column 49 gives 237, so neither end reaches the corner values 0 and
        // 240.
        return TFColorA{0, uint8_t(std::lround(240 * (y - 8 + 0.5) / 30)),
                        uint8_t(std::lround(240 * (x - 10 + 0.5) / 40)), 255};
      },
      "gradient", test::TPictureCompare{2, 0, false}));
}

TEST_F(PicturesGL, OnlyTheFlaggedEdgeFadesOverAboutOnePixel) {
  const TFColorA white = CLA_WHITE;
  TRef<TSysBitmap> frame = DrawOffscreen(*F, [&](T3DDrawer* d) {
    // Edge flag 1 stands for the left edge alone, the side that runs through the origin along the
    // second vector.
    Antialiaser()->Draw(T3DPoint{10, 8, 0}, d->Eye, T3DVector{20, 0, 0}, T3DVector{0, 12, 0}, white, white,
                        white, white, 1);
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "left");
  // A row in the middle of the box, which covers rows 8 to 19, so the top and bottom edges have no
  // part in the values read along it.
  const int32_t y = 14;
  const uint8_t fringe = RawAt(frame.Get(), 9, y).A;
  // The bounds are wide on purpose of the check: it asks for partial cover, neither empty nor
  // full, and not for one exact alpha.
  EXPECT_GT(fringe, 60) << "the pixel left of the edge is half covered";
  EXPECT_LT(fringe, 200);
  EXPECT_EQ(RawAt(frame.Get(), 8, y).A, 0) << "and only that one";
  EXPECT_EQ(RawAt(frame.Get(), 10, y).A, 255);
  EXPECT_EQ(RawAt(frame.Get(), 29, y).A, 255);
  EXPECT_EQ(RawAt(frame.Get(), 30, y).A, 0) << "the right edge stays hard";
  EXPECT_EQ(RawAt(frame.Get(), 20, 7).A, 0) << "the top edge stays hard";
  EXPECT_EQ(RawAt(frame.Get(), 20, 20).A, 0) << "the bottom edge stays hard";
}

TEST_F(PicturesGL, TheWhiteTextureComesBackAfterTheDeviceDroppedIt) {
  // The antialiaser has to exist before the objects are marked invalid; created afterwards, it
  // would have a fresh texture and the refill would not be exercised.
  TBoxAntialiaser* aa = Antialiaser();
  F->Screen->MarkObjectsInvalid();
  // Makes sure the device texture is really gone, otherwise the draw below would pass without
  // having to restore anything.
  EXPECT_FALSE(aa->WhiteTexture->Texture);
  const TFColorA blue{255, 0, 0, 255};
  TBoxExtParams params = DEFBOXEXTPARAMS;
  params.Color1 = blue;
  // One flagged edge asks for antialiasing. It is the top one, so only the rows around y = 8 can
  // fade.
  params.AntialiasTop = true;
  params.Size = TFloatSize{20, 12};
  TRef<TSysBitmap> frame = DrawOffscreen(*F, [&](T3DDrawer* d) {
    d->DrawBox(T3DPoint{10, 8, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, params);
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "refilled");
  // Both samples lie inside the box and away from the fading top: one near the middle, one in the
  // last row beside the left side. A white texture that came back unfilled would not give the
  // plain colour there.
  EXPECT_TRUE(Near(RawAt(frame.Get(), 20, 14), blue, 1));
  EXPECT_TRUE(Near(RawAt(frame.Get(), 11, 19), blue, 1));
}

TEST_F(PicturesGL, AGradedBoxGoesThroughTheGradingShader) {
  // Identity tables stand in for the missing ones: the colour comes through, premultiplied.
  TBoxExtParams params = DEFBOXEXTPARAMS;
  // Three different channels make a swapped one visible: 40, 120 and 200 times 127 / 255 give
  // 19.9, 59.8 and 99.6, the 20, 60 and 100 expected below.
  params.Color1 = TFColorA{40, 120, 200, 255};
  params.Opacity = 50;
  params.Size = TFloatSize{20, 12};
  // Only the type is set and no table is supplied, which is the case the identity tables cover.
  params.ColorGrade.Type = cgt_Linear;
  TRef<TSysBitmap> frame = DrawOffscreen(*F, [&](T3DDrawer* d) {
    d->DrawBox(T3DPoint{10, 8, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, params);
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "graded");
  // Alpha trunc(255 x 0.5) = 127 over transparent: premultiplied colour x 127 / 255.
  EXPECT_TRUE(Near(RawAt(frame.Get(), 20, 14), TFColorA{20, 60, 100, 127}, 2));
  EXPECT_EQ(RawAt(frame.Get(), 5, 5).A, 0);
}

// ---------------------------------------------------------------------------------------------
// Images

TFColorA Pattern(int32_t x, int32_t y) {
  // Blue depends on x alone and green on y alone, so within 4 x 4 pixels no two are alike and a
  // flip or an offset shows. Red wraps modulo 256 where x + y is 6: 255 - 300 = -45 becomes 211.
  // Source and expectation both call this function, so the wrap cancels out.
  return TFColorA{uint8_t(40 + 60 * x), uint8_t(30 + 70 * y), uint8_t(255 - 50 * (x + y)), 255};
}

TEST_F(PicturesGL, AnImageDrawnOneToOneLandsExactly) {
  TRef<TImage> image = test::FuncImage(4, 4, &Pattern);
  // Texel centres fall on pixel centres at this scale, so the choice of filter must not change the
  // picture.
  for (TFilteringMode mode : {fm_Default, fm_Nearest}) {
    SCOPED_TRACE(int(mode));
    TBitmapExtParams params = DEFBITMAPEXTPARAMS;
    params.Filtering = mode;
    TRef<TSysBitmap> frame = DrawOffscreen(*F, [&](T3DDrawer* d) {
      // The fourth argument is the image's own point that lands on the given position: (9, 5) less
      // (1, 1) puts the top left pixel at (8, 4), where the formula below looks for it.
      d->DrawImage(image.Get(), params, T3DPoint{9, 5, 0}, TFloatPoint{1, 1}, UNIT3DVECTORX, UNIT3DVECTORY);
    });
    ASSERT_TRUE(frame);
    // A name for each mode keeps the second picture from overwriting the first.
    test::SaveFrame(frame.Get(), mode == fm_Nearest ? "nearest" : "default");
    EXPECT_TRUE(test::MatchesFormula(
        frame.Get(),
        [](int32_t x, int32_t y) {
          return x >= 8 && x < 12 && y >= 4 && y < 8 ? Pattern(x - 8, y - 4) : CLA_TRANSPARENT;
        },
        "pattern", test::TPictureCompare{1, 0, false}));
  }
}

TEST_F(PicturesGL, AHalfSizeLevelIsDrawnAtTheImagesSize) {
  // Level 1 of the store holds one texel per 2 x 2 block; each is drawn over its block.
  TRef<TImage> image = test::FuncImage(8, 8, [](int32_t x, int32_t y) { return Pattern(x / 2, y / 2); });
  // Fetches the reduced level itself, so that the expectation below can be built from its real
  // texels rather than from an assumption about how they were averaged.
  TBitmap* level = image->Store->GetBitmap(1, nullptr, TSysBitmap::StaticClass());
  ASSERT_TRUE(level);
  ASSERT_EQ(level->Width, 4);
  TBitmapExtParams params = DEFBITMAPEXTPARAMS;
  // Selects the 4 x 4 level for drawing. The size on screen must still be the image's 8 x 8, which
  // makes each texel cover 2 x 2 pixels.
  params.MipLevel = 1;
  params.Filtering = fm_Nearest;
  params.Opacity = 50;
  TRef<TSysBitmap> frame = DrawOffscreen(*F, [&](T3DDrawer* d) {
    d->DrawImage(image.Get(), params, T3DPoint{16, 8, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY);
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "level1");
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      // Integer division maps screen pixels to texels: x = 4 and x = 5 both read texel 2.
      const TFColorA p = test::PixelAt(level, x / 2, y / 2);
      // Alpha round(50 x 2.55) = 128 over transparent.
      const TFColorA want{uint8_t(p.B * 128 / 255), uint8_t(p.G * 128 / 255), uint8_t(p.R * 128 / 255), 128};
      EXPECT_TRUE(Near(RawAt(frame.Get(), 16 + x, 8 + y), want, 2)) << x << ", " << y;
    }
  // The first pixels right of and below the 8 x 8 area at (16, 8). They stay empty, so the level
  // was not drawn larger than the image.
  EXPECT_EQ(RawAt(frame.Get(), 24, 8).A, 0);
  EXPECT_EQ(RawAt(frame.Get(), 16, 16).A, 0);
}

TEST_F(PicturesGL, ATaggedTextureIsDrawnThroughTheImageScale) {
  // A 16 x 8 texture standing for an image of 32 x 8 pixels (a buffer at half width).
  TRef<test::TFuncTexture> tag =
      New<test::TFuncTexture>(F->Screen.Get(), TSize{16, 8}, [](int32_t x, int32_t y) {
        return TFColorA{0, uint8_t(y * 30), uint8_t(x * 16), 255};
      });
  // Without point filtering, neighbouring texels would blend where the texture is stretched to
  // twice its width, and the paired columns expected below would smear.
  tag->PointFiltering = true;
  // The image's own pixels are black, so a draw that took them instead of the tagged texture could
  // not match the formula.
  TRef<TImage> image = test::FuncImage(32, 8, [](int32_t, int32_t) { return CLA_BLACK; });
  // Copies the reference and detaches the copy, so the tag list is handed a count of its own while
  // the local variable keeps the texture alive for the test.
  image->GetTags()->Add(TRef<test::TFuncTexture>(tag).Detach());
  // Image pixels per texel along x: 32 image pixels over 16 texels.
  F->Drawer->ImageScaleX = 2;
  TBitmapExtParams params = DEFBITMAPEXTPARAMS;
  params.Filtering = fm_Nearest;
  // The source rectangle is given in image pixels, not in texels; the scale takes it down to the
  // texture's width of 16.
  params.SrcRect = TFloatRect{0, 0, 32, 8};
  TRef<TSysBitmap> frame = DrawOffscreen(*F, [&](T3DDrawer* d) {
    d->DrawImage(image.Get(), params, T3DPoint{4, 4, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY);
  });
  F->Drawer->ImageScaleX = 1;
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "tagged");
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [](int32_t x, int32_t y) {
        if (x < 4 || x >= 36 || y < 4 || y >= 12) return CLA_TRANSPARENT;
        // Two screen columns share one texel: x = 8 and x = 9 both give (x - 4) / 2 = 2 and a red
        // of 32. Rows are not scaled.
        return TFColorA{0, uint8_t((y - 4) * 30), uint8_t((x - 4) / 2 * 16), 255};
      },
      "tagged", test::TPictureCompare{1, 0, false}));
}

TEST_F(PicturesGL, PreloadingUploadsEveryTile) {
  TRef<TImage> image = test::FuncImage(700, 300, [](int32_t x, int32_t y) { return Pattern(x % 4, y % 4); });
  // Nothing is drawn in this test, so whatever the tiles hold on the device was put there by this
  // call.
  F->Drawer->PreloadImage(image.Get(), DEFBITMAPEXTPARAMS);
  TMultiTexture6* mt = F->Drawer->TextureSource->GetTexture(image.Get(), TTextureParams{});
  ASSERT_TRUE(mt);
  EXPECT_TRUE(mt->Anisotropic);
  // Stops the test if there is a single tile, since the loop below would then prove nothing about
  // the tiles after the first.
  ASSERT_GT(mt->GetCount(), 1) << "a picture wider than one tile";
  for (int32_t i = 0; i < mt->GetCount(); ++i) {
    auto* tile = static_cast<TTextureTile*>(mt->GetTile(i));
    // Both conditions count: a device texture exists, and no upload is left over for the first
    // draw.
    EXPECT_TRUE(tile->Texture) << i;
    EXPECT_FALSE(tile->NeedsUpload) << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Viewports

// An item filling the whole scene with one colour, or with a function of the pixel.
TRef<TTestItem> Filled(const test::TPixelFunc& pixel) {
  TRef<TTestItem> item = New<TTestItem>();
  // The function is captured by value because the item runs it later, when the argument the caller
  // passed may be gone. It is called once for each pixel of the scene, 64 * 48 = 3072 small
  // rectangles a draw.
  item->Content = [pixel](T3DDrawer* d) {
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        FillSceneRect(d, float(x), float(y), float(x + 1), float(y + 1), pixel(x, y));
  };
  return item;
}

// The overload for a plain colour needs just one rectangle for the whole scene.
TRef<TTestItem> Filled(const TFColorA& c) {
  TRef<TTestItem> item = New<TTestItem>();
  item->Content = [c](T3DDrawer* d) { FillSceneRect(d, 0, 0, W, H, c); };
  return item;
}

// Draws content through mask, where a null mask is allowed, and reads the result back
// premultiplied. Opacity is in percent, mode picks how the mask is used, and shift is in pixels
// for the displacement modes. The three channel factors are fixed at 1, so a test that needs
// others calls DrawViewport itself.
TRef<TSysBitmap> Viewport(TGLDrawer& f, TDrawItem* mask, TDrawItem* content, double opacity, int32_t mode,
                          TFlatVector shift = {0, 0}) {
  return DrawOffscreen(f, [&](T3DDrawer* d) {
    d->DrawViewport(mask, content, nullptr, opacity, mode, shift, {1, 1, 1});
  });
}

TEST_F(PicturesGL, AGreyMaskPassesTheContentWithItsBrightnessAsAlpha) {
  TRef<TTestItem> red = Filled(TFColorA{0, 0, 255, 255});
  TRef<TTestItem> grey = Filled(Grey(128));
  // The mask's 128 of 255 becomes the alpha, and the opaque red is premultiplied by it, hence 128
  // in both red and alpha.
  TRef<TSysBitmap> frame = Viewport(*F, grey.Get(), red.Get(), 100, 0);
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "grey");
  EXPECT_TRUE(Near(RawAt(frame.Get(), 20, 20), TFColorA{0, 0, 128, 128}, 2));

  // A coloured mask also tints: orange over white.
  TRef<TTestItem> white = Filled(CLA_WHITE);
  // The alpha expected below is 255, the mask's strongest channel; an average of the three would
  // give about 128.
  TRef<TTestItem> orange = Filled(TFColorA{0, 128, 255, 255});
  frame = Viewport(*F, orange.Get(), white.Get(), 100, 0);
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "tinted");
  EXPECT_TRUE(Near(RawAt(frame.Get(), 20, 20), TFColorA{0, 128, 255, 255}, 2));

  // Opacity scales the vertex alpha: half of the grey mask's half.
  frame = Viewport(*F, grey.Get(), red.Get(), 50, 0);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(Near(RawAt(frame.Get(), 20, 20), TFColorA{0, 0, 64, 64}, 2));
}

// Red tells the column and blue the row, so a shift along x shows in red and one along y in blue.
// The largest values are 3 * 63 = 189 and 4 * 47 = 188.
TFColorA Ramp(int32_t x, int32_t y) {
  return TFColorA{uint8_t(4 * y), 100, uint8_t(3 * x), 255};
}

TEST_F(PicturesGL, TheNeutralDisplacementMapLeavesTheContentAsItIs) {
  TRef<TTestItem> content = Filled(&Ramp);
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    // The shift is far from zero, so a map that is not neutral would move the content: a single
    // pixel already changes red by 3 or blue by 4.
    TRef<TSysBitmap> frame = Viewport(*F, nullptr, content.Get(), 100, mode, TFlatVector{40, 40});
    ASSERT_TRUE(frame);
    test::SaveFrame(frame.Get(), "neutral" + std::to_string(mode));
    EXPECT_TRUE(test::MatchesFormula(frame.Get(), &Ramp, "neutral", test::TPictureCompare{2, 0, false}));
  }
}

TEST_F(PicturesGL, TheMasksRedShiftsTheContentAlongX) {
  // The mask's red rises to the right: each pixel reads the content (red - 0.5) x 40 pixels away.
  TRef<TTestItem> mask = Filled([](int32_t x, int32_t) { return TFColorA{255, 128, uint8_t(4 * x), 255}; });
  TRef<TTestItem> content = Filled(&Ramp);
  TRef<TSysBitmap> frame = Viewport(*F, mask.Get(), content.Get(), 100, 1, TFlatVector{40, 40});
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "shifted");
  for (int32_t x = 0; x < W; x += 3) {
    SCOPED_TRACE(x);
    // The content's red is 3 per pixel; read at x + 0.5 + shift, clamped to the repeated edge.
    const double shift = (4 * x / 255.0 - 128 / 255.0) * 40;
    // Near the sides the read position leaves the content: x = 0 asks for -20 and x = 60 for 77.6,
    // which the clamp turns into 0 and 63.
    const double at = std::clamp(x + shift, 0.0, double(W - 1));
    EXPECT_NEAR(RawAt(frame.Get(), x, 10).R, 3 * at, 4);
    // The mask's green is the neutral 128, so row 10 keeps its own blue of 4 * 10 = 40.
    EXPECT_NEAR(RawAt(frame.Get(), x, 10).B, 40, 2) << "no shift along y";
  }
}

TEST_F(PicturesGL, TheChromaMapShiftsEachChannelByItsFactor) {
  TRef<TTestItem> mask = Filled(TFColorA{255, 128, 192, 255});  // a shift of 0.25 x 40 = 10 pixels
  TRef<TTestItem> content = Filled([](int32_t x, int32_t) {
    const uint8_t v = uint8_t(3 * x);
    return TFColorA{v, v, v, 255};
  });
  TRef<TSysBitmap> frame = DrawOffscreen(*F, [&](T3DDrawer* d) {
    // The factors belong to red, green and blue in that order, unlike the colour's members, which
    // start with blue.
    d->DrawViewport(mask.Get(), content.Get(), nullptr, 100, 2, TFlatVector{40, 40}, {0, 1, 2});
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "chroma");
  const TFColorA p = RawAt(frame.Get(), 20, 20);
  // The shift is 10.04 pixels, so green is read at column 30 and blue at column 40, giving about
  // 90 and 120 against 60 for the unmoved red.
  const double d = (192 / 255.0 - 128 / 255.0) * 40;
  EXPECT_NEAR(p.R, 3 * 20, 3) << "red not moved";
  EXPECT_NEAR(p.G, 3 * (20 + d), 3);
  EXPECT_NEAR(p.B, 3 * (20 + 2 * d), 3);
}

TEST_F(PicturesGL, AGradientMaskRevealsTheContentAsTheOpacityGrows) {
  // The mask darkens to the right; the content is opaque green.
  TRef<TTestItem> mask = Filled([](int32_t x, int32_t) { return Grey(uint8_t(255 - 4 * x)); });
  TRef<TTestItem> green = Filled(TFColorA{0, 255, 0, 255});
  // Read before the first viewport, so that the check further down compares with the pool as the
  // test found it.
  const int32_t before = F->Drawer->AccumPool->Targets->Count();
  // In this mode the first component of the shift is the width of the soft band in percent: 10
  // means 0.1 of the grey range.
  TRef<TSysBitmap> none = Viewport(*F, mask.Get(), green.Get(), 0, 3, TFlatVector{10, 0});
  TRef<TSysBitmap> half = Viewport(*F, mask.Get(), green.Get(), 50, 3, TFlatVector{10, 0});
  TRef<TSysBitmap> all = Viewport(*F, mask.Get(), green.Get(), 100, 3, TFlatVector{10, 0});
  ASSERT_TRUE(none && half && all);
  test::SaveFrame(none.Get(), "reveal0");
  test::SaveFrame(half.Get(), "reveal50");
  test::SaveFrame(all.Get(), "reveal100");
  EXPECT_GE(F->Drawer->AccumPool->Targets->Count(), std::max(before, 1))
      << "the mask came from the 64-bit pool";
  for (int32_t x = 0; x < W; ++x) {
    SCOPED_TRACE(x);
    // At opacity 0 even the white column x = 0 stays hidden, and at 100 even the darkest one, grey
    // 3 at x = 63, is fully shown. The band must not leave a remainder at either end.
    EXPECT_EQ(RawAt(none.Get(), x, 10).A, 0);
    EXPECT_TRUE(Near(RawAt(all.Get(), x, 10), TFColorA{0, 255, 0, 255}, 2));
    // At 50 % with a band of 0.1: grey above 0.55 shows, below 0.45 does not.
    const double g = (255 - 4 * x) / 255.0;
    // The limits keep 0.01 away from the band. Columns 0 to 28 are checked as shown and 36 to 63
    // as hidden; columns 29 to 35 lie in or next to the band and are not compared.
    if (g > 0.56) {
      EXPECT_TRUE(Near(RawAt(half.Get(), x, 10), TFColorA{0, 255, 0, 255}, 2));
    }
    if (g < 0.44) {
      EXPECT_EQ(RawAt(half.Get(), x, 10).A, 0);
    }
  }
}

TEST_F(PicturesGL, AnUnknownModeComposesAsAGradientOverOpaqueBlack) {
  TRef<TTestItem> green = Filled(TFColorA{0, 255, 0, 255});
  // No mask item: the black mask reveals everything only at full opacity.
  TRef<TSysBitmap> none = Viewport(*F, nullptr, green.Get(), 90, 9, TFlatVector{10, 0});
  TRef<TSysBitmap> all = Viewport(*F, nullptr, green.Get(), 100, 9, TFlatVector{10, 0});
  ASSERT_TRUE(none && all);
  EXPECT_EQ(RawAt(none.Get(), 30, 30).A, 0);
  EXPECT_TRUE(Near(RawAt(all.Get(), 30, 30), TFColorA{0, 255, 0, 255}, 2));
}

TEST_F(PicturesGL, TheHiderPaintsOnlyOutsideTheViewport) {
  TRef<TTestItem> root = New<TTestItem>();
  const TFColorA blue{255, 0, 0, 255};
  root->Content = [&](T3DDrawer* d) {
    d->Clear(CLA_BLACK, false);
    // This colour type has no alpha and starts with blue as well, so it is the same blue as the
    // one expected around the viewport.
    d->DrawHider(TFColor{255, 0, 0});
  };
  TScreenState state = F->Full();
  // Leaves bars of 8 pixels at the left and right and of 6 at the top and bottom, since 64 - 56 =
  // 8 and 48 - 42 = 6.
  state.SceneRect = TFloatRect{8, 6, 56, 42};
  // Drawn straight onto the screen and read with Frame, because DrawOffscreen would set the full
  // state and leave no bars to paint.
  ASSERT_TRUE(F->Drawer->DrawItem(root.Get(), state));
  TRef<TSysBitmap> frame = F->Frame();
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "hider");
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [&](int32_t x, int32_t y) { return x >= 8 && x < 56 && y >= 6 && y < 42 ? CLA_BLACK : blue; }, "hider",
      test::TPictureCompare{0, 0, true}));
}

}  // namespace
}  // namespace orv
