// Pop-up windows on SDL's offscreen driver with monitors from the fake display: placement beside a
// control (pushed back onto the monitor only toward the side it grows), closing on Escape, on the
// owner's moves and on a press in the owner, and the pop-up menu: hover rows, a click chooses,
// Cancelled, the height limit with its bar, and its picture.

#include "dialogs/qxPopupForm.h"

#include <string>

#include <gtest/gtest.h>

#include "dialogs/tests/DialogTestSupport.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// Shows pop-up forms and menus over an owner window and reads back their place, visibility and
// choice. SetUp opens the owner with an anchor panel in it; a test then makes a plain form or
// fills a menu through ShowMenu. Keys go in through the owner, which passes them on, while mouse
// input for a menu goes straight to the menu's own window. TearDown frees both pop-ups before the
// anchor and the base class's teardown.
constexpr uint16_t vkEscape = 27;

class PopupTest : public test::TPopupOwnerTest {
 protected:
  void SetUp() override {
    TPopupOwnerTest::SetUp();
    // Without a window there is no root to hold the anchor, so Anchor stays null.
    if (!OpenOnFullHdMonitor(300, 200)) return;
    Anchor = AllocFramePanel(Root()->AddFrame(), u"anchor");
    Anchor->SetBoundsRect(TRect{20, 20, 120, 44});
  }
  void TearDown() override {
    // A test that made only one of the two leaves the other null, so FreePopupForm gets a null
    // reference here as well.
    FreePopupForm(Menu);
    FreePopupForm(FForm0);
    Anchor = nullptr;
    TPopupOwnerTest::TearDown();
  }
  // Gives the form that takes mouse input for the pop-up, or null when the window is not a
  // TDrawFormServices.
  TServiceForm* PopupWindow(TPopupForm* form) {
    auto* s = dynamic_cast<TDrawFormServices*>(form->Window.Get());
    return s ? s->GetForm() : nullptr;
  }
  // A menu of rows "r0".. with a divider where "-" stands, shown at the screen point.
  void ShowMenu(const std::vector<std::u16string>& rows, TPoint at = {400, 300}) {
    Menu = New<TPopupMenu>(FWindow.Get());
    for (const std::u16string& r : rows) {
      if (r == u"-")
        Menu->AddDiv();
      else
        Menu->AddItem(r);
    }
    Menu->UpdateSize(120);
    ASSERT_TRUE(Menu->PopupAtPos(FWindow.Get(), at));
    Menu->Window->Update();
  }
  // The menu window point in the middle of row I.
  TPoint MenuRow(int32_t i) {
    // Row bounds are relative to the list, so the list box's origin is added to reach window
    // coordinates: a row from 24 to 48 in a box at Y 1 gives 36 + 1 = 37. The scroll position is
    // not counted, so this suits menus that show all their rows.
    const TRect b = Menu->GetList()->GetItem(i)->GetBounds();
    const TPoint o = Menu->ListBox->GetOrigin();
    return TPoint{o.X + (b.Left + b.Right) / 2, o.Y + (b.Top + b.Bottom) / 2};
  }
  TRef<TFramePanel> Anchor;
  TRef<TPopupForm> FForm0;
  TRef<TPopupMenu> Menu;
};

