// The look of list rows in a real window: one theme per sheet, the margins and row height, the
// state colours, and row backgrounds whose frames join across highlighted rows (pixels read back).

#include "dialogs/qxFrameListTheme.h"

#include <gtest/gtest.h>

#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Rgb;

// Paints rows through the theme: the flags of each row and whether the list is enabled.
class TRowsControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DoPaint(TDrawSurface* surface) override {
    for (size_t i = 0; i < Rows.size(); ++i) {
      const TListItemFlagSet prev = i > 0 ? Rows[i - 1] : TListItemFlagSet{};
      const TListItemFlagSet next = i + 1 < Rows.size() ? Rows[i + 1] : TListItemFlagSet{};
      Theme->DrawBkground(Focused, Enabled, Rows[i], prev, next, surface,
                          TRect{0, int32_t(i) * 20, fWidth, int32_t(i + 1) * 20});
    }
  }
  TListTheme* Theme = nullptr;
  std::vector<TListItemFlagSet> Rows;
  bool Focused = true;
  bool Enabled = true;
};

class ListThemeTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(120, 120, false, 1.0, Rgb(0, 0, 0));
  }
};

TEST_F(ListThemeTest, OneThemePerSheetWithItsMetrics) {
  TListTheme* theme = GetListTheme(Styles());
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(GetListTheme(Styles()), theme);
  EXPECT_TRUE(IsEqualMargins(theme->ItemMargins, Margins(6, 3, 6, 3)));
  const int32_t fontHeight = Root()->fFrame->GetFontSize(Styles()->TxtFont).Height;
  ASSERT_GT(fontHeight, 0);
  EXPECT_EQ(theme->GetDefauleItemHeight(Root()->fFrame), fontHeight + 6);
  EXPECT_EQ(theme->GetDefauleItemHeight(nullptr), 0);
}

TEST_F(ListThemeTest, StateRulesPickFontAndBox) {
  TListTheme* theme = GetListTheme(Styles());
  TFontParams font;
  TFColorA box{};
  EXPECT_FALSE(theme->GetItemParams(true, true, {}, font, box));
  EXPECT_EQ(font.Colors.Text, Styles()->TxtFont.Colors.Text);
  EXPECT_TRUE(theme->GetItemParams(true, false, {}, font, box));
  EXPECT_EQ(font.Colors.Text, Styles()->Light3D.Color()) << "a disabled row's text takes 3DLight";
  EXPECT_EQ(box.Color(), font.Colors.Back);
  EXPECT_TRUE(theme->GetItemParams(true, true, TListItemFlagSet{lif_Selected}, font, box));
  EXPECT_EQ(font.Colors.Back, Styles()->SelFont.Colors.Back);
  EXPECT_EQ(box.Color(), MixFColorsEx(font.Colors.Back, font.Colors.Text, 64));
}

TEST_F(ListThemeTest, HighlightedRowsShareOneFrame) {
  TListTheme* theme = GetListTheme(Styles());
  TRef<TRowsControl> rows = New<TRowsControl>(Root()->AddFrame());
  rows->SetBoundsRect(TRect{10, 10, 110, 110});
  rows->Theme = theme;
  // Plain, active, checked, checked, plain.
  rows->Rows = {{}, {lif_Selected}, {lif_Checked}, {lif_Checked}, {}};
  TRef<TSysBitmap> frame = PaintAndKeep("list_rows.png");
  ASSERT_NE(frame, nullptr);
  TFontParams font;
  TFColorA activeBox{}, checkedBox{};
  theme->GetItemParams(true, true, TListItemFlagSet{lif_Selected}, font, activeBox);
  const TFColor activeBack = font.Colors.Back;
  theme->GetItemParams(true, true, TListItemFlagSet{lif_Checked}, font, checkedBox);
  const TFColor checkedBack = font.Colors.Back;
  auto px = [&](int32_t x, int32_t y) { return test::PixelAt(frame.Get(), 10 + x, 10 + y); };
  auto rgb = [](TFColor c) { return Rgb(c.R, c.G, c.B); };
  // Row 0 is plain: nothing drawn, the window's black shows.
  EXPECT_EQ(px(50, 10), Rgb(0, 0, 0));
  // Row 1 (active) under a plain row: full frame with its top line.
  EXPECT_EQ(px(50, 20), activeBox);
  EXPECT_EQ(px(0, 30), activeBox);
  EXPECT_EQ(px(99, 30), activeBox);
  EXPECT_EQ(px(50, 30), rgb(activeBack));
  EXPECT_EQ(px(50, 39), activeBox);
  // Row 2 (checked) under the active row: no top line, side lines from its top edge.
  EXPECT_EQ(px(50, 40), rgb(checkedBack));
  EXPECT_EQ(px(0, 40), checkedBox);
  EXPECT_EQ(px(99, 40), checkedBox);
  // A checked row is lighter than the active one.
  const TFColorA c = px(50, 50);
  EXPECT_GT(int(c.R) + c.G + c.B, int(activeBack.R) + activeBack.G + activeBack.B);
  // Row 3 (checked under checked) joins too.
  EXPECT_EQ(px(50, 60), rgb(checkedBack));
  EXPECT_EQ(px(50, 79), checkedBox);
  EXPECT_EQ(px(50, 90), Rgb(0, 0, 0));
}

}  // namespace
}  // namespace orv
