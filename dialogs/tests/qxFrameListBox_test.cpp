// The list box in a real window: the content follows the list, bars only when needed, Page Up and
// Page Down by pages of rows, Ctrl+A, the wheel, steps that follow the rows, FitWidth and the
// active row kept in view; the bordered frame drawn around a box.

#include "dialogs/qxFrameListBox.h"

#include <string>

#include <gtest/gtest.h>

#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// Drives a TFrameListBox at (10, 10) in a 300 by 400 window and reads scrolling back from its
// content control. Rows are added under one lock, the box is then sized to a whole number of rows,
// and keys, wheel steps or clicks go through the window. Because the box starts at (10, 10), mouse
// points are box coordinates plus 10. FitRows measures row 0, so a test has to call Fill before
// it.
constexpr uint16_t vkPageUp = 33, vkPageDown = 34, vkA = 65;

class ListBoxTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    // When the base skips the test, no window is opened and Box stays null.
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(300, 400, false);
    Box = AllocFrameListBox(Root()->AddFrame(), u"box");
    Box->SetBoundsRect(TRect{10, 10, 170, 300});
  }
  void TearDown() override {
    // Drop the control before the base fixture takes its window down.
    Box = nullptr;
    TControlWindowTest::TearDown();
  }
  void Fill(int32_t count) {
    TFrameList* list = Box->List.Get();
    list->Lock();
    // The letters repeat after 26 rows; row 26 would be "row a" again.
    for (int32_t i = 0; i < count; ++i) list->AddString(u"row " + std::u16string(1, char16_t(u'a' + i % 26)));
    list->Unlock();
  }
  // The box made exactly Rows rows high (no horizontal bar).
  int32_t FitRows(int32_t rows) {
    // Row 0 must exist and be a text row, since its height stands for all the rows.
    const int32_t rh = Box->List->GetItem(0)->GetHeight();
    Box->SetBoundsRect(TRect{10, 10, 170, 10 + rows * rh});
    return rh;
  }
  // Scrolling moves the content up, so its Y goes negative: an origin of -40 is a scroll of 40.
  int32_t ScrollTop() const { return -Box->Content->GetOrigin().Y; }
  TRef<TFrameListBox> Box;
};

TEST_F(ListBoxTest, AShortListShowsNoBarStartsAtTheTopAndIgnoresTheWheel) {
  Fill(3);
  EXPECT_EQ(Box->VScrollBar, nullptr);
  EXPECT_EQ(Box->List->GetWidth(), Box->List->GetRequiredWidth());
  // StretchList is a plain field here; the new width shows after UpdateSize.
  Box->StretchList = true;
  Box->UpdateSize();
  EXPECT_EQ(Box->List->GetWidth(), Box->Viewport->GetWidth());
  EXPECT_EQ(Box->HScrollBar, nullptr);
  EXPECT_EQ(Box->List->GetItem(0)->GetBounds().Top, 0);
  EXPECT_EQ(Box->Content->GetWidth(), Box->Viewport->GetWidth()) << "a narrow list fills the width";
  // Ten pixels inside the box horizontally and three pixels below the top edge of row 1, in window
  // coordinates.
  const TPoint p{20, 10 + Box->List->GetItem(1)->GetBounds().Top + 3};
  Wheel(p.X, p.Y);
  EXPECT_EQ(Box->Content->GetOrigin(), (TPoint{0, 0}));
}

