// Splitters between panels (limits, the user's drag, the position remembered across a shrinking
// parent and its log line), the older splitter over lists of controls, the anchor helper with its
// growth factor, and the splitter bar, on real controls in windows on SDL's offscreen driver.

#include "editorkit/qxFrameSplitUtils.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "editorkit/qxZylDialogTheme.h"
#include "editorkit/tests/LayoutTestSupport.h"
#include "foundation/qxLog.h"
#include "foundation/qxStream.h"
#include "foundation/zuVed.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxDrawFrameUtils.h"
#include "toolkit/qxFrameControlStyles.h"

namespace orv {
namespace {

using TFrameMouse = qxDrawFrameUtils::TMouseData;

// The program's log as a memory log for one test.
struct TCapturedLog {
  TCapturedLog() : Mem(New<TMemLog>(false, u"")) { SetLog(TRef<TMemLog>(Mem).Detach()); }
  ~TCapturedLog() { ResetLog(); }
  // The lines without the byte-order mark the log starts with.
  std::string Text() const {
    const auto bytes = static_cast<TMemoryStream*>(Mem->Stream.Get())->Bytes();
    std::string text(bytes.begin(), bytes.end());
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
  }
  TRef<TMemLog> Mem;
};

using test::ExpectBounds;

class SplitterTest : public test::TLayoutWindowTest {
 protected:
  // A parent 300 x 100 at the window's corner with a left panel, a splitter 6 wide at x = 100 and
  // a right panel, minimums 50 and 80.
  void MakeSplit(TSplitMode mode = smHorz) {
    Parent = Panel(nullptr, 0, 0, 300, 100);
    Left = Panel(Parent, 0, 0, 10, 10);
    Right = Panel(Parent, 0, 0, 10, 10);
    FSplitter = mode == smHorz ? Panel(Parent, 100, 0, 6, 100) : Panel(Parent, 0, 40, 300, 6);
    FHelper = mode == smHorz ? GetHSplitter(FSplitter, Left, Right) : GetVSplitter(FSplitter, Left, Right);
    FHelper->SetMinSize(50, 80);
  }
  TFrameControl* Parent = nullptr;
  TFrameControl* Left = nullptr;
  TFrameControl* Right = nullptr;
  TFrameControl* FSplitter = nullptr;
  TSplitHelper_* FHelper = nullptr;
};

TEST_F(SplitterTest, PanelsFollowTheSplitterOnBothAxes) {
  if (IsSkipped()) return;
  MakeSplit(smHorz);
  ExpectBounds(Left, 0, 0, 100, 100);
  ExpectBounds(Right, 106, 0, 300, 100);
  Root()->Clear();
  MakeSplit(smVert);
  ExpectBounds(Left, 0, 0, 300, 40);
  ExpectBounds(Right, 0, 46, 300, 100);
}

TEST_F(SplitterTest, PositionsAreKeptBetweenTheMinimums) {
  if (IsSkipped()) return;
  MakeSplit();
  struct Case {
    int32_t parentWidth, c, expected;
  };
  // Upper limit: width - 80 - 6; a parent narrower than 50 + 80 + 6 keeps the left minimum.
  const Case cases[] = {{300, 120, 120}, {300, 10, 50}, {300, 500, 214}, {300, 214, 214},
                        {136, 60, 50},   {100, 10, 50}, {100, 90, 50},   {0, 0, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parentWidth);
    SCOPED_TRACE(c.c);
    Parent->SetSize(c.parentWidth, 100);
    EXPECT_EQ(FHelper->Clamp(c.c), c.expected);
  }
  Parent->SetSize(100, 100);
  EXPECT_EQ(FSplitter->GetOrigin().X, 50);
}

TEST_F(SplitterTest, MinimumsNeverNegative) {
  if (IsSkipped()) return;
  MakeSplit();
  FHelper->SetMinSize(-5, 20);
  EXPECT_EQ(FHelper->MinSizeA, 0);
  EXPECT_EQ(FHelper->MinSizeB, 20);
  EXPECT_EQ(FHelper->Clamp(-30), 0);
  EXPECT_EQ(FHelper->Clamp(290), 274);
}

TEST_F(SplitterTest, DraggingTheSplitterMovesItWithinItsLimits) {
  if (IsSkipped()) return;
  MakeSplit();
  Press(102, 50);
  Drag(152, 60);
  ExpectBounds(FSplitter, 150, 0, 156, 100);
  ExpectBounds(Left, 0, 0, 150, 100);
  ExpectBounds(Right, 156, 0, 300, 100);
  // Past the right limit the splitter stops there.
  Drag(290, 50);
  EXPECT_EQ(FSplitter->GetOrigin().X, 214);
  Drag(20, 50);
  EXPECT_EQ(FSplitter->GetOrigin().X, 50);
  Drag(172, 50);
  Release(172, 50);
  EXPECT_EQ(FHelper->SplitPosition.X, 170);
  EXPECT_FALSE(FHelper->Dragging);
  // Moves after the release do not drag.
  Hover(250, 50);
  EXPECT_EQ(FSplitter->GetOrigin().X, 170);
}

TEST_F(SplitterTest, OnlyAPlainLeftPressDragsAndTheCursorShowsTheAxis) {
  if (IsSkipped()) return;
  struct Case {
    TSplitMode mode;
    int32_t button;
    TShiftState shift;
    bool drags;
    int32_t cursor;
  };
  const Case cases[] = {
      {smHorz, 1, TShiftState{ssLeft}, true, 1},           {smVert, 1, TShiftState{ssLeft}, true, 2},
      {smHorz, 1, TShiftState{ssLeft, ssRight}, false, 1}, {smHorz, 4, TShiftState{ssRight}, false, 1},
      {smVert, 1, TShiftState{ssLeft, ssShift}, true, 2},  // keys are not mouse buttons
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    SCOPED_TRACE(c.button);
    MakeSplit(c.mode);
    TRef<TFrameMouse> mouse = New<TFrameMouse>();
    mouse->Action = mDown;
    mouse->Button = c.button;
    mouse->Shift = c.shift;
    mouse->Pos = TPoint{2, 3};
    FHelper->EventProc(FSplitter, 11, mouse.Get());
    EXPECT_EQ(FHelper->Dragging, c.drags);
    EXPECT_EQ(mouse->Cursor, c.cursor);
    if (c.drags) {
      EXPECT_EQ(FHelper->DragOffset.X, 2);
      EXPECT_EQ(FHelper->DragOffset.Y, 3);
    }
    Root()->Clear();
  }
}

TEST_F(SplitterTest, ShrinkingParentPushesAndGrowingReturnsToTheUsersPosition) {
  if (IsSkipped()) return;
  MakeSplit();
  Press(102, 50);
  Drag(182, 50);
  Release(182, 50);
  ASSERT_EQ(FHelper->SplitPosition.X, 180);

  TCapturedLog log;
  Parent->SetSize(200, 100);
  ExpectBounds(FSplitter, 114, 0, 120, 100);
  ExpectBounds(Left, 0, 0, 114, 100);
  ExpectBounds(Right, 120, 0, 200, 100);
  EXPECT_EQ(FHelper->SplitPosition.X, 180);
  EXPECT_EQ(log.Text(), "");
  // Part of the way back: as near to the user's position as the right minimum lets it.
  Parent->SetSize(240, 100);
  EXPECT_EQ(FSplitter->GetOrigin().X, 154);
  EXPECT_EQ(FHelper->SplitPosition.X, 180);
  EXPECT_EQ(log.Text(), "154, 0\r\n");

  Parent->SetSize(300, 100);
  ExpectBounds(FSplitter, 180, 0, 186, 100);
  ExpectBounds(Right, 186, 0, 300, 100);
  EXPECT_EQ(log.Text(), "154, 0\r\n180, 0\r\n");

  // At its own position the splitter stays; the panels follow the new size, no log.
  Parent->SetSize(400, 120);
  ExpectBounds(FSplitter, 180, 0, 186, 100);
  ExpectBounds(Left, 0, 0, 180, 120);
  ExpectBounds(Right, 186, 0, 400, 120);
  EXPECT_EQ(log.Text(), "154, 0\r\n180, 0\r\n");
}

TEST_F(SplitterTest, APanelThatGoesLeavesTheOtherWorking) {
  if (IsSkipped()) return;
  MakeSplit();
  Free(Parent->Delete(Right->fIndex));
  EXPECT_EQ(FHelper->RightBottom, nullptr);
  Press(102, 50);
  Drag(132, 50);
  Release(132, 50);
  ExpectBounds(Left, 0, 0, 130, 100);
  Parent->SetSize(150, 80);
  ExpectBounds(Left, 0, 0, 64, 80);
}

TEST_F(SplitterTest, EachModeHasItsOwnHelper) {
  if (IsSkipped()) return;
  Parent = Panel(nullptr, 0, 0, 300, 100);
  FSplitter = Panel(Parent, 100, 0, 6, 100);
  TSplitHelper_* v = GetVSplitter(FSplitter, nullptr, nullptr);
  TSplitHelper_* h = GetHSplitter(FSplitter, nullptr, nullptr);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(v, h);
  EXPECT_EQ(v->Mode, smVert);
  EXPECT_EQ(h->Mode, smHorz);
  // Found again, whatever panels are named the second time.
  TFrameControl* other = Panel(Parent, 0, 0, 5, 5);
  EXPECT_EQ(GetHSplitter(FSplitter, other, other), h);
  EXPECT_EQ(h->LeftTop, nullptr);
  EXPECT_EQ(GetHSplitter(nullptr, nullptr, nullptr), nullptr);
  // Panels given later are laid out at once and let go of when they go.
  h->SetPanels(other, nullptr);
  ExpectBounds(other, 0, 0, 100, 100);
  Free(Parent->Delete(other->fIndex));
  EXPECT_EQ(h->LeftTop, nullptr);
  // Update counts never fall below 0.
  h->EndUpdate();
  EXPECT_FALSE(h->IsUpdating());
  h->BeginUpdate();
  EXPECT_TRUE(h->IsUpdating());
}

TEST_F(SplitterTest, MissingSplitterOrParentIsReportedAndHarmless) {
  if (IsSkipped()) return;
  static std::vector<std::string> lines;
  lines.clear();
  TStdOutHook saved = std::exchange(StdOutHook, [](std::string_view line) { lines.emplace_back(line); });
  // The root has no parent: the helper says so and then works in a parent of no size.
  TSplitHelper_* rootHelper = GetHSplitter(Root(), nullptr, nullptr);
  TRef<TSplitHelper> old = New<TSplitHelper>(nullptr);
  old->AddLeftTop({Root()});
  StdOutHook = saved;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Assertion: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("Assertion: *TSplitHelper.Create AOwner is not Assigned"), std::string::npos)
      << lines[1];
  ASSERT_NE(rootHelper, nullptr);
  EXPECT_EQ(rootHelper->RootSize().cx, 0);
  EXPECT_EQ(rootHelper->RootSize().cy, 0);
  rootHelper->SetMinSize(10, 10);
  EXPECT_EQ(rootHelper->Clamp(50), 10);
  EXPECT_EQ(old->LeftTopControls->Count(), 1);
}

// ---------------------------------------------------------------------------------------------

TEST_F(SplitterTest, AnchorHelperFollowsAShareOfTheParentsGrowth) {
  if (IsSkipped()) return;
  struct Case {
    const char* name;
    TControlAnchors anchors;
    double factor;
    TRect after;  // control (10, 10, 110, 30) in 200 x 100, parent grown to 300 x 140
  };
  const Case cases[] = {
      {"left and right, half", {akLeft, akRight}, 0.5, {10, 20, 160, 40}},
      {"neither, whole", {}, 1.0, {60, 30, 160, 50}},
      {"right and bottom, whole", {akRight, akBottom}, 1.0, {110, 50, 210, 70}},
      {"all four, whole", {akLeft, akTop, akRight, akBottom}, 1.0, {10, 10, 210, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parent = Panel(nullptr, 0, 0, 200, 100);
    TFrameControl* control = Panel(Parent, 10, 10, 100, 20);
    TAnchorHelper* helper = GetAnchorHelper(control, c.anchors, c.factor);
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(GetAnchorHelper(control, c.anchors, c.factor), helper);
    Parent->SetSize(300, 140);
    ExpectBounds(control, c.after.Left, c.after.Top, c.after.Right, c.after.Bottom);
    Parent->SetSize(200, 100);
    ExpectBounds(control, 10, 10, 110, 30);
    Root()->Clear();
  }
}

TEST_F(SplitterTest, AnchorHelperKeepsLimitsAndMargins) {
  if (IsSkipped()) return;
  Parent = Panel(nullptr, 0, 0, 200, 100);
  TFrameControl* control = Panel(Parent, 10, 10, 100, 20);
  TAnchorHelper* helper = GetAnchorHelper(control, {akLeft, akRight}, 1.0);
  helper->MaxSize = TSize{150, 100};
  helper->MinSize = TSize{60, 20};
  Parent->SetSize(400, 100);
  EXPECT_EQ(control->GetWidth(), 150);
  Parent->SetSize(120, 100);
  EXPECT_EQ(control->GetWidth(), 60);
  // Anchored right only, the control stops at the margins (its reference is still the first
  // layout: the helper's own changes do not count).
  GetAnchorHelper(control, {akRight}, 1.0);
  helper->Margins = TRect{5, 0, 100, 0};
  Parent->SetSize(400, 100);  // would put it at 210 .. 310
  EXPECT_EQ(control->GetOrigin().X, 400 - 100 - 100);
  Parent->SetSize(20, 100);  // no room: the left margin wins
  EXPECT_EQ(control->GetOrigin().X, 5);
}

TEST_F(SplitterTest, AnchorHelperTakesProgramMovesAsTheNewReference) {
  if (IsSkipped()) return;
  Parent = Panel(nullptr, 0, 0, 200, 100);
  TFrameControl* control = Panel(Parent, 10, 10, 100, 20);
  TAnchorHelper* helper = GetAnchorHelper(control, {akRight}, 1.0);
  Parent->SetSize(250, 100);
  // The helper's own move does not change its reference.
  EXPECT_EQ(control->GetOrigin().X, 60);
  EXPECT_EQ(helper->RefBounds.Left, 10);
  control->SetOrigin(20, 10);
  EXPECT_EQ(helper->RefBounds.Left, 20);
  EXPECT_EQ(helper->RefParentSize.cx, 250);
  Parent->SetSize(270, 100);
  EXPECT_EQ(control->GetOrigin().X, 40);
  // Stopped, it no longer follows; started, from where things are.
  helper->StopAlign();
  Parent->SetSize(300, 100);
  EXPECT_EQ(control->GetOrigin().X, 40);
  helper->StartAlign();
  Parent->SetSize(310, 100);
  EXPECT_EQ(control->GetOrigin().X, 50);
  // Freed, it leaves the control's tags.
  control->GetTags()->Remove(helper);
  Free(helper);
  EXPECT_EQ(control->FindTag<TAnchorHelper>(), nullptr);
  Parent->SetSize(200, 100);
  EXPECT_EQ(control->GetOrigin().X, 50);
}

// ---------------------------------------------------------------------------------------------

class OldSplitterTest : public SplitterTest {
 protected:
  // Parent 300 x 100; left list A, B; splitter 4 wide at 100; right list C; minimums 40 and 60.
  void Make(TSplitterAlign align) {
    Parent = Panel(nullptr, 0, 0, 300, 100);
    A = Panel(Parent, 0, 0, 100, 50);
    B = Panel(Parent, 0, 50, 100, 50);
    FSplitter = Panel(Parent, 100, 0, 4, 100);
    C = Panel(Parent, 104, 0, 196, 100);
    TRef<TSplitHelper> made = New<TSplitHelper>(FSplitter);
    FOld = made.Get();
    FSplitter->GetTags()->Add(made.Detach());
    FOld->Align = align;
    FOld->AddLeftTop({A, B, nullptr, FSplitter});
    FOld->AddRightBottom({C});
    FOld->SetMinSize(40, 60);
  }
  TFrameControl *A = nullptr, *B = nullptr, *C = nullptr;
  TSplitHelper* FOld = nullptr;
};

TEST_F(OldSplitterTest, MovingTheSplitterGrowsOneSideAndMovesTheOther) {
  if (IsSkipped()) return;
  Make(saLeftTop);
  EXPECT_EQ(FOld->LeftTopControls->Count(), 2);
  FSplitter->SetOrigin(130, 0);
  ExpectBounds(A, 0, 0, 130, 50);
  ExpectBounds(B, 0, 50, 130, 100);
  ExpectBounds(C, 134, 0, 300, 100);
  // Past the right limit the splitter is shifted back to end at 300 - 60.
  FSplitter->SetOrigin(280, 0);
  ExpectBounds(FSplitter, 236, 0, 240, 100);
  ExpectBounds(A, 0, 0, 236, 50);
  ExpectBounds(C, 240, 0, 300, 100);
  FSplitter->SetOrigin(5, 0);
  ExpectBounds(FSplitter, 40, 0, 44, 100);
  ExpectBounds(C, 44, 0, 300, 100);
}

TEST_F(OldSplitterTest, DragUsesScreenMovementAndTheUpperLimitWins) {
  if (IsSkipped()) return;
  Make(saLeftTop);
  Press(101, 20);
  Drag(131, 80);
  ExpectBounds(FSplitter, 130, 0, 134, 100);
  ExpectBounds(C, 134, 0, 300, 100);
  Drag(400, 20);
  EXPECT_EQ(FSplitter->GetOrigin().X, 236);
  Release(400, 20);
  Drag(101, 20);
  EXPECT_EQ(FSplitter->GetOrigin().X, 236);
}

TEST_F(OldSplitterTest, ParentResizeKeepsEitherSide) {
  if (IsSkipped()) return;
  Make(saRightBottom);
  Parent->SetSize(350, 100);
  ExpectBounds(FSplitter, 150, 0, 154, 100);
  ExpectBounds(A, 0, 0, 150, 50);
  ExpectBounds(C, 154, 0, 350, 100);
  Root()->Clear();
  Make(saLeftTop);
  Parent->SetSize(350, 100);
  ExpectBounds(FSplitter, 100, 0, 104, 100);
  // Shrunk below the right minimum, the splitter is pushed left.
  Parent->SetSize(150, 100);
  ExpectBounds(FSplitter, 86, 0, 90, 100);
  ExpectBounds(C, 90, 0, 150, 100);
}

TEST_F(OldSplitterTest, ControlsThatGoLeaveTheLists) {
  if (IsSkipped()) return;
  Make(saLeftTop);
  Free(Parent->Delete(B->fIndex));
  EXPECT_EQ(FOld->LeftTopControls->Count(), 1);
  FOld->Remove({C, nullptr});
  EXPECT_EQ(FOld->RightBottomControls->Count(), 0);
  FSplitter->SetOrigin(120, 0);
  ExpectBounds(A, 0, 0, 120, 50);
  ExpectBounds(C, 104, 0, 300, 100);
}

// ---------------------------------------------------------------------------------------------

TEST_F(SplitterTest, SplitterBarPlacesItsLineAndWidensItsHitArea) {
  if (IsSkipped()) return;
  struct Case {
    TOrientation orientation;
    bool atStart;
    TRect line;
  };
  const Case cases[] = {{orHorizontal, true, {0, 0, 1, 100}},
                        {orHorizontal, false, {5, 0, 6, 100}},
                        {orVertical, true, {0, 0, 300, 1}},
                        {orVertical, false, {0, 5, 300, 6}}};
  for (const Case& c : cases) {
    Parent = Panel(nullptr, 0, 0, 300, 100);
    TRef<TSplitterPanel> bar = New<TSplitterPanel>(Parent->AddFrame(), c.orientation);
    bar->LineAtStart = c.atStart;
    if (c.orientation == orHorizontal)
      bar->SetSize(6, 100);
    else
      bar->SetSize(300, 6);
    ASSERT_NE(bar->Line, nullptr);
    ExpectBounds(bar->Line, c.line.Left, c.line.Top, c.line.Right, c.line.Bottom);
    EXPECT_EQ(bar->Line->Color, Styles()->Shade2);
    ASSERT_NE(bar->SplitHelper, nullptr);
    EXPECT_EQ(bar->SplitHelper->Mode, c.orientation == orHorizontal ? smHorz : smVert);
    bar = nullptr;
    Root()->Clear();
  }
  Parent = Panel(nullptr, 0, 0, 300, 100);
  TRef<TSplitterPanel> bar = New<TSplitterPanel>(Parent->AddFrame(), orHorizontal);
  bar->SetSize(6, 100);
  EXPECT_EQ(bar->HitTest(-1, 5), 0);
  EXPECT_EQ(bar->HitTest(6, 5), 0);
  bar->HitOffsets = TRect{-3, 0, 3, 0};
  EXPECT_EQ(bar->HitTest(-3, 5), 1);
  EXPECT_EQ(bar->HitTest(8, 5), 1);
  EXPECT_EQ(bar->HitTest(9, 5), 0);
  EXPECT_EQ(bar->HitTest(2, 100), 0);
}

// A window of 300 x 200: a red tool bar docked on top, a blue status bar at the bottom, and in the
// rest a green and a yellow panel on both sides of a grey splitter bar with its line on the left.
TEST_F(SplitterTest, DockedPanelsAndASplitterBarAsDrawn) {
  Open(300, 200, false);
  if (IsSkipped()) return;
  const TFColorA red = test::Rgb(200, 40, 40), blue = test::Rgb(40, 60, 200);
  const TFColorA green = test::Rgb(40, 160, 60), yellow = test::Rgb(230, 210, 60);
  const TFColorA grey = test::Rgb(128, 128, 128);
  auto colored = [&](TFrameControl* parent, const TFColorA& color) {
    TRef<TFramePanel> p = AllocFramePanel(parent->AddFrame(), u"");
    p->SetColor(color);
    return p.Get();
  };
  TFrameControl* host = Panel(nullptr, 0, 0, 50, 50);
  TFramePanel* top = colored(host, red);
  top->SetSize(10, 30);
  TFramePanel* bottom = colored(host, blue);
  bottom->SetSize(10, 20);
  TFrameControl* middle = Panel(host, 0, 0, 10, 10);
  SetControlAlign(top, alTop);
  SetControlAlign(bottom, alBottom);
  SetControlAlign(middle, alClient);
  TFramePanel* left = colored(middle, green);
  TFramePanel* right = colored(middle, yellow);
  TRef<TSplitterPanel> bar = New<TSplitterPanel>(middle->AddFrame(), orHorizontal);
  bar->SetSize(6, 10);
  bar->SetOrigin(120, 0);
  bar->SetColor(grey);
  EXPECT_EQ(GetHSplitter(bar.Get(), nullptr, nullptr), bar->SplitHelper);
  bar->SplitHelper->SetPanels(left, right);
  bar->SplitHelper->SetMinSize(40, 40);
  GetAnchorHelper(bar.Get(), {akLeft, akTop, akBottom}, 1.0);
  host->SetSize(300, 200);
  ExpectBounds(middle, 0, 30, 300, 180);
  ExpectBounds(bar.Get(), 120, 0, 126, 150);
  ExpectBounds(right, 126, 0, 300, 150);

  const TFColorA line = Styles()->Shade2;
  auto expected = [&](int32_t x, int32_t y) {
    if (y < 30) return red;
    if (y >= 180) return blue;
    if (x < 120) return green;
    if (x == 120) return line;
    if (x < 126) return grey;
    return yellow;
  };
  TRef<TSysBitmap> frame = PaintAndKeep("splitter_docked.png");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::MatchesFormula(frame.Get(), expected, "splitter_docked", {2, 0, true}));
}

}  // namespace
}  // namespace orv
