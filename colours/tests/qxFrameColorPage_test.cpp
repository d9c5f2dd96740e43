// The picker page in a real window: layout and required sizes, colours given in each model placing
// the ring and the arrows, the colour read back under the ring, presses and drags of the ring (also
// just outside the palette) and of the arrows, the arrow caret mirrored around the line, and the
// pictures chosen by scale.

#include "colours/qxFrameColorPage.h"

#include <cmath>

#include <gtest/gtest.h>

#include "colours/qxColorUtils.h"
#include "imaging/qxBitmap.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Px;
using test::StraightPixels;

class ColourPageTest : public test::TControlWindowTest {
 protected:
  // At scale 1 a page 268 wide has a palette of 200 x 200 at (12, 12) and its line at (239, 12).
  TFrameColorPage* Make(TColorFormat format, TFixedColorParam fixed, double scale = 1.0) {
    Open(300, 260, false, scale);
    TRef<TFrameColorPage> page = New<TFrameColorPage>(Root()->AddFrame(), format, fixed);
    page->SetSize(268, 224);
    Log = New<test::TEventLog>();
    Log->Watch(page.Get(), {1});
    return page.Get();
  }
  void TearDown() override {
    Log = nullptr;
    TControlWindowTest::TearDown();
  }
  TRef<test::TEventLog> Log;
};

TEST_F(ColourPageTest, LayoutFollowsTheScaledSpacing) {
  TFrameColorPage* page = Make(cf_HSB, fcp_Hue);
  EXPECT_EQ(page->GetRequiredWidth(), 128 + 20 + 8 + 60);
  EXPECT_EQ(page->GetRequiredHeight(268), 224);
  EXPECT_TRUE(IsEqualRects(page->GetPaletteBevel()->GetBounds(), (TRect{10, 10, 214, 214})));
  EXPECT_TRUE(IsEqualRects(page->GetPalette()->GetBounds(), (TRect{12, 12, 212, 212})));
  EXPECT_TRUE(IsEqualRects(page->GetLineBevel()->GetBounds(), (TRect{229, 10, 253, 214})));
  EXPECT_TRUE(IsEqualRects(page->GetLine()->GetBounds(), (TRect{231, 12, 251, 212})));
  // The arrows reach past the line by the arrow's width and 3, and half its height.
  EXPECT_EQ(page->GetColorBar()->GetBorders().cx, 11);
  EXPECT_EQ(page->GetColorBar()->GetBorders().cy, 4);
  EXPECT_EQ(page->GetColorBar()->GetHeight(), 208);
  // Never smaller than required.
  page->SetSize(10, 10);
  EXPECT_EQ(page->GetWidth(), 216);
  EXPECT_EQ(page->GetHeight(), 172);
}

TEST_F(ColourPageTest, RedAndWhiteOnAHuePage) {
  TFrameColorPage* page = Make(cf_HSB, fcp_Hue);
  page->SetColor(CLA_RED);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().X, 199);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().Y, 0);
  EXPECT_DOUBLE_EQ(page->GetColorBar()->GetValue(), 1);
  EXPECT_DOUBLE_EQ(page->GetPalette()->GetFixedValue(), 0);
  // The ring at x = 199 stands for S = 199 / 200.
  EXPECT_EQ(page->GetRGB(), (TFColorA{1, 1, 255, 255}));
  double h, s, b;
  page->GetHSB(h, s, b);
  EXPECT_DOUBLE_EQ(h, 0);
  EXPECT_DOUBLE_EQ(s, 0.995);
  EXPECT_DOUBLE_EQ(b, 1);

  page->SetColor(CLA_WHITE);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().X, 0);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().Y, 0);
  EXPECT_DOUBLE_EQ(page->GetPalette()->GetFixedValue(), 0);
  EXPECT_EQ(page->GetRGB(), CLA_WHITE);
  // Programmatic changes raise nothing.
  EXPECT_EQ(Log->Count(1), 0);
}

TEST_F(ColourPageTest, BrightnessPagePlacesHueAcross) {
  TFrameColorPage* page = Make(cf_HSB, fcp_Brightness);
  page->SetColor(TFColorA{128, 0, 0, 255});
  EXPECT_DOUBLE_EQ(page->GetPalette()->GetFixedValue(), 128 / 255.0);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().X, 133);  // round(199 x 240 / 360)
  EXPECT_EQ(page->GetBoxCaret()->GetPos().Y, 0);
  EXPECT_DOUBLE_EQ(page->GetColorBar()->GetValue(), 1 - 128 / 255.0);
  // The line shows brightness at the ring's hue and saturation.
  EXPECT_DOUBLE_EQ(page->GetLine()->GetFixedColor1(), 240 / 360.0);
  EXPECT_DOUBLE_EQ(page->GetLine()->GetFixedColor2(), 1);
  const TFColorA c = page->GetRGB();
  EXPECT_EQ(c.R, 0);
  EXPECT_NEAR(c.B, 128, 1);
  // A grey has no hue: the ring stands at the left edge.
  page->SetColor(TFColorA{90, 90, 90, 255});
  EXPECT_EQ(page->GetBoxCaret()->GetPos().X, 0);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().Y, 199);
}

