// The item list in a real window: keyboard moves (with dividers, Cyclic, empty lists), mouse
// selection with Shift and Ctrl on a multiple selection, Ctrl+Space, hover tracking, removal of
// the active row, SelectAll, one change per Lock/Unlock, the layout of rows and columns, and the
// rows drawn in both palettes.

#include "dialogs/qxFrameList.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// Drives a TFrameList 200 pixels wide at (10, 10) in a window and checks which row is active,
// which rows are checked and where they lie. Fill builds the rows under one lock, ClickRow turns a
// row index into a window press and release, and Checks writes the check marks as a string to
// compare. Dividers take up an index and a place in that string, so they count in the expected
// numbers. Events are counted by a TEventLog watching a row or the list by event id.
constexpr uint16_t vkSpace = 32, vkEnd = 35, vkHome = 36, vkUp = 38, vkDown = 40, vkEnter = 13;

class FrameListTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(260, 300, false);
    List = AllocFrameList(Root()->AddFrame(), u"list");
    List->SetBoundsRect(TRect{10, 10, 210, 290});
  }
  void TearDown() override {
    List = nullptr;
    TControlWindowTest::TearDown();
  }
  // Rows "r0".."rN-1"; "-" makes a divider.
  void Fill(const std::vector<std::string>& rows) {
    List->Lock();
    // Each char is widened as it stands, so row names have to be plain ASCII.
    for (const std::string& r : rows) {
      // Inserting at GetCount() puts the divider after the last row so far.
      if (r == "-")
        List->InsertDiv(List->GetCount(), -1);
      else
        List->AddString(std::u16string(r.begin(), r.end()));
    }
    List->Unlock();
  }
  // The window point in the middle of row I.
  TPoint RowPoint(int32_t i) {
    // The index must be in range, because GetItem answers null outside it.
    TFrameListItem* row = List->GetItem(i);
    // The bounds are relative to the list, which stands at (10, 10) in the window.
    const TRect b = row->GetBounds();
    return TPoint{10 + (b.Left + b.Right) / 2, 10 + (b.Top + b.Bottom) / 2};
  }
  void ClickRow(int32_t i, TShiftState keys = {}) {
    const TPoint p = RowPoint(i);
    // The press carries the left button in its shift state; the release does not, as the button is
    // up by then.
    Form()->Mouse(ShiftOr(keys, TShiftState{ssLeft}), p.X, p.Y, 1, mDown);
    Form()->Mouse(keys, p.X, p.Y, 1, mUp);
  }
  std::string Checks() {
    std::string s;
    // One character for each item: with a divider at index 1, "x.xx" means that the three rows are
    // checked.
    for (int32_t i = 0; i < List->GetCount(); ++i) s += List->GetItem(i)->Checked ? 'x' : '.';
    return s;
  }
  TRef<TFrameList> List;
};

TEST_F(FrameListTest, KeyMovesSkipDividersAndWrapOnlyWhenCyclic) {
  struct Case {
    const char* name;
    int32_t start;  // -1: no active row
    bool cyclic;
    uint16_t key;
    int32_t expected;
  };
  // Rows: a, -, b, c, -, d ; dividers at 1 and 4.
  const Case cases[] = {
      {"up without active row: last", -1, false, vkUp, 5},
      {"down without active row: first", -1, false, vkDown, 0},
      {"up on first stays", 0, false, vkUp, 0},
      {"up on first wraps when cyclic", 0, true, vkUp, 5},
      {"down on last stays", 5, false, vkDown, 5},
      {"down on last wraps when cyclic", 5, true, vkDown, 0},
      {"down skips divider", 0, false, vkDown, 2},
      {"up skips divider", 5, false, vkUp, 3},
      {"home", 3, false, vkHome, 0},
      {"end", 2, false, vkEnd, 5},
  };
  Fill({"a", "-", "b", "c", "-", "d"});
  List->SetFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List->Cyclic = c.cyclic;
    // GetItem(-1) answers null, which leaves the list without an active row. Setting the start in
    // each case keeps the cases independent of one another.
    List->SetActiveItem(List->GetItem(c.start));
    // The key counts as handled even where the row stays the same, as with Up on the first row.
    EXPECT_TRUE(Key(c.key, kDown));
    EXPECT_EQ(List->GetItemIndex(), c.expected);
  }
}

