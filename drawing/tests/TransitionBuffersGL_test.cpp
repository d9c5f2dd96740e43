// The transition buffers on the real GL path (SDL's offscreen driver, llvmpipe): what a buffer holds
// after a slide is rendered into it, the repeated edges, and block copies through the scratch texture.

#include <gtest/gtest.h>

#include "drawing/Dev3DEffects2.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "drawing/tests/TransitionTestSupport.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

using test::TPictureCompare;
using test::TTestItem;

// The pixels of a texture's device texture, read back.
TRef<TSysBitmap> ReadBack(TCustomTexture* t) {
  // Gives null if the texture, its device texture, its surface or the read itself fails. The
  // bitmap takes the texture's own size, which can be larger than the slide, so pixels beside the
  // slide can be checked too.
  T3DTexture* d = t ? t->GetTexture() : nullptr;
  T3DSurface* s = d ? d->GetSurface(0) : nullptr;
  if (!s) return nullptr;
  TRef<TSysBitmap> b = AllocSysBitmap(t->Size.cx, t->Size.cy, PF_BGRA8);
  return s->GetData(b.Get()) ? b : nullptr;
}

// Reads the four bytes as they are stored, so the bitmap has to be in a 32 bit format such as the
// PF_BGRA8 of ReadBack. The coordinates are not checked.
TFColorA Raw(TSysBitmap* b, int32_t x, int32_t y) {
  return reinterpret_cast<const TFColorA*>(b->ScanLines[size_t(y)])[x];
}

// Runs Body inside one frame of the rig's drawer, with the effecter's rectangle set to the viewport.
void InFrame(test::TTransitionRig& rig, const TRect& viewport, const std::function<void(T3DDrawer*)>& body) {
  TRef<TTestItem> root = New<TTestItem>();
  // The lambda holds references to the caller's arguments. This works because DrawItem runs the
  // content before it returns, while they are still alive.
  root->Content = [&](T3DDrawer* d) {
    rig.Effecter->Init(d->ViewportRect);
    rig.Effecter->SetViewport(viewport);
    body(d);
  };
  rig.G.Drawer->DrawItem(root.Get(), rig.G.Full());
}

// Draws the rig's slide into the bound buffer with the state for a render target.
struct TSlideDrawer {
  T3DDrawer* Drawer = nullptr;
  TDrawItem* Slide = nullptr;
  TScreenState State{};
  // One entry for each call, so a test can tell how often the slide was asked for and with which
  // area.
  std::vector<std::pair<TPoint, TPoint>> Areas;
  void Draw(const TPoint& a, const TPoint& b) {
    Areas.push_back({a, b});
    Drawer->DrawItem(Slide, State);
  }
};

constexpr int32_t W = 100, H = 50;  // buffers of 128 x 64

TEST(TransitionBuffersGL, TheEffectBufferIsOpaqueBlackAroundTheSlideAndTheOtherTransparent) {
  test::TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  TRef<TTestItem> slide = New<TTestItem>();
  slide->Content = [](T3DDrawer* d) { test::FillSceneRect(d, 10, 10, 30, 20, FColorA(255, 128, 0, 255)); };
  TSlideDrawer sd{rig.G.Drawer.Get(), slide.Get(), T3DDrawer::GetStateForRT(rig.G.Full()), {}};
  TRef<TSysBitmap> first, second;
  InFrame(rig, TRect{0, 0, W, H}, [&](T3DDrawer*) {
    rig.Effecter->InitCells(true);
    rig.Effecter->GetEffectController(TOnDrawScreen::Of<&TSlideDrawer::Draw>(&sd), false);
    // Each Swap exchanges the two buffers. The first makes DrawToBuffer fill the other one, and
    // the second restores the order, so index 0 is again the effect buffer when it is read.
    rig.Effecter->Swap();
    rig.Effecter->DrawToBuffer(TOnDrawScreen::Of<&TSlideDrawer::Draw>(&sd));
    rig.Effecter->Swap();
    first = ReadBack(rig.Effecter->GetBuffer(0));
    second = ReadBack(rig.Effecter->GetBuffer(1));
    // The buffers are read back before the cells are cleared, while they are still held.
    rig.Effecter->ClearCells();
  });
  // A failed ASSERT returns only from the function it stands in. The checks therefore wait until
  // the frame callback is over, where a failure ends the test.
  ASSERT_TRUE(first && second);
  test::SaveFrame(first.Get(), "buffer0");
  ASSERT_EQ(sd.Areas.size(), 2u);
  EXPECT_EQ(sd.Areas[0].second, (TPoint{W, H}));
  // Target pixels hold premultiplied colour; these are opaque or empty.
  EXPECT_EQ(Raw(first.Get(), 20, 15), FColorA(255, 128, 0, 255));
  EXPECT_EQ(Raw(first.Get(), 5, 5), CLA_BLACK);
  EXPECT_EQ(Raw(first.Get(), 120, 60), CLA_BLACK) << "the whole buffer is cleared";
  EXPECT_EQ(Raw(second.Get(), 20, 15), FColorA(255, 128, 0, 255));
  EXPECT_EQ(Raw(second.Get(), 5, 5), CLA_TRANSPARENT);
}