// Only the vertical place is corrected, and only at the edge the pop-up grows toward. The expected
// points are worked out from the anchor's corner, so each case depends on the owner's position
// alone.
TEST_F(PopupTest, PlacedBesideTheControlAndKeptOnTheMonitorTowardItsGrowth) {
  struct Case {
    const char* name;
    TPoint window;  // the owner window's top-left
    bool above, right;
    // Expected top-left, by the anchor point A (the control's corner on the screen).
    std::function<TPoint(TPoint a)> expected;
  };
  const int32_t w = 150, h = 200;
  const Case cases[] = {
      {"below, room enough", {300, 300}, false, false, [](TPoint a) { return a; }},
      {"below, near the bottom: pushed up, not flipped",
       {300, 900},
       false,
       false,
       [](TPoint a) {
         // With the owner at Y 900 the anchor's bottom is near 944, and 944 + 200 passes 1080. The
         // top becomes 880, so the pop-up covers the control instead of moving above it.
         return TPoint{a.X, 1080 - h};
       }},
      {"right-aligned near the left edge goes past it",
       {-100, 300},
       false,
       true,
       [](TPoint a) {
         // The corner is near X 20, so the left edge lands near -130 and stays there. The next
         // case is the same on the other side: 1820 + 150 passes 1920 and is left alone.
         return TPoint{a.X - w, a.Y};
       }},
      {"left-aligned near the right edge goes past it",
       {1800, 300},
       false,
       false,
       [](TPoint a) { return a; }},
      {"above near the top: pushed down",
       {300, -10},
       true,
       false,
       [](TPoint a) {
         // The anchor's top is near Y 10, and 10 - 200 would be above the monitor, so the top
         // stops at 0.
         return TPoint{a.X, 0};
       }},
      {"above, room enough",
       {300, 600},
       true,
       false,
       [](TPoint a) {
         return TPoint{a.X, a.Y - h};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The owner is moved before the pop-up is shown, as a change of the owner's bounds closes its
    // pop-ups.
    FWindow->SetBoundsRect(TRect{c.window.X, c.window.Y, c.window.X + 300, c.window.Y + 200});
    FForm0 = New<TPopupForm>(pdm_Light);
    FForm0->SetSize(w, h);
    const TRect size = FForm0->Window->GetBoundsRect();
    // The expected points use w and h, which holds only if the window adds no frame of its own to
    // the form's size.
    ASSERT_EQ(size.Right - size.Left, w);
    ASSERT_EQ(size.Bottom - size.Top, h);
    // The corner follows the flags: right takes the control's right edge instead of its left,
    // above takes its top edge instead of its bottom.
    const TPoint a =
        Anchor->ClientToAbsolute(c.right ? Anchor->GetWidth() : 0, c.above ? 0 : Anchor->GetHeight());
    ASSERT_TRUE(FForm0->Popup(Anchor.Get(), c.above, c.right));
    const TRect b = FForm0->Window->GetBoundsRect();
    const TPoint e = c.expected(a);
    EXPECT_EQ((TPoint{b.Left, b.Top}), e);
    FreePopupForm(FForm0);
  }
}

TEST_F(PopupTest, ClosesOnEscapeOnOwnerMovesAndReportsOnce) {
  FForm0 = New<TPopupForm>(pdm_Default);
  FForm0->SetSize(100, 60);
  int32_t closes = 0;
  FForm0->OnClose =
      TPopupCloseEvent::FromProc([](void* data, TPopupForm*) { ++*static_cast<int32_t*>(data); }, &closes);
  ASSERT_TRUE(FForm0->PopupAtPos(FWindow.Get(), TPoint{500, 500}));
  EXPECT_TRUE(FForm0->Window->GetVisible());
  EXPECT_FALSE(FForm0->PopupAtPos(FWindow.Get(), TPoint{10, 10})) << "already shown";
  EXPECT_TRUE(Key(vkEscape, kDown)) << "the owner hands its keys to the pop-up";
  EXPECT_FALSE(FForm0->Window->GetVisible());
  EXPECT_EQ(closes, 1);
  // Closing lets go of the owner, and the same form can then be shown again, as the steps below
  // do.
  EXPECT_EQ(FForm0->OwnerServices, nullptr);

  ASSERT_TRUE(FForm0->PopupAtPos(FWindow.Get(), TPoint{500, 500}));
  // The size has to differ from the 300 by 200 set up at the start, or there would be no change to
  // close on.
  Form()->SetClientSize(TSize{320, 220});
  EXPECT_FALSE(FForm0->Window->GetVisible()) << "the owner's size change closes it";
  EXPECT_EQ(closes, 2);
  ASSERT_TRUE(FForm0->PopupAtPos(FWindow.Get(), TPoint{500, 500}));
  Press(5, 5);
  Release(5, 5);
  EXPECT_FALSE(FForm0->Window->GetVisible()) << "a press in the owner closes its pop-ups";
  EXPECT_EQ(closes, 3);
}

TEST_F(PopupTest, MenuClickChoosesTheRow) {
  ShowMenu({u"Cut", u"Copy", u"-", u"Paste"});
  TServiceForm* pw = PopupWindow(Menu.Get());
  const TPoint p = MenuRow(1);
  // A move with no button held is enough to select a row.
  pw->Mouse(TShiftState{}, p.X, p.Y, 0, mMove);
  EXPECT_EQ(Menu->GetSelIndex(), 1) << "the row under the mouse";
  // Paste is row 3, not 2, because the divider takes up an index of its own.
  const TPoint q = MenuRow(3);
  pw->Mouse(TShiftState{}, q.X, q.Y, 0, mMove);
  pw->Mouse(TShiftState{ssLeft}, q.X, q.Y, 1, mDown);
  pw->Mouse(TShiftState{}, q.X, q.Y, 1, mUp);
  EXPECT_FALSE(Menu->Window->GetVisible());
  EXPECT_FALSE(Menu->Cancelled);
  // The chosen item can still be read after the menu has closed, until the menu is shown again.
  ASSERT_NE(Menu->ClickedItem, nullptr);
  EXPECT_EQ(Menu->ClickedItem->GetText(), u"Paste");
  EXPECT_EQ(Menu->GetSelIndex(), 3);
  // Shown again and left with Escape: the earlier choice does not count.
  ASSERT_TRUE(Menu->PopupAtPos(FWindow.Get(), TPoint{400, 300}));
  EXPECT_TRUE(Key(vkEscape, kDown));
  EXPECT_TRUE(Menu->Cancelled);
  EXPECT_EQ(Menu->ClickedItem, nullptr);
  EXPECT_EQ(Menu->GetSelIndex(), -1);
}

TEST_F(PopupTest, MenuEscapeAndOutsideClicksCancel) {
  ShowMenu({u"a", u"b", u"c"});
  TServiceForm* pw = PopupWindow(Menu.Get());
  const TPoint p = MenuRow(1);
  pw->Mouse(TShiftState{}, p.X, p.Y, 0, mMove);
  ASSERT_EQ(Menu->GetSelIndex(), 1);
  EXPECT_TRUE(Key(vkEscape, kDown));
  EXPECT_FALSE(Menu->Window->GetVisible());
  EXPECT_TRUE(Menu->Cancelled);
  EXPECT_EQ(Menu->GetList()->GetActiveItem(), nullptr);
  // The first menu goes before ShowMenu puts a new one in its place. The window pointer belongs to
  // the old menu, so it is fetched again below.
  FreePopupForm(Menu);

  ShowMenu({u"a", u"b", u"c"});
  pw = PopupWindow(Menu.Get());
  const TPoint r = MenuRow(2);
  pw->Mouse(TShiftState{}, r.X, r.Y, 0, mMove);
  pw->Mouse(TShiftState{}, r.X, 500, 0, mMove);  // leaves the rows
  // This press goes to the owner, not to the menu's window, and so counts as a click outside: the
  // menu closes with nothing chosen, even though a row was hovered before.
  Press(5, 5);
  Release(5, 5);
  EXPECT_FALSE(Menu->Window->GetVisible());
  EXPECT_TRUE(Menu->Cancelled);
  EXPECT_EQ(Menu->ClickedItem, nullptr);
}

TEST_F(PopupTest, TallMenuStopsAtTheWorkAreaWithABar) {
  std::vector<std::u16string> rows;
  for (int32_t i = 0; i < 200; ++i) rows.push_back(u"row " + std::u16string(1, char16_t(u'a' + i % 26)));
  ShowMenu(rows, {10, 10});
  // The limit comes from the full monitor height and not from the room below Y 10. It applies to
  // the list box; the menu is 2 pixels taller, so 1078 + 2 fills the 1080 exactly.
  EXPECT_EQ(Menu->MaxHeight, 1080 - 2);
  EXPECT_EQ(Menu->ListBox->GetHeight(), Menu->MaxHeight);
  ASSERT_NE(Menu->ListBox->VScrollBar, nullptr);
  EXPECT_EQ(Menu->ListBox->Viewport->GetWidth(), Menu->GetList()->GetWidth()) << "the bar adds to the width";
  EXPECT_EQ(Menu->GetHeight(), Menu->MaxHeight + 2);
}

TEST_F(PopupTest, SelIndexOfADividerIsMinusOne) {
  ShowMenu({u"a", u"-", u"b"});
  // The divider is made active directly, without the mouse. GetSelIndex still answers -1 for it,
  // while the row after it keeps its list position, 2.
  Menu->GetList()->SetActiveItem(Menu->GetList()->GetItem(1));
  EXPECT_EQ(Menu->GetSelIndex(), -1);
  Menu->GetList()->SetActiveItem(Menu->GetList()->GetItem(2));
  EXPECT_EQ(Menu->GetSelIndex(), 2);
}

TEST_F(PopupTest, MenuPicture) {
  ShowMenu({u"Undo", u"-", u"Cut", u"Copy", u"Paste", u"-", u"Select All"});
  TServiceForm* pw = PopupWindow(Menu.Get());
  const TPoint p = MenuRow(3);
  pw->Mouse(TShiftState{}, p.X, p.Y, 0, mMove);
  // Draws the hovered row, Copy, before the frame is read back; otherwise the picture could lack
  // the highlight.
  Menu->Window->Update();
  TRef<TSysBitmap> frame = test::ReadBackFrame(test::Drawer3D(pw));
  ASSERT_NE(frame, nullptr);
  // Written before the comparison, so the picture is there to look at when the match fails.
  EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/popup_menu.png"));
  EXPECT_TRUE(test::MatchesReference(frame.Get(), "popup_menu.png", test::TPictureCompare{2, 0, false}));
}

}  // namespace
}  // namespace orv
