// The scroll box in a real window with the styled scroll bars: bars on demand (one bringing the
// other), the shortest bar, disabled bars of no range, steps as fractions of the range, clamping
// when the content shrinks, scrolling by the bars, the top panel and where children land.

#include "dialogs/qxFrameScrollBox.h"

#include <gtest/gtest.h>

#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

class ScrollBoxTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    Open(300, 300, false);
    Box = AllocFrameScrollBox(Root()->AddFrame(), u"box");
    Box->SetBoundsRect(TRect{10, 10, 110, 110});
  }
  void TearDown() override {
    Box = nullptr;
    TControlWindowTest::TearDown();
  }
  TRef<TFrameScrollBox> Box;
};

TEST_F(ScrollBoxTest, BarsAppearWhenTheContentNeedsThem) {
  Box->Content->SetOrigin(-5, -7);
  Box->Content->SetSize(80, 80);
  EXPECT_EQ(Box->HScrollBar, nullptr);
  EXPECT_EQ(Box->VScrollBar, nullptr);
  EXPECT_EQ(Box->Content->GetOrigin(), (TPoint{-5, -7})) << "no bar: the origin is left alone";
  EXPECT_EQ(Box->Viewport->GetBounds(), (TRect{0, 0, 100, 100}));

  // One pixel wider than the box: the horizontal bar, whose height then asks for the vertical one.
  Box->Content->SetSize(101, 99);
  ASSERT_NE(Box->HScrollBar, nullptr);
  ASSERT_NE(Box->VScrollBar, nullptr);
  const int32_t hb = Box->HScrollBar->GetHeight();
  const int32_t vb = Box->VScrollBar->GetWidth();
  ASSERT_GT(hb, 0);
  ASSERT_GT(vb, 0);
  EXPECT_EQ(Box->Viewport->GetBounds(), (TRect{0, 0, 100 - vb, 100 - hb}));
  EXPECT_EQ(Box->HScrollBar->GetBounds(), (TRect{0, 100 - hb, 100 - vb, 100}));
  EXPECT_EQ(Box->VScrollBar->GetBounds(), (TRect{100 - vb, 0, 100, 100 - hb}));
  EXPECT_TRUE(Box->ScrollBars.Contains(sbk_Horizontal));
  // Both bars drawn in the box's corner areas, the window's fill elsewhere.
  TRef<TSysBitmap> frame = PaintAndKeep("scrollbox_bars.png");
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(test::PixelAt(frame.Get(), 10 + 50, 10 + 100 - hb / 2), test::Rgb(255, 0, 255));
  EXPECT_NE(test::PixelAt(frame.Get(), 10 + 100 - vb / 2, 10 + 30), test::Rgb(255, 0, 255));
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + 30, 10 + 30), test::Rgb(255, 0, 255));

  Box->Content->SetSize(50, 50);
  EXPECT_EQ(Box->HScrollBar, nullptr);
  EXPECT_EQ(Box->VScrollBar, nullptr);
}

TEST_F(ScrollBoxTest, ShortBoxesGetBarsOfTheShortestLengthAndZeroRangesStayDisabled) {
  Box->SetSize(100, 30);
  Box->Content->SetSize(60, 200);
  ASSERT_NE(Box->VScrollBar, nullptr);
  EXPECT_EQ(Box->VScrollBar->GetHeight(), 48);
  EXPECT_TRUE(Box->VScrollBar->GetEnabled());
  // Bars wanted by hand with nothing to scroll: disabled, and never given a position.
  Box->SetAutoBars(false);
  Box->Content->SetSize(10, 10);
  Box->SetScrollBars(TScrollBars{sbk_Horizontal, sbk_Vertical});
  ASSERT_NE(Box->HScrollBar, nullptr);
  EXPECT_FALSE(Box->HScrollBar->GetEnabled());
  EXPECT_FLOAT_EQ(Box->HScrollBar->PageSize, 0) << "SetParams is never called for a range of 0";
  Box->SetAutoBars(true);
  EXPECT_EQ(Box->HScrollBar, nullptr);
  Box->SetScrollBars(TScrollBars{sbk_Horizontal});
  EXPECT_EQ(Box->HScrollBar, nullptr) << "AutoBars on: SetScrollBars does nothing";
}

TEST_F(ScrollBoxTest, StepsAreFractionsOfTheRangeAndScrollingClamps) {
  Box->SetVParams(ScrollParams(10, 40));  // no bar yet: kept for later
  Box->Content->SetSize(60, 500);
  ASSERT_NE(Box->VScrollBar, nullptr);
  const int32_t range = 500 - Box->Viewport->GetHeight();
  EXPECT_FLOAT_EQ(Box->VScrollBar->SmallChange, 10.0f / float(range));
  EXPECT_FLOAT_EQ(Box->VScrollBar->LargeChange, 40.0f / float(range));
  // The bar scrolls the content.
  Box->VScrollBar->SetPos(1.0f);
  EXPECT_EQ(Box->Content->GetOrigin().Y, -range);
  // Shrinking while at the end brings the content's end to the viewport's end.
  Box->Content->SetSize(60, 300);
  EXPECT_EQ(Box->Content->GetOrigin().Y, -(300 - Box->Viewport->GetHeight()));
  EXPECT_FLOAT_EQ(Box->VScrollBar->Pos, 1.0f);
  // Moving the content from outside is clamped.
  Box->Content->SetOrigin(0, 50);
  EXPECT_EQ(Box->Content->GetOrigin().Y, 0);
  Box->SetHParams(ScrollParams(8, 64));
  EXPECT_EQ(Box->HParams, DefScrollParams);
}

TEST_F(ScrollBoxTest, ChildrenLandInTheContentAndTheTopPanelSitsAbove) {
  TRef<TFramePanel> child = AllocFramePanel(Box->AddFrame(), u"child");
  EXPECT_EQ(child->fParent, Box->Content.Get());
  EXPECT_EQ(Box->HitTest(5, 5), 0);
  TTopPanel* top = Box->GetTopPanel();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(Box->GetTopPanel(), top);
  top->SetSize(10, 20);
  EXPECT_EQ(top->GetWidth(), Box->Viewport->GetWidth()) << "the top panel is as wide as the viewport";
  EXPECT_EQ(Box->Viewport->GetBounds(), (TRect{0, 20, 100, 100}));
  Box->Content->SetSize(50, 81);
  ASSERT_NE(Box->VScrollBar, nullptr) << "the top panel takes height from the viewport";
  EXPECT_EQ(top->GetWidth(), Box->Viewport->GetWidth());
  // Sizes of nothing lay out without bars and without dividing by zero.
  Box->SetSize(0, 0);
  Box->SetSize(-5, -5);
  Paint();
}

}  // namespace
}  // namespace orv
