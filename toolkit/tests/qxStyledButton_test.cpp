// The styled push button in real windows: its size from the style sheet at two densities and in
// each size mode, presses that leave and come back, the space bar with auto-repeat and a lost
// focus, the hit picture's transparent corners and the disabled look.

#include "toolkit/qxStyledButton.h"

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "toolkit/qxStdStyledControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

constexpr uint16_t kSpace = 32;

// The tests here share one path: Open makes a window, Make puts a button on its root frame,
// pointer and key helpers act on it, and the button's State or the logged events are checked.
// Pointer helpers take window coordinates, while HitTest and the bounds of a caption are relative
// to the button.
class StyledButtonTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    // A skip raised in the base SetUp returns only from that function, so it has to be asked for
    // again before anything else is set up.
    if (IsSkipped()) return;
    test::UseTestFonts();
  }
  // Needs an open window, since the button is added to Root(). The local reference ends on return,
  // so the raw pointer is good only while the window's controls hold the button. The cast is
  // unchecked and relies on the factory behind the macro yielding a TStyledButton.
  TStyledButton* Make(const std::u16string& text, int32_t x, int32_t y) {
    TRef<TFrameButton> b = ALLOCFRAMEBUTTON(Root()->AddFrame(), u"");
    b->GetCaption()->SetText(text);
    b->SetOrigin(x, y);
    return static_cast<TStyledButton*>(b.Get());
  }
  // The line height of the "def" state's font of the button item at the window's density.
  int32_t DefLineHeight() {
    TStyleState* def = Styles()->GetItem(u"btn")->GetState(u"def", float(Styles()->ScaleY));
    return Root()->fFrame->GetFontSize(def->Font).Height;
  }
  // Looks the state up through the button's own style, so that the result can be compared with
  // State by pointer.
  TStyleState* StateOf(TStyledButton* b, const std::u16string& name) { return b->Style->GetState(b, name); }
};

TEST_F(StyledButtonTest, TheSizeComesFromTheStyleSheetAndTheSizeModes) {
  for (const bool dark : {false, true}) {
    Open(400, 100, dark);
    TStyledButton* b = Make(u"OK", 0, 0);
    EXPECT_EQ(b->GetWidth(), 85);
    // The caption's margins are 10 at the sides and 6 above and below, hence one line plus 12. In
    // width, 85 less two tens leaves the caption 65, from 10 to 75.
    EXPECT_EQ(b->GetHeight(), DefLineHeight() + 12);
    EXPECT_EQ(b->GetCaption()->GetBounds(), (TRect{10, 6, 75, b->GetHeight() - 6}));
    EXPECT_EQ(b->fBaseline, 6 + b->GetCaption()->fBaseline);
    // The default mode keeps the default size whatever the caption or the caller asks.
    b->GetCaption()->SetText(u"A caption much wider than the default");
    EXPECT_EQ(b->GetWidth(), 85);
    b->SetSize(200, 60);
    EXPECT_EQ(b->GetWidth(), 85);
    EXPECT_EQ(b->GetRequiredWidth(), 85);
    // Sized to the caption, never below the default.
    b->SetHSizeMode(CSM_AUTO);
    const int32_t caption = b->GetCaption()->GetRequiredWidth();
    // Makes sure the text really exceeds the default, so that the next checks measure the caption
    // and not the lower limit of 85.
    EXPECT_GT(caption + 20, 85);
    EXPECT_EQ(b->GetWidth(), caption + 20);
    EXPECT_EQ(b->GetRequiredWidth(), caption + 20);
    b->GetCaption()->SetText(u"OK");
    EXPECT_EQ(b->GetWidth(), 85);
    // The caller's size.
    b->SetHSizeMode(CSM_USER);
    b->SetVSizeMode(CSM_USER);
    b->SetSize(50, 40);
    EXPECT_EQ(b->GetWidth(), 50);
    EXPECT_EQ(b->GetHeight(), 40);
    // At a width of 50 the caption is left 50 - 20 = 30 to wrap in, and the two margins of 6 are
    // added to the height it then asks for.
    EXPECT_EQ(b->GetRequiredHeight(50), b->GetCaption()->GetRequiredHeight(30) + 12);
    EXPECT_EQ(b->GetCaption()->GetBounds(), (TRect{10, 6, 40, 34}));
    FWindow = nullptr;
  }
  // At 144 pixels per inch every length grows by half, rounded to even.
  Open(400, 100, true, 1.5);
  TStyledButton* b = Make(u"OK", 0, 0);
  EXPECT_EQ(b->GetWidth(), 128);  // 127.5
  EXPECT_EQ(b->GetCaption()->GetBounds().Left, 15);
  EXPECT_EQ(b->GetCaption()->GetBounds().Top, 9);
  // The style's LineHeight is unscaled: it is multiplied and rounded by itself, then the two
  // scaled margins of 9 are added.
  EXPECT_EQ(b->GetHeight(), int32_t(RoundEven(b->Style->LineHeight * 1.5)) + 18);
}