TEST_F(ListBoxTest, PageKeysMoveByPagesOfRows) {
  Fill(20);
  FitRows(5);
  ASSERT_NE(Box->VScrollBar, nullptr);
  Box->List->SetFocus();
  struct Step {
    const char* name;
    uint16_t key;
    TShiftState shift;
    bool handled;
    int32_t expected;
  };
  // The steps build on each other. Five of the 20 rows are visible, so a page moves four rows and
  // keeps one in sight: from 19, with rows 15 to 19 in view, up gives 15 and then 11; from 11,
  // down gives 15 and then 19.
  const Step steps[] = {
      {"page down without a row: the last", vkPageDown, {}, true, 19},
      {"page down on the last row stays", vkPageDown, {}, true, 19},
      {"page up from the last row: a page back", vkPageUp, {}, true, 15},
      {"page up on the first visible row: a page further", vkPageUp, {}, true, 11},
      {"ctrl page up does nothing", vkPageUp, {ssCtrl}, false, 11},
      {"page down: the last visible row", vkPageDown, {}, true, 15},
      {"page down on the last visible row: a page further", vkPageDown, {}, true, 19},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(Key(s.key, kDown, s.shift), s.handled);
    EXPECT_EQ(Box->List->GetItemIndex(), s.expected);
    // Row bounds are relative to the list, which stands at the top of the content, so they compare
    // directly with the scroll position.
    const TRect b = Box->List->GetActiveItem()->GetBounds();
    EXPECT_GE(b.Top, ScrollTop()) << "the active row is in view";
    EXPECT_LE(b.Bottom, ScrollTop() + Box->Viewport->GetHeight());
  }
  // Without an active row the two page keys go to opposite ends: down went to row 19 above, up
  // goes to row 0 here.
  Box->List->SetActiveItem(nullptr);
  EXPECT_TRUE(Key(vkPageUp, kDown));
  EXPECT_EQ(Box->List->GetItemIndex(), 0) << "page up without a row: the first";
  EXPECT_EQ(ScrollTop(), 0);
}

TEST_F(ListBoxTest, CtrlASelectsAllOnlyInAMultipleSelection) {
  Fill(4);
  Box->List->SetFocus();
  // Activating a row in single selection leaves one row checked; the refused Ctrl+A must not add
  // to that.
  Box->List->SetActiveItem(Box->List->GetItem(1));
  EXPECT_FALSE(Key(vkA, kDown, TShiftState{ssCtrl}));
  int32_t checked = 0;
  for (TFrameListItem* row : Box->List->Items) checked += row->Checked ? 1 : 0;
  EXPECT_EQ(checked, 1);
  Box->List->MultiSelect = true;
  EXPECT_TRUE(Key(vkA, kDown, TShiftState{ssCtrl}));
  for (TFrameListItem* row : Box->List->Items) EXPECT_TRUE(row->Checked);
}

TEST_F(ListBoxTest, TheActiveRowIsBroughtIntoViewAndTheWheelScrollsByRows) {
  Fill(20);
  const int32_t rh = FitRows(5);
  // Row 12 ends at 13 row heights and five fit, so the smallest scroll that shows it is 8 row
  // heights, with rows 8 to 12 in view.
  Box->List->SetActiveItem(Box->List->GetItem(12));
  EXPECT_EQ(ScrollTop(), 13 * rh - 5 * rh) << "the row's bottom meets the viewport's bottom";
  Box->List->SetActiveItem(Box->List->GetItem(2));
  EXPECT_EQ(ScrollTop(), 2 * rh) << "a row above goes to the top";
  // The wheel step comes from the theme's default row height, not from the height of a row in the
  // list.
  const int32_t step = Box->List->Theme->GetDefauleItemHeight(Box->fFrame);
  // Over a row: without StretchList the list is only as wide as its rows.
  EXPECT_EQ(Wheel(20, 30), Box.Get());
  EXPECT_EQ(ScrollTop(), 2 * rh - step) << "one step toward the first row";
  // With a step of one row height, the first wheel turn left the scroll at one row, the second
  // reaches 0 and the third has to be held there.
  Wheel(20, 30);
  Wheel(20, 30);
  EXPECT_EQ(ScrollTop(), 0) << "never past the top";
}

