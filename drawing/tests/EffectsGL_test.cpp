// The drawer's offscreen effects on the real GL path (SDL's offscreen driver, llvmpipe): motion blur
// summing sub-frames in half floats, an offscreen background drawn back at half opacity, items
// blurred by their blur type, a sharpened item and a blurred stretch of the frame, read back.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "drawing/DrawManager3D3.h"
#include "drawing/tests/PicturesTestSupport.h"

namespace orv {
namespace {

using test::FillSceneRect;
using test::Grey;
using test::Near;
using test::RawAt;
using test::TGLDrawer;
using test::TTestItem;

constexpr int32_t W = 96, H = 64;

class EffectsGL : public ::testing::Test {
 protected:
  void SetUp() override {
    F = std::make_unique<TGLDrawer>(W, H);
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  }
  void TearDown() override { F.reset(); }
  // The root: black, then Content; the frame read back.
  TRef<TSysBitmap> Frame(const std::function<void(T3DDrawer*)>& content) {
    TRef<TTestItem> root = New<TTestItem>();
    root->Content = [&](T3DDrawer* d) {
      d->Clear(CLA_BLACK, false);
      content(d);
    };
    if (!F->Drawer->DrawItem(root.Get(), F->Full())) return nullptr;
    return F->Frame();
  }
  // Sub-frames of the given greys summed with the weight W as the engine's root item does.
  TRef<TSysBitmap> MotionFrames(std::vector<uint8_t> greys, double w) {
    return Frame([&](T3DDrawer* d) {
      d->StartMotionBlur();
      for (size_t i = 0; i < greys.size(); ++i) {
        TRef<TTestItem> sub = New<TTestItem>();
        const uint8_t g = greys[i];
        sub->Content = [g](T3DDrawer* dr) { FillSceneRect(dr, 0, 0, W, H, Grey(g)); };
        d->DrawItem(sub.Get(), F->Full());
        const bool last = i + 1 == greys.size();
        d->MotionBlurStep(1 / w, last ? w / double(greys.size()) : 1);
      }
      d->EndMotionBlur();
    });
  }
  std::unique_ptr<TGLDrawer> F;
};

TEST_F(EffectsGL, MotionBlurShowsTheMeanOfItsSubFrames) {
  for (double w : {1.0, 4.0}) {
    SCOPED_TRACE(w);
    TRef<TSysBitmap> frame = MotionFrames({0, 64, 128, 255}, w);
    ASSERT_TRUE(frame);
    test::SaveFrame(frame.Get(), "mean" + std::to_string(int(w)));
    EXPECT_TRUE(test::MatchesFormula(
        frame.Get(), [](int32_t, int32_t) { return Grey(112); }, "mean", test::TPictureCompare{2, 0, true}));
  }
  EXPECT_EQ(F->Drawer->AccumPool->LentCount(), 0);
}

TEST_F(EffectsGL, SumsAboveOneSurviveInTheAccumulator) {
  // With the weight 1 the partial sums of white reach 3 before the last step scales them back.
  TRef<TSysBitmap> frame = MotionFrames({255, 255, 255, 255}, 1);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(), [](int32_t, int32_t) { return Grey(255); }, "white", test::TPictureCompare{2, 0, true}));
}

TEST_F(EffectsGL, AnOffscreenBackgroundIsDrawnBackWithItsAlpha) {
  TRef<TSysBitmap> frame = Frame([&](T3DDrawer* d) {
    TRef<TRenderTargetTexture> layer = d->StartCustEffBg();
    ASSERT_TRUE(layer);
    d->Screen->SetScreenState(F->Full());
    FillSceneRect(d, 0, 0, W / 2, H, CLA_WHITE);
    d->EndCustEffBg();
    d->DrawTargetWithAlpha(std::move(layer), 128, F->Full());
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "layer");
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(), [](int32_t x, int32_t) { return x < W / 2 ? Grey(128) : CLA_BLACK; }, "layer",
      test::TPictureCompare{2, 0, true}));
  EXPECT_EQ(F->Drawer->TargetPool->LentCount(), 0);
}

// An item with a blur of its own showing a white square (16, 16)..(48, 48) through the drawer.
class TSquare : public TTestItem {
 public:
  float GetBlur() override { return Blur; }
  int32_t GetBlurType() override { return Type; }
  void DrawTo(T3DDrawer* d) override {
    TBoxExtParams params = DEFBOXEXTPARAMS;
    params.Color1 = Color;
    params.Size = TFloatSize{32, 32};
    d->DrawBox(T3DPoint{16, 16, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, params);
  }
  float Blur = 0;
  int32_t Type = 1;
  TFColorA Color = CLA_WHITE;
};

TEST_F(EffectsGL, BlurredItemsSpreadAcrossTheirEdges) {
  for (int32_t type : {1, 0, 2, 3, 4, 5}) {
    SCOPED_TRACE(type);
    TRef<TSquare> square = New<TSquare>();
    square->Blur = 16000;  // 16 pixels at one pixel per unit
    square->Type = type;
    TRef<TSysBitmap> frame = Frame([&](T3DDrawer* d) { d->DrawItem(square.Get(), F->Full()); });
    ASSERT_TRUE(frame);
    test::SaveFrame(frame.Get(), "type" + std::to_string(type));
    const uint8_t inside = RawAt(frame.Get(), 32, 32).G, edge = RawAt(frame.Get(), 16, 32).G;
    const uint8_t outside = RawAt(frame.Get(), 12, 32).G;
    EXPECT_GT(inside, 200);
    EXPECT_GT(edge, 40) << "the edge is soft";
    EXPECT_LT(edge, 220);
    EXPECT_GT(outside, 0) << "the square spreads beyond its edge";
    EXPECT_EQ(RawAt(frame.Get(), 90, 60).G, 0) << "and not far";
    EXPECT_EQ(F->Drawer->TargetPool->LentCount(), 0);
  }
}

TEST_F(EffectsGL, ASharpenedItemOvershootsItsEdges) {
  TRef<TSquare> square = New<TSquare>();
  square->Color = Grey(128);
  square->Blur = -10000;  // 100 % at one pixel per unit: a step of 32 overshoots by 32
  TRef<TSysBitmap> frame = Frame([&](T3DDrawer* d) { d->DrawItem(square.Get(), F->Full()); });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "sharpened");
  // The sharpened picture is premultiplied grey over transparent: inside the edge it brightens, just
  // outside it darkens below the transparent black (cut at 0); far inside it stays.
  EXPECT_NEAR(RawAt(frame.Get(), 32, 32).G, 128, 2);
  EXPECT_NEAR(RawAt(frame.Get(), 16, 32).G, 160, 2);
  EXPECT_EQ(RawAt(frame.Get(), 15, 32).G, 0);
}

TEST_F(EffectsGL, AFrameBlurSoftensEverythingDrawnInside) {
  TRef<TSysBitmap> frame = Frame([&](T3DDrawer* d) {
    d->StartBlurring();
    TBoxExtParams params = DEFBOXEXTPARAMS;
    params.Color1 = TFColorA{0, 0, 255, 255};
    params.Size = TFloatSize{32, 32};
    d->DrawBox(T3DPoint{16, 16, 0}, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, params);
    d->EndBlurring(12, false);
  });
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "frameblur");
  EXPECT_GT(RawAt(frame.Get(), 32, 32).R, 200);
  EXPECT_GT(RawAt(frame.Get(), 14, 32).R, 10);
  EXPECT_LT(RawAt(frame.Get(), 16, 32).R, 220);
  EXPECT_EQ(F->Drawer->TargetPool->LentCount(), 0);
}

}  // namespace
}  // namespace orv