TEST_F(FrameListTest, HomeAndEndOnAnEmptyListAreNotHandled) {
  List->SetFocus();
  // With no rows Home and End are passed on, unlike the arrow keys below.
  EXPECT_FALSE(Key(vkHome, kDown));
  EXPECT_FALSE(Key(vkEnd, kDown));
  EXPECT_TRUE(Key(vkDown, kDown)) << "arrows are taken even with nothing to move to";
  EXPECT_EQ(List->GetItemIndex(), -1);
}

TEST_F(FrameListTest, MouseSelectionWithShiftAndCtrl) {
  Fill({"r0", "r1", "r2", "r3", "r4", "r5"});
  List->MultiSelect = true;
  struct Step {
    const char* name;
    int32_t row;
    TShiftState keys;
    const char* checks;
    int32_t active;
  };
  // The steps build on each other. The plain click sets the anchor at row 1, and Shift clicks do
  // not move it: row 4 gives rows 1 to 4, then row 0 gives rows 0 to 1 and drops the rest. A Ctrl
  // click makes its row active even when it takes the check away.
  const Step steps[] = {
      {"plain click", 1, {}, ".x....", 1},
      {"shift click: anchor to row", 4, {ssShift}, ".xxxx.", 4},
      {"shift click back above the anchor", 0, {ssShift}, "xx....", 0},
      {"ctrl click toggles one row on", 3, {ssCtrl}, "xx.x..", 3},
      {"ctrl click toggles it off", 3, {ssCtrl}, "xx....", 3},
      {"plain click leaves only the clicked row", 5, {}, ".....x", 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ClickRow(s.row, s.keys);
    EXPECT_EQ(Checks(), s.checks);
    EXPECT_EQ(List->GetItemIndex(), s.active);
  }
  EXPECT_TRUE(List->fFocused) << "a press gives the list the focus";
}

TEST_F(FrameListTest, CtrlSpaceTogglesAndAnchorsSpaceAloneDoesNothing) {
  Fill({"r0", "r1", "r2", "r3"});
  List->MultiSelect = true;
  List->SetFocus();
  // The click checks row 0 and leaves it active, so two Ctrl+Down moves end on row 2.
  ClickRow(0);
  EXPECT_EQ(Checks(), "x...");
  EXPECT_TRUE(Key(vkDown, kDown, TShiftState{ssCtrl})) << "Ctrl+Down moves without touching checks";
  EXPECT_TRUE(Key(vkDown, kDown, TShiftState{ssCtrl}));
  EXPECT_EQ(List->GetItemIndex(), 2);
  EXPECT_EQ(Checks(), "x...");
  EXPECT_FALSE(Key(vkSpace, kDown));
  EXPECT_EQ(Checks(), "x...");
  // The key toggles row 2 and makes it the anchor, yet the result is false, so a caller cannot
  // tell from the result that the list acted.
  EXPECT_FALSE(Key(vkSpace, kDown, TShiftState{ssCtrl})) << "toggled but not marked handled";
  EXPECT_EQ(Checks(), "x.x.");
  EXPECT_EQ(List->Anchor, List->GetItem(2));
  // The new anchor is where Shift ranges start.
  EXPECT_TRUE(Key(vkDown, kDown, TShiftState{ssShift}));
  // The range runs from the anchor at row 2 to row 3 and replaces the former checks, so row 0
  // loses its mark.
  EXPECT_EQ(Checks(), "..xx");
}

TEST_F(FrameListTest, DividersAndDisabledRowsIgnoreTheMouse) {
  Fill({"a", "-", "b"});
  List->GetItem(2)->SetEnabled(false);
  TRef<test::TEventLog> logRef = New<test::TEventLog>();
  test::TEventLog& log = *logRef;
  // The logs are attached to the rows themselves, so a press that got through would show here even
  // if the active row did not change.
  log.Watch(List->GetItem(1), {11, 13});
  log.Watch(List->GetItem(2), {11, 13});
  ClickRow(1);
  ClickRow(2);
  // The list began without an active row, and neither click may give it one.
  EXPECT_EQ(List->GetItemIndex(), -1);
  EXPECT_TRUE(log.Ids.empty());
  EXPECT_FALSE(List->GetItem(1)->GetCanSelect());
}

TEST_F(FrameListTest, ClickAndDoubleClickAndEnter) {
  Fill({"a", "b"});
  TRef<test::TEventLog> rowLogRef = New<test::TEventLog>(), listLogRef = New<test::TEventLog>();
  test::TEventLog& rowLog = *rowLogRef;
  test::TEventLog& listLog = *listLogRef;
  rowLog.Watch(List->GetItem(1), {13});
  listLog.Watch(List.Get(), {13});
  // A single click is reported by the row, as event 13, and not by the list.
  ClickRow(1);
  EXPECT_EQ(rowLog.Count(13), 1);
  EXPECT_EQ(listLog.Count(13), 0);
  const TPoint p = RowPoint(1);
  // The double click follows the click above on the same row, and it is the list that reports it.
  Form()->Mouse(TShiftState{ssLeft}, p.X, p.Y, 1, mDblClick);
  Form()->Mouse(TShiftState{}, p.X, p.Y, 1, mUp);
  EXPECT_EQ(listLog.Count(13), 1);
  // Start from zero, so that the count below holds only what Enter causes.
  rowLog.Clear();
  // Enter is sent as a key press, not as a key down like the moves, and acts on the active row 1.
  EXPECT_TRUE(Key(vkEnter, kPress));
  EXPECT_EQ(rowLog.Count(13), 1);
}

TEST_F(FrameListTest, RemovingTheActiveRowActivatesTheNextOrThePrevious) {
  Fill({"a", "b", "-", "c", "d"});
  List->SetActiveItem(List->GetItem(1));
  // Freeing "b" leaves a, -, c, d. The divider now stands at the freed index and cannot be active,
  // so the search goes on to "c".
  List->FreeItem(List->GetItem(1));
  ASSERT_NE(List->GetActiveItem(), nullptr);
  EXPECT_EQ(List->GetActiveItem()->GetText(), u"c") << "the divider is passed over";
  // Indexes moved down by one with the removal, so "d" is now at 3. After it nothing follows, and
  // the search turns back to "c".
  List->SetActiveItem(List->GetItem(3));
  EXPECT_EQ(List->GetActiveItem()->GetText(), u"d");
  List->FreeItem(List->GetItem(3));
  ASSERT_NE(List->GetActiveItem(), nullptr);
  EXPECT_EQ(List->GetActiveItem()->GetText(), u"c") << "at the end the previous row";
  // The stored Index of each item must match its position again after the removals.
  for (int32_t i = 0; i < List->GetCount(); ++i) EXPECT_EQ(List->GetItem(i)->Index, i);
  EXPECT_EQ(List->GetCount(), 3);
}

TEST_F(FrameListTest, HotTrackFollowsTheMouseAndEmptySpaceClearsIt) {
  Fill({"a", "b", "c"});
  // With HotTrack on, moving the mouse is enough to change the active row; no button is pressed.
  List->HotTrack = true;
  const TPoint p1 = RowPoint(1);
  Hover(p1.X, p1.Y);
  EXPECT_EQ(List->GetItemIndex(), 1);
  const TPoint p2 = RowPoint(2);
  Hover(p2.X, p2.Y);
  EXPECT_EQ(List->GetItemIndex(), 2);
  Hover(p2.X, 280);  // below the rows, still over the list
  EXPECT_EQ(List->GetItemIndex(), -1);
}

TEST_F(FrameListTest, SelectAllChecksOnlySelectableRowsAndDeleteCheckedFreesThem) {
  Fill({"a", "-", "b", "c"});
  // The call works without the test turning MultiSelect on, and it passes over the divider.
  List->SelectAll();
  EXPECT_EQ(Checks(), "x.xx");
  // With "b" unchecked, "a" and "c" are freed; the divider stays at index 0 and "b" at 1.
  List->GetItem(2)->SetChecked(false);
  EXPECT_EQ(List->DeleteChecked(), 2);
  ASSERT_EQ(List->GetCount(), 2);
  EXPECT_EQ(List->GetItem(1)->GetText(), u"b");
  List->DeselectAll();
  EXPECT_EQ(Checks(), "..");
}

TEST_F(FrameListTest, OneChangePerLockAndRowsStackedInOrder) {
  TRef<test::TEventLog> logRef = New<test::TEventLog>();
  test::TEventLog& log = *logRef;
  log.Watch(List.Get(), {1});
  List->Lock();
  for (int32_t i = 0; i < 100; ++i) List->AddString(u"row " + std::u16string(1, char16_t(u'0' + i % 10)));
  // Under the lock a hundred additions raise no change event; the Unlock raises a single one for
  // all of them.
  EXPECT_EQ(log.Count(1), 0);
  List->Unlock();
  EXPECT_EQ(log.Count(1), 1);
  // The running sum of heights is where the next row must start, so a gap or an overlap fails at
  // the first wrong row.
  int32_t y = 0;
  for (int32_t i = 0; i < List->GetCount(); ++i) {
    TFrameListItem* row = List->GetItem(i);
    EXPECT_EQ(row->GetBounds().Top, y);
    EXPECT_EQ(row->GetWidth(), 200);
    y += row->GetHeight();
  }
  EXPECT_EQ(List->ContentHeight, y);
  EXPECT_EQ(List->GetRequiredHeight(200), y);
  const TMargins m = List->GetMargins();
  // A row is as high as its caption needs at the width left between the side margins, plus the top
  // and bottom margins.
  EXPECT_EQ(List->GetItem(0)->GetHeight(),
            m.Top + m.Bottom + List->GetItem(0)->GetCaption()->GetRequiredHeight(200 - m.Left - m.Right));
}

TEST_F(FrameListTest, OutOfRangeIndexesAnswerNil) {
  Fill({"a"});
  EXPECT_EQ(List->GetItem(-1), nullptr);
  EXPECT_EQ(List->GetItem(1), nullptr);
  // An insert index may equal the count, which appends, but not exceed it; with one row, 3 and 2
  // are refused and nothing is added.
  EXPECT_EQ(List->InsertString(3, u"x"), nullptr);
  EXPECT_EQ(List->InsertString(-1, u"x"), nullptr);
  EXPECT_EQ(List->InsertDiv(2, 4), nullptr);
  // Inserting in front moves "a" to position 1, and its stored Index has to follow.
  ASSERT_NE(List->InsertString(0, u"first"), nullptr);
  EXPECT_EQ(List->GetItem(0)->GetText(), u"first");
  EXPECT_EQ(List->GetItem(1)->Index, 1);
  TFrameListItem* gap = List->InsertDiv(1, 5);
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->GetHeight(), 5);
}

