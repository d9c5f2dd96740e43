// The styled speed button in real windows: the flat look, sizes from the built-in sheet and from a
// sheet without its keys, the drop-down part's immediate click, toggling with AutoCheck, presses
// that leave and come back, and sizes that follow the caption.

#include "toolkit/qxStyledSpeedButton.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "toolkit/qxStdStyledControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Rgb;

// Drives the styled speed button through an open window and checks the look, size or clicks that
// result. A test opens the window first, because Make hangs the button under the window's root.
// Pointer calls take window coordinates, so a button at (10, 10) is hit at its own point plus 10.
// The results are read back from State or StateName, from the size, from painted pixels and from a
// log of raised events.
class StyledSpeedButtonTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    // A skip raised in the base SetUp returns from that function alone, so it has to be tested
    // again here before going on.
    if (IsSkipped()) return;
    test::UseTestFonts();
  }
  TStyledSpeedButton* Make(const std::u16string& text, int32_t x, int32_t y) {
    TRef<TFrameSpeedButton> s = ALLOCFRAMESPEEDBUTTON(Root()->AddFrame(), u"tool");
    s->GetCaption()->SetText(text);
    s->SetOrigin(x, y);
    // The local reference ends here, so the returned pointer is good only while the window's tree
    // holds the control. The cast relies on the allocator making the styled class.
    return static_cast<TStyledSpeedButton*>(s.Get());
  }
};

TEST_F(StyledSpeedButtonTest, AFlatButtonShowsNothingBehindItsCaptionUntilHovered) {
  Open(200, 60, true, 1.0, Rgb(56, 56, 56));
  TStyledSpeedButton* s = Make(u"T", 10, 10);
  EXPECT_TRUE(s->FlatMode);
  EXPECT_EQ(s->State, nullptr);
  TRef<TSysBitmap> frame = PaintAndKeep("speedbutton_flat.png");
  // The pixel lies 2 inside the button at (10, 10), so finding the window's own background there
  // proves that nothing was painted.
  EXPECT_EQ(test::PixelAt(frame.Get(), 12, 12), Rgb(56, 56, 56)) << "no picture behind the caption";
  Hover(20, 20);
  EXPECT_EQ(s->State, s->Style->GetState(u"hot"));
  frame = PaintAndKeep("speedbutton_hot.png");
  EXPECT_EQ(test::PixelAt(frame.Get(), 13, 13), s->State->Fone);
  Hover(150, 50);
  EXPECT_EQ(s->State, nullptr);
  s->SetChecked(true);
  EXPECT_EQ(s->State, s->Style->GetState(u"down")) << "checked, not hovered";
  s->SetChecked(false);
  s->SetFlatMode(false);
  EXPECT_EQ(s->State, s->Style->GetState(u"def"));
  s->SetEnabled(false);
  EXPECT_EQ(s->State, s->Style->GetState(u"disabled"));
  EXPECT_EQ(s->GetCaption()->Font.Colors.Text, Styles()->Shadow3D.Color());
  // Flat mode wins over the disabled look: the same disabled button goes from a "disabled" state
  // to none.
  s->SetFlatMode(true);
  EXPECT_EQ(s->State, nullptr);
}

TEST_F(StyledSpeedButtonTest, SizesComeFromTheSheetOrItsDefaults) {
  for (const bool dark : {false, true}) {
    Open(200, 60, dark);
    TStyledSpeedButton* s = Make(u"", 0, 0);
    EXPECT_EQ(s->GetWidth(), 29);
    EXPECT_EQ(s->GetHeight(), 27);
    s->SetDropDown(true);
    // The drop-down part adds 16 to the 29 of the plain button; the height stays.
    EXPECT_EQ(s->GetWidth(), 45);
    EXPECT_EQ(s->GetHeight(), 27);
    // The part's 16 comes off the right first: 45 - 16 - 10 = 19, with margins of 10 at the sides
    // and 6 above and below.
    EXPECT_EQ(s->Style->GetContentRect(TSize{45, 27}, true), (TRect{10, 6, 19, 21}));
    FWindow = nullptr;
  }
  // A sheet without the button's keys: the defaults.
  const std::string sheet = "[darkcolors]\nmin=#383838\nmax=#F0F0F0\n[spdbtn]\nobject hot\n  fone=0.3\nend\n";
  TRef<TStringStream> stream = New<TStringStream>(sheet);
  TRef<TStylesStore> store = New<TStylesStore>(stream.Get(), u"darkcolors");
  Open(200, 60, true);
  TRootControl* root = FWindow->GetForm()->Root.Get();
  // The styles are replaced before Make, so that the new button picks up this store; the check of
  // Style->Store confirms it.
  root->Styles = New<TControlStyles>(store.Get(), root->fFrame->fDevice);
  TStyledSpeedButton* s = Make(u"", 0, 0);
  EXPECT_EQ(s->Style->Store, store.Get());
  EXPECT_EQ(s->GetWidth(), 32);
  EXPECT_EQ(s->GetHeight(), 32);
  s->SetDropDown(true);
  EXPECT_EQ(s->GetWidth(), 48);
  // Default margins are 5 on each side, and the drop-down part is still 16: 48 - 16 - 5 = 27.
  EXPECT_EQ(s->Style->GetContentRect(TSize{48, 32}, true), (TRect{5, 5, 27, 27}));
  // Sized to the caption with AutoWidth, never below the default; FreeSize takes any size.
  s->SetDropDown(false);
  s->GetCaption()->SetText(u"A wide caption");
  s->SetAutoWidth(true);
  // The 10 is the two default side margins of 5.
  EXPECT_EQ(s->GetWidth(), s->GetCaption()->GetRequiredWidth() + 10);
  s->GetCaption()->SetText(u"");
  EXPECT_EQ(s->GetWidth(), 32);
  s->SetAutoWidth(false);
  s->SetFreeSize(true);
  s->SetSize(12, 8);
  EXPECT_EQ(s->GetWidth(), 12);
  EXPECT_EQ(s->GetHeight(), 8);
  // The fixture's window would outlive this body's locals, so it is dropped while the store and
  // the stream still exist.
  FWindow = nullptr;
}