TEST(TransitionBuffersGL, ExpandedEdgesRepeatTheLastColumnAndRow) {
  test::TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  // A slide whose right column and bottom row differ from their neighbours.
  TRef<TTestItem> slide = New<TTestItem>();
  slide->Content = [](T3DDrawer* d) {
    test::FillSceneRect(d, 0, 0, 60, 30, FColorA(200, 0, 0, 255));
    test::FillSceneRect(d, 59, 0, 60, 30, FColorA(0, 200, 0, 255));
    // Blue is drawn last, so the slide's corner pixel (59, 29) is blue and not green. That lets
    // the check at (60, 30) tell which of the two edges reached the corner.
    test::FillSceneRect(d, 0, 29, 60, 30, FColorA(0, 0, 200, 255));
  };
  TSlideDrawer sd{rig.G.Drawer.Get(), slide.Get(), T3DDrawer::GetStateForRT(rig.G.Full()), {}};
  TRef<TSysBitmap> buffer;
  InFrame(rig, TRect{0, 0, 60, 30}, [&](T3DDrawer*) {
    rig.Effecter->InitCells(false);
    rig.Effecter->GetEffectController(TOnDrawScreen::Of<&TSlideDrawer::Draw>(&sd), true);
    buffer = ReadBack(rig.Effecter->GetBuffer(0));
    rig.Effecter->ClearCells();
  });
  ASSERT_TRUE(buffer);
  test::SaveFrame(buffer.Get(), "expanded");
  for (int32_t y = 0; y < 29; ++y) EXPECT_EQ(Raw(buffer.Get(), 60, y), Raw(buffer.Get(), 59, y)) << y;
  // The loop includes x = 60, a pixel that exists only through the repeated column. The row
  // therefore has to be repeated after the column.
  for (int32_t x = 0; x <= 60; ++x) EXPECT_EQ(Raw(buffer.Get(), x, 30), Raw(buffer.Get(), x, 29)) << x;
  EXPECT_EQ(Raw(buffer.Get(), 60, 30), FColorA(0, 0, 200, 255)) << "the corner from the repeated row";
  EXPECT_EQ(Raw(buffer.Get(), 61, 10), CLA_BLACK) << "once only";
  EXPECT_EQ(Raw(buffer.Get(), 10, 31), CLA_BLACK);
}

TEST(TransitionBuffersGL, ABlockCopiedThroughTheScratchTextureKeepsEveryPixel) {
  test::TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  TRef<TRenderTargetTexture> target =
      New<TRenderTargetTexture>(rig.G.Screen.Get(), TSize{1024, 1024}, false, false, false);
  TRef<TSysBitmap> before, after;
  InFrame(rig, TRect{0, 0, W, H}, [&](T3DDrawer*) {
    T3DScreen* s = rig.G.Screen.Get();
    s->SetRenderTarget(target->GetTexture(), 0, 0, false);
    // The target is 1024 pixels square while the frame is 100 by 50, so the viewport has to be
    // widened, or the drawing would be cut to the frame.
    s->SetScreenState(TScreenState{TRect{0, 0, 1024, 1024}, {0, 0, 1024, 1024}, {1024, 1024}, {0, 0}, 0, 0});
    // Every pixel of the block differs from its neighbours in some channel.
    s->Draw2Triangles(T3DPoint{0, 0, 0}, T3DPoint{1024, 0, 0}, T3DPoint{0, 1024, 0}, T3DPoint{1024, 1024, 0},
                      FColorA(0, 0, 0, 255), FColorA(255, 0, 255, 255), FColorA(0, 255, 128, 255),
                      FColorA(255, 255, 0, 255));
    // Small white marks of 3 by 2 pixels give hard edges on top of the smooth gradient, so a
    // blurred copy or one shifted by a pixel shows clearly.
    for (int32_t i = 0; i < 40; ++i)
      s->Draw2Triangles(
          T3DPoint{float(i * 15), float(i * 7), 0}, T3DPoint{float(i * 15 + 3), float(i * 7), 0},
          T3DPoint{float(i * 15), float(i * 7 + 2), 0}, T3DPoint{float(i * 15 + 3), float(i * 7 + 2), 0},
          CLA_WHITE, CLA_WHITE, CLA_WHITE, CLA_WHITE);
    // The target is unbound before it is read and before the copy uses it as a source.
    s->SetRenderTarget(nullptr, 0, 0, false);
    before = ReadBack(target.Get());
    // The arguments are the source corner, the size and the destination corner. The block covers x
    // 10 to 609 and y 20 to 319 and lands on x 300 to 899 and y 400 to 699, so the two areas do
    // not overlap and the source can stay unchanged.
    rig.Effecter->CopyRect(target.Get(), 10, 20, 600, 300, 300, 400);
    after = ReadBack(target.Get());
  });
  ASSERT_TRUE(before && after);
  // Differences are counted instead of reported one by one, since a bad copy could give up to
  // 180000 messages.
  int32_t wrong = 0;
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 600; ++x)
      if (!(Raw(after.Get(), 300 + x, 400 + y) == Raw(before.Get(), 10 + x, 20 + y))) ++wrong;
  EXPECT_EQ(wrong, 0);
  // Column 299 is the last one left of the copied block, and row 700 is the first one below it.
  EXPECT_EQ(Raw(after.Get(), 299, 400), Raw(before.Get(), 299, 400)) << "nothing beside the block";
  EXPECT_EQ(Raw(after.Get(), 300, 700), Raw(before.Get(), 300, 700));
  EXPECT_EQ(Raw(after.Get(), 15, 25), Raw(before.Get(), 15, 25)) << "the source stays";
}

}  // namespace
}  // namespace orv