TEST_F(ColourPageTest, ModelsConvertIntoThePagesFormat) {
  TFrameColorPage* page = Make(cf_HSB, fcp_Hue);
  EXPECT_FALSE(page->SetHSL(120, 1, 0.25));  // (0, 128, 0)
  double h, s, b;
  page->GetHSB(h, s, b);
  EXPECT_DOUBLE_EQ(h, 120);
  EXPECT_NEAR(b, 128 / 255.0, 0.005);
  EXPECT_FALSE(page->SetRGB(TFColor{255, 0, 0}));
  page->GetHSB(h, s, b);
  EXPECT_DOUBLE_EQ(h, 240);
  EXPECT_TRUE(page->SetHSB(-1, 0, 0.5));
  EXPECT_DOUBLE_EQ(page->GetPalette()->GetFixedValue(), 0);
  EXPECT_EQ(Log->Count(1), 0);
}

TEST_F(ColourPageTest, DraggingTheRingPicksSaturationAndBrightness) {
  TFrameColorPage* page = Make(cf_HSB, fcp_Hue);
  page->SetColor(TFColorA{0, 255, 0, 255});  // hue 120
  Press(12 + 50, 12 + 150);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().X, 50);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().Y, 150);
  Drag(12 + 100, 12 + 50);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().X, 100);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().Y, 50);
  // Dragged far out: held at the palette's edge.
  Drag(400, -40);
  Release(400, -40);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().X, 200);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().Y, 0);
  EXPECT_EQ(Log->Count(1), 3);
  double h, s, b;
  page->GetHSB(h, s, b);
  EXPECT_DOUBLE_EQ(h, 120);
  EXPECT_DOUBLE_EQ(s, 1);
  EXPECT_DOUBLE_EQ(b, 1);
  // A move without the button does nothing.
  Hover(50, 50);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().X, 200);
  // A press just outside the palette, on its border, still lands at the edge.
  Click(12 - 4, 12 + 20);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().X, 0);
  EXPECT_EQ(page->GetBoxCaret()->GetPos().Y, 20);
}