TEST_F(FrameListTest, PressOnACheckedRowKeepsTheOtherChecksUntilRelease) {
  Fill({"r0", "r1", "r2"});
  List->MultiSelect = true;
  // A click and a Shift click check all three rows and leave row 2 active, so row 1 is checked
  // without being the active one.
  ClickRow(0);
  ClickRow(2, TShiftState{ssShift});
  ASSERT_EQ(Checks(), "xxx");
  // Rows 1 has no focus and is checked: the press waits for the release (a drag could start).
  const TPoint p = RowPoint(1);
  Press(p.X, p.Y);
  EXPECT_EQ(Checks(), "xxx");
  Release(p.X, p.Y);
  // The release completes the plain click: row 1 alone stays checked and becomes active.
  EXPECT_EQ(Checks(), ".x.");
  EXPECT_EQ(List->GetItemIndex(), 1);
}

TEST_F(FrameListTest, ColumnsPlaceEachCaptionGroupAtItsColumn) {
  TFrameListItem* row = List->AddString(u"a");
  // This adds a second caption group to the row, beside the caption AddString made.
  TRef<TFrameCaption> second = AllocFrameCaption(row->AddFrame(), u"");
  second->SetText(
      u"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
  const TMargins m = List->GetMargins();
  // These are widths, not positions: the second column starts 50 after the left margin and the two
  // end at 130. With side margins of 6, the second caption begins at 56 and is cut to 130 - 56 - 6
  // = 68, and the row is 124 wide.
  const int32_t columns[] = {50, 80};
  List->FormatEx(columns, 2);
  TFrameCaption* first = row->GetCaption();
  EXPECT_EQ(first->GetOrigin().X, m.Left);
  EXPECT_EQ(second->GetOrigin().X, m.Left + 50);
  EXPECT_EQ(second->GetWidth(), 130 - (m.Left + 50) - m.Right) << "a long caption is cut at its column";
  EXPECT_EQ(row->GetWidth(), 130 - m.Right);
  EXPECT_GE(row->fBaseline, 0);
  EXPECT_EQ(row->GetObjectsBounds().Right, 0) << "captions are not objects";
  // With one column only the first group is laid out.
  second->SetSize(7, 7);
  // The size of 7 set just before serves as a marker: it survives because a single column leaves
  // the second group alone.
  List->FormatEx(columns, 1);
  EXPECT_EQ(second->GetWidth(), 7);
}

TEST_F(FrameListTest, ClearAndMovingRowsKeepTheIndexes) {
  Fill({"a", "b", "c", "d"});
  // Moving "a" from 0 to 2 shifts "b" and "c" forward, which gives b, c, a, d.
  List->GetItem(0)->SetItemIndex(2);
  std::u16string order;
  for (int32_t i = 0; i < List->GetCount(); ++i) {
    EXPECT_EQ(List->GetItem(i)->Index, i);
    order += List->GetItem(i)->GetText();
  }
  EXPECT_EQ(order, u"bcad");
  // The moved row must be placed again too, directly under its new neighbour.
  EXPECT_EQ(List->GetItem(2)->GetBounds().Top, List->GetItem(1)->GetBounds().Bottom);
  // A row is made active first, so that clearing has to reset the active item as well.
  List->SetActiveItem(List->GetItem(1));
  List->ClearItems();
  EXPECT_EQ(List->GetCount(), 0);
  EXPECT_EQ(List->GetActiveItem(), nullptr);
  EXPECT_EQ(List->ContentHeight, 0);
}

TEST_F(FrameListTest, RowsDrawnWithSelectionChecksAndDivider) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // Release the list of the window opened before, then build another in the window of this
    // palette.
    List = nullptr;
    Open(220, 160, dark);
    List = AllocFrameList(Root()->AddFrame(), u"list");
    List->SetBoundsRect(TRect{10, 10, 210, 150});
    List->MultiSelect = true;
    Fill({"Alpha", "Beta", "-", "Gamma", "Delta"});
    ClickRow(0);
    // The divider holds index 2, so row 3 is "Gamma"; with Ctrl, "Alpha" keeps its check.
    ClickRow(3, TShiftState{ssCtrl});
    TRef<TSysBitmap> frame = PaintAndKeep(dark ? "list_dark.png" : "list_light.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(test::MatchesReference(frame.Get(), dark ? "list_dark.png" : "list_light.png",
                                       test::TPictureCompare{2, 0, false}));
    // Below the rows the list's own background, not the window's.
    EXPECT_NE(test::PixelAt(frame.Get(), 100, 145), test::Rgb(255, 0, 255));
  }
}

}  // namespace
}  // namespace orv
