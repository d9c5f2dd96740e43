// The dialog metrics' centring rule and the group header decoration of a list row in a real window:
// where the line goes at two scales, a caption too wide for any line, colours that stay when the
// row is disabled, and the line as it is drawn.

#include "editorkit/qxZylDialogTheme.h"

#include <gtest/gtest.h>

#include "dialogs/qxFrameList.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

TEST(DialogMetrics, VerticalCentreNeverNegative) {
  auto frameDevice = New<test::TTestDevice>();
  TRef<TDrawFrame> rootFrame = frameDevice->AllocRootFrame();
  TRef<TGroupControl> root = New<TGroupControl>(rootFrame.Get());
  TRef<TFramePanel> a = AllocFramePanel(root->AddFrame(), u"a");
  TRef<TFramePanel> b = AllocFramePanel(root->AddFrame(), u"b");
  struct Case {
    int32_t ha, hb, expected;
  };
  const Case cases[] = {{30, 10, 10}, {31, 10, 10}, {11, 10, 0}, {10, 10, 0}, {10, 30, 0}};
  for (const Case& c : cases) {
    a->SetSize(5, c.ha);
    b->SetSize(5, c.hb);
    EXPECT_EQ(GetVAlingCenter(a.Get(), b.Get()), c.expected) << c.ha << " " << c.hb;
  }
  EXPECT_EQ(GetVAlingCenter(nullptr, b.Get()), 0);
  root->Clear();
  root->SetFrame(nullptr);
}

class GroupHeaderTest : public test::TControlWindowTest {
 protected:
  void OpenList(double scale) {
    test::UseTestFonts();
    Open(320, 120, false, scale, test::Rgb(255, 255, 255));
    List = AllocFrameList(Root()->AddFrame(), u"list");
    List->SetBoundsRect(TRect{0, 0, 300, 100});
    Item = List->AddString(u"Group");
  }
  void TearDown() override {
    Item = nullptr;
    List = nullptr;
    TControlWindowTest::TearDown();
  }
  TRef<TFrameList> List;
  TFrameListItem* Item = nullptr;
};

TEST_F(GroupHeaderTest, LineFollowsTheCaptionAtEachScale) {
  for (const double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    OpenList(scale);
    if (IsSkipped()) return;
    Form()->SetClientSize(TSize{320, 120});
    auto* helper = New<TGroupListItemHelper>(Item).Get();
    EXPECT_EQ(Item->FindTag<TGroupListItemHelper>(), helper);
    Paint();
    TFrameCaption* caption = Item->GetCaption();
    const int32_t m = scale == 1.0 ? 13 : 19;  // trunc(13 x scale)
    const int32_t w = caption->GetRequiredWidth();
    ASSERT_NE(helper->fLine, nullptr);
    EXPECT_EQ(helper->fLine->GetWidth(), Item->GetWidth() - w - 3 * m);
    EXPECT_EQ(helper->fLine->GetHeight(), 1);
    EXPECT_EQ(helper->fLine->GetOrigin().X, 2 * m + w);
    EXPECT_EQ(helper->fLine->GetOrigin().Y, caption->GetOrigin().Y + caption->GetHeight() / 2);

    // A longer caption moves the line on and shortens it.
    Item->SetText(u"A longer group");
    Paint();
    const int32_t w2 = caption->GetRequiredWidth();
    EXPECT_GT(w2, w);
    EXPECT_EQ(helper->fLine->GetOrigin().X, 2 * m + w2);
    EXPECT_EQ(helper->fLine->GetWidth(), Item->GetWidth() - w2 - 3 * m);
    Item = nullptr;
    List = nullptr;
  }
}

TEST_F(GroupHeaderTest, TooWideCaptionLeavesAnEmptyLineAfterIt) {
  OpenList(1.0);
  if (IsSkipped()) return;
  List->SetSize(60, 100);
  auto* helper = New<TGroupListItemHelper>(Item).Get();
  Item->SetText(u"A caption far wider than the row");
  Paint();
  TFrameCaption* caption = Item->GetCaption();
  EXPECT_EQ(helper->fLine->GetWidth(), 0);
  EXPECT_EQ(helper->fLine->GetOrigin().X, 26 + caption->GetRequiredWidth());
  EXPECT_EQ(helper->fLine->GetOrigin().Y, caption->GetOrigin().Y + caption->GetHeight() / 2);
}

TEST_F(GroupHeaderTest, ColoursStayWhenDisabledAndTheLineIsDrawn) {
  OpenList(1.0);
  if (IsSkipped()) return;
  auto* helper = New<TGroupListItemHelper>(Item).Get();
  const TFColor text{0xAA, 0x67, 0x25};
  EXPECT_EQ(helper->GetColorLine(), (TFColorA{0xE5, 0xDF, 0xD5, 0xFF}));
  EXPECT_EQ(Item->GetCaption()->Font.Colors.Text, text);
  Item->SetEnabled(false);
  EXPECT_EQ(helper->GetColorLine(), (TFColorA{0xE5, 0xDF, 0xD5, 0xFF}));
  EXPECT_EQ(Item->GetCaption()->Font.Colors.Text, text);
  Item->SetEnabled(true);
  EXPECT_EQ(Item->GetCaption()->Font.Colors.Text, text);

  TRef<TSysBitmap> frame = PaintAndKeep("group_header.png");
  ASSERT_NE(frame, nullptr);
  const TRect line = helper->fLine->GetBounds();
  const TPoint item = Item->GetOrigin();
  // Both ends and the middle of the line, in the window's pixels (the list sits at 0, 0).
  for (const int32_t x : {line.Left, (line.Left + line.Right) / 2, line.Right - 1}) {
    const TFColorA px = test::PixelAt(frame.Get(), item.X + x, item.Y + line.Top);
    EXPECT_EQ(px.Color(), (TFColor{0xE5, 0xDF, 0xD5})) << x;
  }
  // Nothing of the line one row below it.
  const TFColorA below = test::PixelAt(frame.Get(), item.X + line.Left + 20, item.Y + line.Top + 1);
  EXPECT_NE(below.Color(), (TFColor{0xE5, 0xDF, 0xD5}));
  // The caption is drawn in the header blue: some pixel of its box is dark blue.
  const TRect cap = Item->GetCaption()->GetBounds();
  bool blue = false;
  for (int32_t y = cap.Top; y < cap.Bottom && !blue; ++y)
    for (int32_t x = cap.Left; x < cap.Right && !blue; ++x) {
      const TFColorA p = test::PixelAt(frame.Get(), item.X + x, item.Y + y);
      blue = p.B > 0x90 && p.R < 0x60;
    }
  EXPECT_TRUE(blue);
}

}  // namespace
}  // namespace orv