TEST_F(StyledButtonTest, ASheetWithoutTheButtonsKeysGivesTheDefaultMetrics) {
  struct TCase {
    // Pasted straight in front of "object hot", so every non-empty entry has to end with a
    // newline.
    const char* Keys;  // the "btn" section's keys
    int32_t Width;
    TRect Content;  // of a 100 x 40 button
  };
  // Each missing or unreadable number falls back by itself: 85 for the width, 5 for a margin. In
  // the last case "2,x,4,1" gives left 2, top 5, right 100 - 4 = 96 and bottom 40 - 1 = 39.
  const TCase cases[] = {
      {"", 85, TRect{5, 5, 95, 35}},
      {"def_w=120\n", 120, TRect{5, 5, 95, 35}},
      {"content_marg=8,3\n", 85, TRect{8, 3, 95, 35}},
      {"def_w=abc\ncontent_marg=2,x,4,1\n", 85, TRect{2, 5, 96, 39}},
  };
  for (const TCase& c : cases) {
    const std::string sheet = std::string("[darkcolors]\nmin=#383838\nmax=#F0F0F0\n[btn]\n") + c.Keys +
                              "object hot\n  fone=0.3\nend\n";
    TRef<TStringStream> stream = New<TStringStream>(sheet);
    TRef<TStylesStore> store = New<TStylesStore>(stream.Get(), u"darkcolors");
    Open(300, 80, true);
    TRootControl* root = FWindow->GetForm()->Root.Get();
    // Has to come after Open, which makes the root, and before Make, so that the button takes its
    // style from this sheet. The next check on Store proves that it did.
    root->Styles = New<TControlStyles>(store.Get(), root->fFrame->fDevice);
    TStyledButton* b = Make(u"OK", 0, 0);
    EXPECT_EQ(b->Style->Item->Store, store.Get()) << c.Keys;
    EXPECT_EQ(b->GetWidth(), c.Width) << c.Keys;
    // 40 less the content's height is the sum of the upper and lower margins: 10 in the first
    // case, 5 + 1 = 6 in the last.
    EXPECT_EQ(b->GetHeight(), DefLineHeight() + 40 - RectHeight(c.Content)) << c.Keys;
    EXPECT_EQ(b->Style->GetContentRect(b, TSize{100, 40}), c.Content) << c.Keys;
    FWindow = nullptr;
  }
}

TEST_F(StyledButtonTest, APressClicksOnlyWhenReleasedOnTheButton) {
  Open(300, 100, true);
  TStyledButton* b = Make(u"Press", 20, 20);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(b, {13});
  Hover(60, 30);
  EXPECT_TRUE(b->Hot);
  EXPECT_EQ(b->State, StateOf(b, u"hot"));
  Press(60, 30);
  EXPECT_EQ(b->State, StateOf(b, u"down"));
  EXPECT_TRUE(b->fFocused);
  // The button spans x 20 to 105, so (200, 80) is well outside while the mouse button stays down.
  Drag(200, 80);
  EXPECT_EQ(b->StateName(), u"hot") << "pressed, the pointer off it";
  Drag(60, 30);
  EXPECT_EQ(b->StateName(), u"down") << "back on it";
  Release(60, 30);
  EXPECT_EQ(log->Count(13), 1);
  EXPECT_EQ(b->StateName(), u"hot");
  // The second press ends outside, so the count has to stay at the 1 left by the first.
  Press(60, 30);
  Drag(200, 80);
  Release(200, 80);
  EXPECT_EQ(log->Count(13), 1) << "released off it";
  EXPECT_FALSE(b->MouseDown);
  Hover(250, 90);
  EXPECT_EQ(b->StateName(), u"focused") << "no longer hot, still focused";
  // A pressed look its owner latches.
  b->SetPressed(true);
  // The down look appears here with neither the mouse nor a key held.
  EXPECT_EQ(b->StateName(), u"down");
  b->SetPressed(false);
}