TEST_F(StyledSpeedButtonTest, TheDropDownPartClicksAtThePressAndTheBodyAtTheRelease) {
  Open(200, 60, false);
  TStyledSpeedButton* s = Make(u"D", 10, 10);
  s->SetDropDown(true);
  ASSERT_EQ(s->GetWidth(), 45);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  std::vector<int> kinds;
  // ClickKind is read inside the handler because it is back to 0 once the click is over.
  log->OnEvent = [&](TRefObject*, int32_t id, TRefObject*) {
    if (id == 13) kinds.push_back(s->ClickKind);
  };
  log->Watch(s, {13});
  // HitTest takes the button's own coordinates. Of the 45 columns the last 16, from 29 on, are the
  // drop-down part, so 40 gives 2 and 10 gives 1.
  EXPECT_EQ(s->HitTest(40, 13), 2);
  EXPECT_EQ(s->HitTest(10, 13), 1);
  Hover(10 + 40, 23);
  EXPECT_TRUE(s->Hot);
  Press(10 + 40, 23);
  EXPECT_EQ(kinds, (std::vector<int>{2})) << "at once";
  EXPECT_FALSE(s->MouseDown);
  Release(10 + 40, 23);
  EXPECT_EQ(kinds, (std::vector<int>{2})) << "no click at the release";
  Hover(10 + 10, 23);
  Press(10 + 10, 23);
  EXPECT_EQ(kinds.size(), 1u);
  EXPECT_EQ(s->StateName(), u"down");
  Release(10 + 10, 23);
  EXPECT_EQ(kinds, (std::vector<int>{2, 1}));
  EXPECT_EQ(s->ClickKind, 0);
  TRef<TSysBitmap> frame = PaintAndKeep("speedbutton_dropdown.png");
  EXPECT_TRUE(
      test::MatchesReference(frame.Get(), "speedbutton_dropdown.png", test::TPictureCompare{2, 0, true}));
}

TEST_F(StyledSpeedButtonTest, AutoCheckTogglesOnEveryClickAndALeftPressDoesNotClick) {
  Open(200, 60, true);
  TStyledSpeedButton* s = Make(u"A", 10, 10);
  s->SetAutoCheck(true);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(s, {1, 13});
  Hover(20, 20);
  Click(20, 20);
  EXPECT_TRUE(s->Checked);
  // The log keeps the order of arrival, so event 1 must come before the click, 13.
  EXPECT_EQ(log->Ids, (std::vector<int32_t>{1, 13}));
  EXPECT_EQ(s->StateName(), u"down");
  Click(20, 20);
  EXPECT_FALSE(s->Checked);
  EXPECT_EQ(log->Ids, (std::vector<int32_t>{1, 13, 1, 13}));
  // Press, leave, come back shows "down" again; releasing outside does not click.
  log->Clear();
  // The button is unchecked at this point, so "down" below can come only from the held press.
  Press(20, 20);
  Drag(150, 50);
  EXPECT_EQ(s->StateName(), u"hot");
  Drag(20, 20);
  EXPECT_EQ(s->StateName(), u"down");
  Drag(150, 50);
  Release(150, 50);
  EXPECT_TRUE(log->Ids.empty());
  EXPECT_FALSE(s->Checked);
}

}  // namespace
}  // namespace orv
