// The 3D form drawer on real windows: SDL's offscreen driver gives each window an OpenGL context on
// llvmpipe; frames are read back from the window's 3D screen and written beside the test output.

#include "toolkit/qxDev3DDrawer.h"

#include <gtest/gtest.h>

#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "render3d/qxDev3DImageUtils.h"
#include "testsupport/GoldenPicture.h"
#include "toolkit/qxImageTextElement.h"
#include "toolkit/tests/ToolkitTestSupport.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

using test::Drawer3D;
using test::ReadBackFrame;
using test::TPaintForm;

// TFColorA takes its bytes as B, G, R, A, so the arguments are turned round here: Rgb(255, 0, 0)
// is stored as {0, 0, 255, 255}.
TFColorA Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return TFColorA{b, g, r, a};
}

class Dev3DDrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::StartWindows()) GTEST_SKIP() << "no video";
  }
  // A window of W x H client pixels on the desktop's own controller.
  TRef<TPaintForm> Window(int32_t w, int32_t h, TDevDrawMode mode = ddm_Hardware) {
    TRef<TPaintForm> f = New<TPaintForm>(mode, nullptr);
    f->SetBounds(0, 0, w, h);
    f->SetClientSize(TSize{w, h});
    return f;
  }
  // Paints the whole window once through Paint and reads the frame back.
  TRef<TSysBitmap> Frame(TPaintForm* f, std::function<void(TDevDrawSurface*)> paint) {
    // The callable stays in the form after the return and a later repaint would run it again, so
    // whatever it captures by reference must still be alive then.
    f->Paint = std::move(paint);
    TDevDrawSurface* s = f->GetSurface();
    // The size comes from the drawer, so the pass covers its whole area. The form must have a
    // surface, which is used here without a check.
    s->Refresh(TRect{0, 0, s->Drawer->GetWidth(), s->Drawer->GetHeight()});
    return ReadBackFrame(Drawer3D(f));
  }
};

TEST_F(Dev3DDrawerTest, SoftwareRequestsGetTheHardwareSurface) {
  TRef<TPaintForm> f = Window(40, 30, ddm_Software);
  ASSERT_NE(f->GetSurface(), nullptr);
  TDev3DDrawer* d = Drawer3D(f.Get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(f->GetDrawMode(), ddm_Hardware);
  auto* device = dynamic_cast<TDrawDevice2*>(d->Device.Get());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Form, f.Get());
  EXPECT_EQ(device->Handle, f->GetController()->GetHandle());
  EXPECT_EQ(device->Bounds, (TRect{0, 0, 40, 30}));
  EXPECT_EQ(device->Origin, f->ClientToScreen(TPoint{0, 0}));
  EXPECT_EQ(d->Manager, nullptr) << "made with the first picture";
}

TEST_F(Dev3DDrawerTest, FillsClearBlendOrLeaveThePixels) {
  TRef<TPaintForm> f = Window(64, 48);
  TRef<TSysBitmap> frame = Frame(f.Get(), [](TDevDrawSurface* s) {
    s->FillRect(TRect{0, 0, 64, 48}, Rgb(255, 255, 255));   // opaque, whole area: a clear
    s->FillRect(TRect{0, 0, 64, 48}, Rgb(0, 0, 255, 0));    // alpha 0: nothing
    // Alpha 128 leaves 127/255 of the white, so green and blue fall to 255 * 127 / 255 = 127 while
    // red stays at 255.
    s->FillRect(TRect{0, 0, 64, 24}, Rgb(255, 0, 0, 128));  // half red over the top half
    s->FillRect(TRect{40, 30, 60, 44}, Rgb(0, 90, 0));      // opaque, not the whole area
  });
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [](int32_t x, int32_t y) {
        // Right and bottom edges are excluded, as in the rectangles. The green box starts at y 30,
        // below the red half that ends at 24, so the order of these tests does not matter.
        if (x >= 40 && x < 60 && y >= 30 && y < 44) return Rgb(0, 90, 0);
        if (y < 24) return Rgb(255, 127, 127);
        return Rgb(255, 255, 255);
      },
      "drawer_fills", test::TPictureCompare{1, 0, true}));
  EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/drawer_fills.png"));
}

// Only an opaque fill may become a clear. If the size alone decided, this one would lose the white
// beneath it and show no green or blue.
TEST_F(Dev3DDrawerTest, HalfTransparentFillOfTheWholeAreaBlends) {
  TRef<TPaintForm> f = Window(32, 32);
  TRef<TSysBitmap> frame = Frame(f.Get(), [](TDevDrawSurface* s) {
    s->FillRect(TRect{0, 0, 32, 32}, Rgb(255, 255, 255));
    s->FillRect(TRect{0, 0, 32, 32}, Rgb(255, 0, 0, 128));
  });
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(), [](int32_t, int32_t) { return Rgb(255, 128, 128); }, "drawer_half_red",
      test::TPictureCompare{1, 0, true}));
}