TEST_F(StyledButtonTest, TheSpaceBarPressesAndClicksUnlessTheFocusGoes) {
  Open(300, 100, false);
  TStyledButton* b = Make(u"Space", 10, 10);
  TStyledButton* other = Make(u"Other", 110, 10);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(b, {13});
  b->SetFocus();
  EXPECT_TRUE(Key(kSpace, kDown));
  EXPECT_EQ(b->State, StateOf(b, u"down"));
  // Kept as a pointer, to show that the repeated key-downs leave the very same state object in
  // place.
  TStyleState* shown = b->State;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Key(kSpace, kDown)) << "auto-repeat stays handled";
  EXPECT_EQ(b->State, shown);
  EXPECT_EQ(log->Count(13), 0);
  EXPECT_TRUE(Key(kSpace, kUp));
  EXPECT_EQ(log->Count(13), 1);
  EXPECT_EQ(b->StateName(), u"focused");
  // Losing the focus in the middle clears the press without a click.
  Key(kSpace, kDown);
  // The key-up that follows goes to the other button. It has no press of its own to finish, so it
  // reports the key as not handled.
  other->SetFocus();
  EXPECT_FALSE(b->KeyDown);
  EXPECT_EQ(b->StateName(), u"def");
  EXPECT_FALSE(Key(kSpace, kUp)) << "the other button never saw the press";
  EXPECT_EQ(log->Count(13), 1);
  // The same for a mouse press.
  Hover(30, 20);
  Press(30, 20);
  // The release below lands on the first button, yet it must not click, because the loss of focus
  // has already ended the press.
  other->SetFocus();
  EXPECT_FALSE(b->MouseDown);
  Release(30, 20);
  EXPECT_EQ(log->Count(13), 1);
}

TEST_F(StyledButtonTest, OnlyTheOpaquePixelsOfTheHitPictureTakeTheMouse) {
  Open(200, 80, true);
  // Added before the button and as large as the window, the panel lies beneath it and receives
  // whatever the button's HitTest turns down.
  TRef<TFramePanel> under = AllocFramePanel(Root()->AddFrame(), u"");
  under->SetBoundsRect(TRect{0, 0, 200, 80});
  TStyledButton* b = Make(u"Round", 20, 20);
  TRef<test::TEventLog> buttonLog = New<test::TEventLog>(), underLog = New<test::TEventLog>();
  buttonLog->Watch(b, {11});
  underLog->Watch(under.Get(), {11});
  EXPECT_EQ(b->HitTest(0, 0), 0) << "the rounded-off corner";
  EXPECT_EQ(b->HitTest(b->GetWidth() - 1, b->GetHeight() - 1), 0);
  EXPECT_EQ(b->HitTest(b->GetWidth() / 2, 1), 1);
  // (20, 20) in the window is the button's own (0, 0), the transparent corner. The press and the
  // release each reach the panel, hence its count of 2.
  Press(20, 20);
  Release(20, 20);
  EXPECT_EQ(buttonLog->Count(11), 0);
  EXPECT_EQ(underLog->Count(11), 2);
  Click(50, 30);
  EXPECT_EQ(buttonLog->Count(11), 2);
  // A button of no size has no picture to hit.
  b->SetHSizeMode(CSM_USER);
  b->SetSize(0, 20);
  EXPECT_EQ(b->HitTest(0, 5), 0);
  EXPECT_EQ(b->View, nullptr);
}

TEST_F(StyledButtonTest, ADisabledButtonShowsSoAndTakesNoPresses) {
  Open(200, 80, false);
  TStyledButton* b = Make(u"Off", 20, 20);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(b, {13});
  b->SetEnabled(false);
  EXPECT_EQ(b->State, StateOf(b, u"disabled"));
  EXPECT_EQ(b->GetCaption()->Font.Colors.Text, Styles()->Shadow3D.Color());
  EXPECT_EQ(b->GetCaption()->TextElement->Font.Colors.Text, Styles()->Shadow3D.Color());
  // The text stands on the disabled fill, its ink alone.
  TRef<TSysBitmap> off = Paint();
  ASSERT_NE(off, nullptr);
  TFrameCaption* caption = b->GetCaption();
  // The caption's corner is brought into the root's client coordinates, which are used as
  // positions in the painted picture.
  const TPoint at = AbsoluteToClient(Root(), caption->ClientToAbsolute(0, 0));
  EXPECT_TRUE(test::TextInkOnlyOver(off.Get(), at.X, at.Y, caption->GetWidth(), caption->GetHeight(),
                                    b->State->Fone, Styles()->Shadow3D, 3));
  Hover(50, 30);
  Click(50, 30);
  EXPECT_EQ(log->Count(13), 0);
  // Even when asked to take the focus, the disabled button leaves the space bar unhandled.
  b->SetFocus();
  EXPECT_FALSE(Key(kSpace, kDown));
  b->SetEnabled(true);
  EXPECT_NE(b->GetCaption()->Font.Colors.Text, Styles()->Shadow3D.Color());
  TRef<TSysBitmap> frame = PaintAndKeep("button_enabled_again.png");
  ASSERT_NE(frame, nullptr);
  // (25, 25) is (5, 5) in the button, outside the caption that starts at (10, 6), so no ink can
  // interfere. The pointer was left over the button, so the fill is compared with whatever State
  // now is and not with a named state.
  EXPECT_EQ(test::PixelAt(frame.Get(), 25, 25), b->State->Fone) << "the fill of the shown state";
}

}  // namespace
}  // namespace orv