TEST_F(ListBoxTest, ItemStepsScrollByTheAverageRowHeight) {
  Fill(9);
  Box->List->InsertDiv(3, 5);  // rows of unequal height: the average is a whole division
  // Set before FitRows, so that the resize lays the box out with item steps on.
  Box->Options.Include(lbo_ItemSteps);
  const int32_t rh = FitRows(4);
  ASSERT_NE(Box->VScrollBar, nullptr);
  // The content has ten items with the divider counted. With rows of 20 it is 9 * 20 + 5 = 185
  // high, and the step is 18.
  const int32_t expectedStep = Box->Content->GetHeight() / 10;
  EXPECT_EQ(Box->Content->GetHeight(), 9 * rh + 5);
  EXPECT_EQ(Box->VParams.Small, expectedStep);
  // Item steps change the small step; the large one is still a full viewport.
  EXPECT_EQ(Box->VParams.Large, Box->Viewport->GetHeight());
  // The lower arrow of the bar sits at its bottom end.
  const TRect bar = Box->VScrollBar->GetBounds();
  // The bar's bounds are relative to the box, hence the 10 added to both coordinates; 3 pixels up
  // from the bottom end lands on the arrow.
  Click(10 + (bar.Left + bar.Right) / 2, 10 + bar.Bottom - 3);
  EXPECT_EQ(ScrollTop(), expectedStep);
}

TEST_F(ListBoxTest, WideRowsFitTheWidthOrBringTheHorizontalBar) {
  Fill(2);
  Box->List->AddString(u"a row much wider than the box can show in its viewport at all");
  EXPECT_NE(Box->HScrollBar, nullptr);
  EXPECT_GT(Box->Content->GetWidth(), Box->Viewport->GetWidth());
  // FitWidth takes effect in UpdateSize, which narrows the rows to the viewport and so removes the
  // need for the bar.
  Box->FitWidth = true;
  Box->UpdateSize();
  EXPECT_EQ(Box->HScrollBar, nullptr);
  EXPECT_EQ(Box->Content->GetWidth(), Box->Viewport->GetWidth());
  EXPECT_EQ(Box->List->GetItem(2)->GetWidth(), Box->Viewport->GetWidth());
  EXPECT_EQ(Box->Content->GetOrigin().X, 0);
}

TEST_F(ListBoxTest, ClickFocusTakesTheWholeBox) {
  Fill(1);
  // HitTest takes box coordinates; with a single row at the top, y 200 is empty space, which
  // counts as a hit after ClickFocus is set.
  EXPECT_EQ(Box->HitTest(50, 200), 0);
  Box->ClickFocus = true;
  EXPECT_EQ(Box->HitTest(50, 200), 1);
  Click(60, 250);  // below the rows
  EXPECT_TRUE(Box->List->fFocused);
  EXPECT_EQ(Box->GetRequiredWidth(), Box->List->GetRequiredWidth());
}

TEST_F(ListBoxTest, BorderedFrameAroundAScrollingBox) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // The box belongs to the window opened before, so the reference goes before Open makes the
    // next one.
    Box = nullptr;
    Open(200, 140, dark);
    TRef<TListBoxFrame> frame = AllocListBoxFrame(Root()->AddFrame(), u"frame");
    frame->SetBoundsRect(TRect{10, 10, 150, 120});
    Box = AllocFrameListBox(frame->AddFrame(), u"box");
    // The frame is 140 by 110, so an inset of 2 on each side ends at 138 and 108.
    EXPECT_EQ(Box->GetBounds(), (TRect{2, 2, 138, 108})) << "inset by two pixels";
    Box->StretchList = true;
    Fill(12);
    Box->List->SetFocus();
    Box->List->SetActiveItem(Box->List->GetItem(7));
    const std::string name = dark ? "listbox_dark.png" : "listbox_light.png";
    TRef<TSysBitmap> shot = PaintAndKeep(name);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(test::MatchesReference(shot.Get(), name, test::TPictureCompare{2, 0, false}));
    // The point (60, 10) is on the frame's first pixel row; the box inside begins at y 12.
    EXPECT_EQ(test::PixelAt(shot.Get(), 60, 10), frame->GetColor()) << "the border";
  }
}

}  // namespace
}  // namespace orv