TEST_F(Dev3DDrawerTest, PartialRepaintsDrawInWindowPixels) {
  TRef<TPaintForm> f = Window(80, 60);
  TRef<TDirectBitmap> tile = New<TDirectBitmap>(10, 10, PF_BGRA8);
  // Blue in columns 0 to 4 and yellow in 5 to 9 make the tile lopsided, so a shifted or mirrored
  // picture fails the comparison.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x)
      tile->Rows32[size_t(y)][size_t(x)] = (x < 5) ? Rgb(0, 0, 255) : Rgb(255, 255, 0);
  TRef<TImage> img = AllocImageFromBitmap(TRef<TBitmap>(tile), u"");
  // The first pass paints the whole window grey.
  Frame(f.Get(), [](TDevDrawSurface* s) { s->FillRect(TRect{0, 0, 80, 60}, Rgb(128, 128, 128)); });
  // The second repaints only (30, 20, 70, 50): fills and pictures land where the window says,
  // whatever corner the repainted area has.
  f->Paint = [&](TDevDrawSurface* s) {
    // The fill names the whole window, but only the repainted area may turn black; the grey of the
    // first pass must survive around it.
    s->FillRect(TRect{0, 0, 80, 60}, Rgb(0, 0, 0, 255));
    s->FillRect(TRect{35, 25, 45, 35}, Rgb(255, 0, 0, 255));
    s->DrawImage(img.Get(), TRect{0, 0, 80, 60}, 50, 30);
  };
  // Refresh is called directly because Frame would repaint the whole window and wipe out the grey.
  f->GetSurface()->Refresh(TRect{30, 20, 70, 50});
  TRef<TSysBitmap> frame = ReadBackFrame(Drawer3D(f.Get()));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/drawer_partial.png"));
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [](int32_t x, int32_t y) {
        if (x < 30 || x >= 70 || y < 20 || y >= 50) return Rgb(128, 128, 128);
        if (x >= 35 && x < 45 && y >= 25 && y < 35) return Rgb(255, 0, 0);
        // The tile sits at (50, 30), so window column x is tile column x - 50: x 54 is column 4,
        // still blue, and x 55 is column 5, yellow.
        if (x >= 50 && x < 60 && y >= 30 && y < 40) return x < 55 ? Rgb(0, 0, 255) : Rgb(255, 255, 0);
        return Rgb(0, 0, 0);
      },
      "drawer_partial", test::TPictureCompare{2, 0, true}));
}

TEST_F(Dev3DDrawerTest, ImagesTakeTheTransformsOpacity) {
  TRef<TPaintForm> f = Window(40, 40);
  TRef<TDirectBitmap> b = New<TDirectBitmap>(8, 8, PF_BGRA8);
  b->FillRect(TRect{0, 0, 8, 8}, Rgb(0, 0, 255));
  TRef<TImage> img = AllocImageFromBitmap(TRef<TBitmap>(b), u"");
  TRef<TSysBitmap> frame = Frame(f.Get(), [&](TDevDrawSurface* s) {
    s->FillRect(TRect{0, 0, 40, 40}, Rgb(255, 255, 255));
    TDrawTransform t;
    t.Reset();
    t.Offset = TFloatPoint{4, 4};
    t.Opacity = 0.5f;
    t.Nearest = true;
    s->DrawImageEx(img.Get(), TRect{0, 0, 40, 40}, t);
  });
  TDev3DDrawer* d = Drawer3D(f.Get());
  ASSERT_NE(d->Manager, nullptr);
  // The texture is looked up by manager, which works only after a frame has been drawn, since the
  // first picture creates the manager.
  TImageTex* tex = GetImageTexStore(img.Get())->FindTex(d->Manager.Get());
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->Alpha, 128);
  EXPECT_TRUE(tex->PointFiltering);
  ASSERT_NE(frame, nullptr);
  // The offset of 4 puts the 8 x 8 picture on pixels 4 to 11, so (8, 8) lies inside it and (20,
  // 20) outside. Blue at 128/255 over white stays at 255 and leaves 127 of red and green.
  const TFColorA mid = test::PixelAt(frame.Get(), 8, 8);
  EXPECT_NEAR(mid.B, 255, 1);
  EXPECT_NEAR(mid.R, 127, 2);
  EXPECT_NEAR(mid.G, 127, 2);
  EXPECT_EQ(test::PixelAt(frame.Get(), 20, 20), Rgb(255, 255, 255));
}

