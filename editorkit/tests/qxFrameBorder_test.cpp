// The border drawn over its parent in a real window: lowered, raised and framed sides in the palette's
// 3D colours, the sides chosen, a width that never goes negative, AutoSize following the parent, and
// a border that never takes the mouse.

#include "editorkit/qxFrameBorder.h"

#include <gtest/gtest.h>

#include "toolkit/qxCommFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

class FrameBorderTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    Open(100, 80, false, 1.0, test::Rgb(255, 0, 255));
    Panel = AllocFramePanel(Root()->AddFrame(), u"host");
    Panel->SetBoundsRect(TRect{10, 10, 70, 50});
    Panel->SetColor(test::Rgb(0, 0, 255));
    Border = AllocFrameBorder(Panel->AddFrame());
  }
  void TearDown() override {
    Border = nullptr;
    Panel = nullptr;
    TControlWindowTest::TearDown();
  }
  TRef<TFramePanel> Panel;
  TRef<TFrameBorder> Border;
};

TEST_F(FrameBorderTest, LoweredRaisedAndFramedSides) {
  EXPECT_EQ(Border->GetWidth(), 60);
  EXPECT_EQ(Border->GetHeight(), 40);
  EXPECT_EQ(Border->BorderWidth, 1);
  const TFColorA shadow = Styles()->Shadow3D, light = Styles()->Light3D, def = Styles()->DefColor;
  ASSERT_NE(shadow.Color(), light.Color());
  const TFColorA blue = test::Rgb(0, 0, 255), magenta = test::Rgb(255, 0, 255);
  const TRect host{10, 10, 70, 50};
  struct Case {
    TBorderStyle style;
    TBorderSides sides;
    int32_t width;
    TFColorA first, second;  // left and top; right and bottom
    const char* name;
  };
  const Case cases[] = {
      {bs_Lowered, CallSides, 2, shadow, light, "lowered"},
      {bs_Raised, CallSides, 3, light, shadow, "raised"},
      {bs_Frame, TBorderSides{bsdLeft, bsdBottom}, 1, def, def, "frame_left_bottom"},
      {bs_None, CallSides, 2, blue, blue, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Border->SetBorderStyle(c.style);
    Border->SetBorderSides(c.sides);
    Border->SetBorderWidth(c.width);
    TRef<TSysBitmap> frame = PaintAndKeep(std::string("border_") + c.name + ".png");
    ASSERT_NE(frame, nullptr);
    const int32_t w = c.width;
    auto expected = [&](int32_t x, int32_t y) -> TFColorA {
      if (!PtInRect(host, x, y)) return magenta;
      if (c.style == bs_None) return blue;
      const int32_t lx = x - host.Left, ly = y - host.Top;
      // Right and bottom are drawn last and cover the corners.
      if (c.sides.Contains(bsdRight) && lx >= 60 - w) return c.second;
      if (c.sides.Contains(bsdBottom) && ly >= 40 - w) return c.second;
      if (c.sides.Contains(bsdLeft) && lx < w) return c.first;
      if (c.sides.Contains(bsdTop) && ly < w) return c.first;
      return blue;
    };
    EXPECT_TRUE(test::MatchesFormula(frame.Get(), expected, std::string("border_") + c.name,
                                     test::TPictureCompare{1, 0, true}));
  }
}

TEST_F(FrameBorderTest, WidthAutoSizeAndMouse) {
  Border->SetBorderWidth(-5);
  EXPECT_EQ(Border->BorderWidth, 0);
  // Without AutoSize the border keeps the size it took at creation.
  Panel->SetSize(80, 60);
  EXPECT_EQ(Border->GetWidth(), 60);
  Border->SetAutoSize(true);
  EXPECT_EQ(Border->GetWidth(), 80);
  EXPECT_EQ(Border->GetHeight(), 60);
  Panel->SetSize(30, 20);
  EXPECT_EQ(Border->GetWidth(), 30);
  EXPECT_EQ(Border->GetHeight(), 20);
  EXPECT_EQ(Border->HitTest(5, 5), 0);
  // A press on the border reaches the panel under it.
  TPoint point;
  int32_t code = 0;
  EXPECT_EQ(HitTestCtrlSubtree(Panel.Get(), 1, 1, point, code), Panel.Get());
}

}  // namespace
}  // namespace orv
