// Frames of the scene drawer on the real GL path (SDL's offscreen driver, llvmpipe): items drawn
// directly and through offscreen groups, read back as pictures.

#include <gtest/gtest.h>

#include "drawing/DrawManager3D3.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/SysImage.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

using test::FillSceneRect;
using test::TGLDrawer;
using test::TPictureCompare;
using test::TTestItem;

// Draws items into a real 96 x 64 OpenGL frame, reads the frame back and compares it with a
// formula that gives the expected colour at each pixel. A TTestItem supplies the drawing as a
// lambda or function, and its opacity and colorisation settings decide whether DrawItem paints it
// straight onto the frame or through an offscreen group. Every test builds its own TGLDrawer and
// skips when no context is available.
constexpr int32_t W = 96, H = 64;

// A root that clears the frame to opaque black and draws its child over it.
TRef<TTestItem> RootOver(TGLDrawer& f, TDrawItem* child) {
  TRef<TTestItem> root = New<TTestItem>();
  // The lambda holds f by reference and child as a bare pointer, so the caller must keep both
  // alive until the root has been drawn.
  root->Content = [&f, child](T3DDrawer* d) {
    d->Clear(CLA_BLACK, false);
    d->DrawItem(child, f.Full());
  };
  return root;
}

TEST(DrawerFrames, GroupOpacityHalvesAnOpaqueWhiteItem) {
  TGLDrawer f(W, H);
  if (!f.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  TRef<TTestItem> item = New<TTestItem>();
  item->Content = [](T3DDrawer* d) { FillSceneRect(d, 0, 0, W, H, CLA_WHITE); };
  item->OpacityInheritable = true;
  item->Opacity = 50;
  TRef<TTestItem> root = RootOver(f, item.Get());
  ASSERT_TRUE(f.Drawer->DrawItem(root.Get(), f.Full()));
  TRef<TSysBitmap> frame = f.Frame();
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "group50");
  // trunc(50 x 2.55) = 127 of white over black.
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [](int32_t, int32_t) {
        // Alpha stays 255 because the half-transparent white lands on the opaque black that the
        // root cleared beforehand.
        return TFColorA{127, 127, 127, 255};
      },
      "group50", TPictureCompare{2, 0, true}));
  EXPECT_EQ(f.Drawer->TargetPool->Targets->Count(), 1) << "the group's target is back in its pool";
}

// Red at the top-left pixel, blue at the bottom-right one, on transparent.
void Corners(T3DDrawer* d) {
  // The colour's members run blue, green, red, alpha, so {0, 0, 255, 255} is red.
  FillSceneRect(d, 0, 0, 1, 1, TFColorA{0, 0, 255, 255});
  FillSceneRect(d, W - 1, H - 1, W, H, TFColorA{255, 0, 0, 255});
}

TFColorA CornerFormula(int32_t x, int32_t y) {
  if (x == 0 && y == 0) return TFColorA{0, 0, 255, 255};
  if (x == W - 1 && y == H - 1) return TFColorA{255, 0, 0, 255};
  return TFColorA{0, 0, 0, 255};
}

// The two marked corners differ in colour, so a picture flipped on either axis or on both puts a
// wrong colour in at least one corner. One drawer serves both cases, so the group case also runs
// on a drawer that has already finished a frame.
TEST(DrawerFrames, AnAsymmetricItemReadsBackUnflippedDirectlyAndThroughAGroup) {
  TGLDrawer f(W, H);
  if (!f.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  struct TCase {
    const char* What;
    bool Group;
  } cases[] = {{"direct", false}, {"group", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TRef<TTestItem> item = New<TTestItem>();
    item->Content = &Corners;
    item->Colorisation = c.Group;  // a group without a grade: drawn back one to one
    TRef<TTestItem> root = RootOver(f, item.Get());
    ASSERT_TRUE(f.Drawer->DrawItem(root.Get(), f.Full()));
    TRef<TSysBitmap> frame = f.Frame();
    ASSERT_TRUE(frame);
    test::SaveFrame(frame.Get(), c.What);
    EXPECT_TRUE(test::MatchesFormula(frame.Get(), &CornerFormula, std::string("corners-") + c.What,
                                     TPictureCompare{0, 0, true}));
  }
}

TEST(DrawerFrames, AnOutermostGroupOpensTheSceneBeforeItsTarget) {
  TGLDrawer f(W, H);
  if (!f.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  TRef<TTestItem> black = New<TTestItem>();
  black->Content = [](T3DDrawer* d) { d->Clear(CLA_BLACK, false); };
  ASSERT_TRUE(f.Drawer->DrawItem(black.Get(), f.Full()));
  TRef<TTestItem> item = New<TTestItem>();
  item->Content = [](T3DDrawer* d) { FillSceneRect(d, 0, 0, W / 2, H, CLA_WHITE); };
  item->OpacityInheritable = true;
  item->Opacity = 50;
  // No root surrounds this item, so DrawItem has to open the scene itself although it also
  // redirects drawing to a group target. The black from the previous DrawItem call must survive:
  // it shows through as 127 for x below 48 and stays 0 to the right of that.
  ASSERT_TRUE(f.Drawer->DrawItem(item.Get(), f.Full()));
  EXPECT_EQ(f.Screen->SceneLevel, 0);
  TRef<TSysBitmap> frame = f.Frame();
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "outermost");
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [](int32_t x, int32_t) {
        return x < W / 2 ? TFColorA{127, 127, 127, 255} : TFColorA{0, 0, 0, 255};
      },
      "outermost", TPictureCompare{2, 0, true}));
}

TEST(DrawerFrames, GetImageAnswersTheFrameAsA24BitImageOfTheScreensSize) {
  TGLDrawer f(W, H);
  if (!f.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  TRef<TTestItem> item = New<TTestItem>();
  item->Content = [](T3DDrawer* d) {
    // This item is drawn without a root, so it clears the frame itself.
    d->Clear(CLA_BLACK, false);
    FillSceneRect(d, 10, 20, 30, 40, TFColorA{0, 255, 0, 255});
  };
  ASSERT_TRUE(f.Drawer->DrawItem(item.Get(), f.Full()));
  TRef<TImage> image = f.Drawer->GetImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Params.Size.cx, W);
  EXPECT_EQ(image->Params.Size.cy, H);
  TBitmap* original = image->GetOriginalBitmap();
  ASSERT_TRUE(original);
  EXPECT_EQ(original->PixelFormat, PF_BGR8);
  // The 24-bit original is copied into a 32-bit bitmap for saving and comparing. The filled area
  // is half-open: x runs from 10 to 29 and y from 20 to 39.
  TRef<TSysBitmap> b = AllocSysBitmap(W, H, PF_BGRA8);
  b->Assign(original);
  test::SaveFrame(b.Get(), "image");
  EXPECT_TRUE(test::MatchesFormula(
      b.Get(),
      [](int32_t x, int32_t y) {
        return x >= 10 && x < 30 && y >= 20 && y < 40 ? TFColorA{0, 255, 0, 255} : TFColorA{0, 0, 0, 255};
      },
      "image", TPictureCompare{0, 0, true}));
}

}  // namespace
}  // namespace orv