TEST_F(Dev3DDrawerTest, TheSameClipTouchesTheScreenOnce) {
  TRef<TPaintForm> f = Window(50, 40);
  TDev3DDrawer* d = Drawer3D(f.Get());
  ASSERT_NE(d, nullptr);
  // The checks run inside the paint callback, so this flag proves at the end that the callback
  // ran; otherwise the test could pass without checking anything.
  bool checked = false;
  Frame(f.Get(), [&](TDevDrawSurface*) {
    EXPECT_EQ(d->ClipRect, (TRect{0, 0, 50, 40})) << "a pass starts on the whole area";
    d->SetClip(TRect{5, 6, 20, 30});
    EXPECT_EQ(d->Screen->PixelRect, (TRect{5, 6, 20, 30}));
    d->Screen->PixelRect = TRect{1, 1, 2, 2};  // a mark only another SetScreenState removes
    d->SetClip(TRect{5, 6, 20, 30});
    EXPECT_EQ(d->Screen->PixelRect, (TRect{1, 1, 2, 2}));
    // Cut to the 50 x 40 area, left -10 becomes 0, right 90 becomes 50 and bottom 99 becomes 40.
    d->SetClip(TRect{-10, 30, 90, 99});
    EXPECT_EQ(d->ClipRect, (TRect{0, 30, 50, 40})) << "limited to the drawing area";
    EXPECT_EQ(d->Screen->SceneSize.CX, 50);
    // This clip starts at x 60, beyond the area's width of 50, so nothing is left of it. ClipRect
    // records the empty result while PixelRect keeps the previous clip.
    d->SetClip(TRect{60, 0, 70, 10});
    EXPECT_TRUE(IsRectEmpty(d->ClipRect));
    EXPECT_EQ(d->Screen->PixelRect, (TRect{0, 30, 50, 40})) << "an empty clip leaves the screen alone";
    checked = true;
  });
  EXPECT_TRUE(checked);
}

TEST_F(Dev3DDrawerTest, WithoutThe3DLayerTheWindowStaysBlank) {
  const TIs3DEnabledProc saved = IS3DENABLED;
  IS3DENABLED = [] { return false; };
  TRef<TPaintForm> f = Window(30, 30);
  // The hook is global, so it is put back as soon as the form exists. The surface is still null
  // afterwards, which shows that the choice is made while the form is created.
  IS3DENABLED = saved;
  EXPECT_EQ(f->GetSurface(), nullptr);
  EXPECT_EQ(f->GetDrawMode(), ddm_Software);
  f->Show();
  f->DoRefresh(TRect{0, 0, 30, 30});
  EXPECT_EQ(f->Paints, 0);
  EXPECT_FALSE(AllocDev3DDrawer(nullptr, ddm_Hardware));
}

TEST_F(Dev3DDrawerTest, TextElementsShowOnTheWindow) {
  test::UseTestFonts();
  TRef<TPaintForm> f = Window(120, 40);
  TFontParams font = f->GetSurface()->Font;
  font.Name = u"DejaVu Sans";
  font.Size = 16;
  font.Colors = FontColors(TFColor{0, 0, 0}, TFColor{255, 255, 255}, false);
  TRef<TTextElement> text = f->GetSurface()->AllocTextElement(u"Orvandel", 1, 8, font, rdoNone);
  TRef<TSysBitmap> frame = Frame(f.Get(), [&](TDevDrawSurface* s) {
    s->FillRect(TRect{0, 0, 120, 40}, Rgb(255, 255, 255));
    s->TextElementOut(text.Get(), TPoint{6, 8}, TRect{0, 0, 120, 40});
  });
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/drawer_text.png"));
  // The text's own rendering, placed at (6, 8), is what the window shows.
  TPoint origin{};
  // The cast relies on the surface handing out TImageTextElement objects. GetRunImage also fills
  // origin with the offset of the run's picture from the text position.
  TImage* run = static_cast<TImageTextElement*>(text.Get())->GetRunImage(0, origin);
  TRef<TDirectBitmap> expected = test::StraightPixels(run);
  ASSERT_NE(expected, nullptr);
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [&](int32_t x, int32_t y) {
        // Taking off the text position and the run's offset turns a window pixel into a run pixel:
        // with origin (0, 0), window pixel (6, 8) is run pixel (0, 0).
        const int32_t u = x - 6 - origin.X, v = y - 8 - origin.Y;
        if (u < 0 || v < 0 || u >= expected->Width || v >= expected->Height) return Rgb(255, 255, 255);
        TFColorA c = test::Px(expected.Get(), u, v);
        c.A = 255;
        return c;
      },
      "drawer_text", test::TPictureCompare{2, 0, true}));
}

}  // namespace
}  // namespace orv