TEST_F(ColourPageTest, ArrowsChangeTheFixedComponent) {
  TFrameColorPage* page = Make(cf_HSB, fcp_Hue);
  page->SetColor(CLA_RED);
  const int32_t x = 241;  // over the line
  Press(x, 12 + 100);
  EXPECT_DOUBLE_EQ(page->GetColorBar()->GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(page->GetPalette()->GetFixedValue(), 0.5);
  double h, s, b;
  page->GetHSB(h, s, b);
  EXPECT_DOUBLE_EQ(h, 180);
  // To the very top: hue 0 (red) again, not 360.
  Drag(x, 0);
  Release(x, 0);
  EXPECT_DOUBLE_EQ(page->GetColorBar()->GetValue(), 0);
  EXPECT_DOUBLE_EQ(page->GetPalette()->GetFixedValue(), 0);
  EXPECT_EQ(page->GetRGB(), (TFColorA{1, 1, 255, 255}));
  EXPECT_GE(Log->Count(1), 2);

  // On a brightness page moving the ring carries hue and saturation to the line.
  TRef<TFrameColorPage> second = New<TFrameColorPage>(Root()->AddFrame(), cf_HSB, fcp_Brightness);
  second->SetSize(268, 224);
  second->SetOrigin(0, 0);
  page->SetVisible(false);
  Click(12 + 100, 12 + 50);
  EXPECT_DOUBLE_EQ(second->GetLine()->GetFixedColor1(), 0.5);
  EXPECT_DOUBLE_EQ(second->GetLine()->GetFixedColor2(), 0.75);
}

TEST_F(ColourPageTest, PaintsRingAndArrows) {
  TFrameColorPage* page = Make(cf_HSB, fcp_Hue);
  page->SetColor(TFColorA{0, 128, 255, 255});  // hue 30, S 1, B 1: ring at the top right
  page->SetHSB(30, 0.5, 0.5);
  const TPoint ring = page->GetBoxCaret()->GetPos();
  EXPECT_EQ(ring.X, 100);  // round(199 x 0.5)
  TRef<TSysBitmap> frame = PaintAndKeep("colour_page.png");
  ASSERT_NE(frame, nullptr);
  // The ring's dark edge lies about 4 pixels left of its centre; its centre shows the palette.
  const int32_t cx = 12 + ring.X, cy = 12 + ring.Y;
  TFColor under;
  HSB2RGB(30, 100 / 200.0, 1 - ring.Y / 200.0, under);
  const TFColorA centre = test::PixelAt(frame.Get(), cx, cy);
  EXPECT_NEAR(centre.R, under.R, 2);
  EXPECT_NEAR(centre.G, under.G, 2);
  int32_t darkest = 255;
  for (int32_t dx = -5; dx <= -3; ++dx)
    darkest = std::min<int32_t>(darkest, test::PixelAt(frame.Get(), cx + dx, cy).G);
  EXPECT_LT(darkest, 100);
  // The arrows stand left and right of the line at the bar's value, pointing at it.
  const int32_t ay = 12 + int32_t(200 * page->GetColorBar()->GetValue());
  const TFColorA magenta{255, 0, 255, 255};
  EXPECT_NE(test::PixelAt(frame.Get(), 231 - 8, ay), magenta);
  EXPECT_NE(test::PixelAt(frame.Get(), 251 + 7, ay), magenta);
  EXPECT_EQ(test::PixelAt(frame.Get(), 231 - 8, ay - 8), magenta);
}

TEST_F(ColourPageTest, ArrowCaretMirrorsTheArrow) {
  TFrameColorPage* page = Make(cf_HSB, fcp_Hue);
  TFrameZYLColorBar* bar = page->GetColorBar();
  ASSERT_NE(bar->GetArrow(), nullptr);
  TRef<TDirectBitmap> arrow = StraightPixels(bar->GetArrow());
  TRef<TDirectBitmap> caret = StraightPixels(bar->AllocCaret(TSize{42, 42}).Get());
  ASSERT_TRUE(arrow && caret);
  const int32_t top = (42 - 9) / 2;
  EXPECT_TRUE(test::MatchesFormula(
      caret.Get(),
      [&](int32_t x, int32_t y) {
        const int32_t sx = x < 21 ? x : 41 - x;
        if (sx >= 8 || y < top || y >= top + 9) return CLA_TRANSPARENT;
        return Px(arrow.Get(), sx, y - top);
      },
      "arrow_caret"));
  // A caret lower than the arrow takes its middle rows.
  TRef<TDirectBitmap> small = StraightPixels(bar->AllocCaret(TSize{20, 5}).Get());
  EXPECT_EQ(Px(small.Get(), 3, 0), Px(arrow.Get(), 3, 2));
  EXPECT_EQ(Px(small.Get(), 16, 4), Px(arrow.Get(), 3, 6));
}

TEST_F(ColourPageTest, PicturesFollowTheScale) {
  struct Case {
    double scale;
    int32_t ring, aw, ah;
  };
  for (const Case c :
       {Case{1.0, 9, 8, 9}, Case{1.25, 11, 10, 11}, Case{1.5, 14, 12, 14}, Case{2.0, 18, 16, 18}}) {
    SCOPED_TRACE(c.scale);
    TFrameColorPage* page = Make(cf_HSB, fcp_Hue, c.scale);
    ASSERT_NE(page->GetBoxCaret()->GetImage(), nullptr);
    EXPECT_EQ(page->GetBoxCaret()->GetImage()->Params.Size.cx, c.ring);
    EXPECT_EQ(page->GetBoxCaret()->GetImage()->Params.Size.cy, c.ring);
    ASSERT_NE(page->GetColorBar()->GetArrow(), nullptr);
    EXPECT_EQ(page->GetColorBar()->GetArrow()->Params.Size.cx, c.aw);
    EXPECT_EQ(page->GetColorBar()->GetArrow()->Params.Size.cy, c.ah);
    EXPECT_EQ(page->GetColorBar()->GetBorders().cx, c.aw + 3);
    EXPECT_EQ(page->GetBoxCaret()->GetWidth(), int32_t(10 * c.scale) + 1);
    TRef<TImage> pipette = LoadColorDlgImage(cdi_Pipette, c.scale);
    ASSERT_NE(pipette, nullptr);
    EXPECT_EQ(pipette->Params.Size.cx, int32_t(20 * c.scale));
  }
}

}  // namespace
}  // namespace orv
