// The slider combo in a real window: the value text with its fixed decimals, the normalising of
// typed text in the locale's separator, the number checker, the keys at the range's ends, the
// pop-up with its tracker (live updates, an empty range), and the drop-down button that opens and
// closes it.

#include "editorkit/qxFrameSliderComboBox.h"

#include <string>

#include <gtest/gtest.h>

#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxStdFrameEdit.h"
#include "editorkit/qxFrameMediaControls.h"
#include "foundation/qxLocal.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// A helper attached to an edit box keeps a number, its text form and a pop-up slider in step. Text
// typed into the box is brought to the fixed form when focus leaves, or at once if the box has no
// focus. Keys and slider moves change the value within Min and Max and write it back, unless
// OnChange is set and takes the text instead. The fixture supplies a second box to move the focus
// to, and restores the global decimal separator that one of the tests changes.
constexpr uint16_t vkUp = 38, vkDown = 40;

class SliderComboTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    // Saved before any test body runs, because the separator is global and TearDown has to put it
    // back.
    FSavedSeparator = DECIMALSEPARATOR;
    Open(300, 200, false);
    FEdit = AllocFrameEdit(Root()->AddFrame(), u"num");
    FEdit->SetBoundsRect(TRect{20, 20, 140, 44});
    Other = AllocFrameEdit(Root()->AddFrame(), u"other");
    Other->SetBoundsRect(TRect{20, 120, 140, 144});
  }
  void TearDown() override {
    FEdit = nullptr;
    Other = nullptr;
    DECIMALSEPARATOR = FSavedSeparator;
    TControlWindowTest::TearDown();
  }
  std::u16string Text() { return FEdit->GetText(); }
  TRef<TFrameEdit> FEdit;
  TRef<TFrameEdit> Other;
  // This initial value is what TearDown writes back when SetUp returns early on a skip.
  char16_t FSavedSeparator = u'.';
};

TEST_F(SliderComboTest, ValueTextKeepsItsDecimals) {
  TScrollHelper* h = GetScrollEditButtonEx(Root(), FEdit.Get());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FindScrollHelper(FEdit.Get()), h);
  // The first call attaches a helper, and a repeated call returns that same one, so a box never
  // gets two.
  EXPECT_EQ(GetScrollEditButtonEx(Root(), FEdit.Get()), h);
  EXPECT_EQ(FindScrollHelper(nullptr), nullptr);
  EXPECT_EQ(FEdit->fBtnMode, 1);
  struct Case {
    int32_t decimal;
    double value;
    char16_t separator;
    const char16_t* text;
  };
  // Decimals are limited to 0 through 20: -3 acts as 0 and 40 as 20. Values are rounded, so 99.96
  // with one decimal becomes 100.0. The text uses a dot even when the separator is a comma.
  const Case cases[] = {
      {2, 5, u'.', u"5.00"},      {2, 5.5, u'.', u"5.50"}, {2, 5.25, u'.', u"5.25"},
      {0, 5, u'.', u"5"},         {2, 5.5, u',', u"5.50"}, {3, 0, u'.', u"0.000"},
      {1, 99.96, u'.', u"100.0"}, {-3, 7, u'.', u"7"},     {40, 1, u'.', u"1.00000000000000000000"}};
  for (const Case& c : cases) {
    h->DecimalSeparator = c.separator;
    h->Decimal = c.decimal;
    h->SetValue(c.value);
    EXPECT_EQ(h->GetStringValue(), c.text) << c.decimal << " " << c.value;
  }
  // The fixed form of typed text.
  h->DecimalSeparator = u'.';
  h->Decimal = 2;
  struct Check {
    const char16_t* in;
    const char16_t* out;
  };
  for (const Check c : {Check{u"7.5", u"7.50"}, Check{u"", u"0.00"}, Check{u".5", u"0.50"},
                        Check{u"3.14159", u"3.14"}, Check{u"4.00", u"4.00"}}) {
    std::u16string t = c.in;
    // CheckValue rewrites its argument and returns true only if the text already had the fixed
    // form, as "4.00" does.
    EXPECT_EQ(h->CheckValue(t), std::u16string(c.in) == c.out);
    EXPECT_EQ(t, c.out);
  }
  h->Decimal = 0;
  std::u16string t = u"12.7";
  EXPECT_FALSE(h->CheckValue(t));
  // Surplus digits of typed text are cut off, not rounded: 12.7 gives 12.
  EXPECT_EQ(t, u"12");
}

TEST_F(SliderComboTest, TypedTextIsNormalisedWhenTheBoxIsLeft) {
  // Set before the helper is made, since that is when it takes over the separator.
  DECIMALSEPARATOR = u',';
  TScrollHelper* h = GetScrollEditButtonEx(Root(), FEdit.Get());
  EXPECT_EQ(h->DecimalSeparator, u',');
  h->Decimal = 2;
  h->CheckRange = true;
  FEdit->fEdit->SetFocus();
  FEdit->SetText(u"7,5");
  EXPECT_EQ(Text(), u"7,5");  // not while typing
  Other->fEdit->SetFocus();
  // The comma is accepted on input, but the fixed form is written with a dot.
  EXPECT_EQ(Text(), u"7.50");
  EXPECT_DOUBLE_EQ(h->Value, 7.5);

  // Without focus a change is normalised at once; out of range it is clamped.
  FEdit->SetText(u"250");
  // No range is set here, so the upper end of 100 is the helper's default.
  EXPECT_EQ(Text(), u"100.00");
}

TEST_F(SliderComboTest, LettersGiveWayToTheLastNumber) {
  FEdit->SetText(u"12");
  GetScrollEditButtonEx(Root(), FEdit.Get());
  FEdit->fEdit->SetFocus();
  FEdit->SetText(u"13");
  // 13 was the last text that read as a number, so it is what returns, not the 12 the box held
  // when the helper was attached.
  FEdit->SetText(u"abc");
  Other->fEdit->SetFocus();
  EXPECT_EQ(Text(), u"13");
}

TEST_F(SliderComboTest, KeysStopAtTheEnds) {
  TScrollHelper* h = GetScrollEditButtonEx(Root(), FEdit.Get());
  h->Min = 0;
  h->Max = 10;
  h->Step = 4;
  FEdit->SetText(u"8");
  FEdit->fEdit->SetFocus();
  // 8 + 4 would be 12, so the step stops at 10. At the end the key is still handled but changes
  // nothing; downwards, 1 - 4 stops at 0 in the same way.
  EXPECT_TRUE(Key(vkUp, kDown));
  EXPECT_EQ(Text(), u"10");
  EXPECT_TRUE(Key(vkUp, kDown));
  EXPECT_EQ(Text(), u"10");
  FEdit->SetText(u"1");
  EXPECT_TRUE(Key(vkDown, kDown));
  EXPECT_EQ(Text(), u"0");
  EXPECT_TRUE(Key(vkDown, kDown));
  EXPECT_EQ(Text(), u"0");
  FEdit->SetText(u"zz");
  EXPECT_TRUE(Key(vkUp, kDown));
  EXPECT_EQ(Text(), u"4");  // no number reads as Min
  // With a modifier the key is not ours.
  EXPECT_FALSE(Key(vkUp, kDown, TShiftState{ssShift}) && Text() != u"4");
  EXPECT_EQ(Text(), u"4");
}

TEST_F(SliderComboTest, PopupTrackerLiveUpdateAndEmptyRange) {
  TScrollHelper* h = GetScrollEditButtonEx(Root(), FEdit.Get());
  h->Min = 10;
  h->Max = 20;
  h->Decimal = 1;
  h->LiveUpdate = true;
  FEdit->SetText(u"12.5");
  FEdit->fEdit->SetFocus();
  // With a range of 10 to 20, 12.5 lies a quarter of the way along, hence the tracker position of
  // 0.25 below.
  h->Popup(h->GetComboData(0));
  ASSERT_TRUE(h->Open);
  EXPECT_EQ(h->OpenControl, FEdit.Get());
  auto* tracker = dynamic_cast<TFrameMediaTracker*>(h->GetSlider());
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->GetOrigin().X, 5);
  EXPECT_EQ(tracker->GetWidth(), 125);
  // The tracker's 125 plus a margin of 5 on each side.
  EXPECT_EQ(h->PopupForm->GetWidth(), 135);
  EXPECT_FLOAT_EQ(tracker->Pos, 0.25f);
  EXPECT_FALSE(h->GetIsTracking());
  tracker->SetPos(0.5f, false);
  // 10 + 0.5 * 10 = 15. LiveUpdate carries it into the box while the pop-up is still open.
  EXPECT_DOUBLE_EQ(h->Value, 15);
  EXPECT_EQ(Text(), u"15.0");

  // OnChange takes the text instead of the box.
  std::u16string seen;
  struct TSink {
    std::u16string* Seen;
    // The exclamation mark records the final flag; the expected "20.0" without it shows that a
    // move in the open pop-up is not reported as final.
    void Change(TScrollHelper*, TFrameControl*, const std::u16string& text, bool final) {
      *Seen = text + (final ? u"!" : u"");
    }
  } sink{&seen};
  h->OnChange = TScrollChangeEvent::Of<&TSink::Change>(&sink);
  tracker->SetPos(1.0f, false);
  EXPECT_EQ(seen, u"20.0");
  EXPECT_EQ(Text(), u"15.0");
  // Unbound here because the sink is a local object and the tracker is moved again further down.
  h->OnChange = nullptr;
  h->ClosePopup();
  EXPECT_FALSE(h->Open);
  EXPECT_EQ(h->OpenControl, nullptr);

  // An empty range: the tracker stays where it is and its moves change nothing.
  h->Min = 5;
  h->Max = 5;
  h->Value = 5;
  tracker->SetPosProp(0.3f);
  // A position would be (5 - 5) / (5 - 5), which has no value, so the tracker is left at 0.3. In
  // the other direction any position maps to 5.
  h->UpdateValue();
  EXPECT_FLOAT_EQ(tracker->Pos, 0.3f);
  tracker->SetPos(0.9f, false);
  EXPECT_DOUBLE_EQ(h->Value, 5);

  // Kind 1 swaps the slider for a scroll bar.
  h->Kind = 1;
  // A new Kind takes effect when GetPopup runs. The slider is replaced then, so the tracker
  // pointer from above must not be used any more. An unknown kind such as 7 leaves no slider at
  // all.
  h->GetPopup();
  EXPECT_NE(dynamic_cast<TFrameScrollBar*>(h->GetSlider()), nullptr);
  h->Kind = 7;
  h->GetPopup();
  EXPECT_EQ(h->GetSlider(), nullptr);
}

TEST_F(SliderComboTest, DropDownButtonOpensAndCloses) {
  TScrollHelper* h = GetScrollEditButtonEx(Root(), FEdit.Get());
  FEdit->SetText(u"40");
  Paint();
  const TRect b = FEdit->fInfo.Parts[1].Rect;
  // The part's rectangle is relative to the box, which stands at 20,20 in the window.
  const int32_t x = 20 + (b.Left + b.Right) / 2, y = 20 + (b.Top + b.Bottom) / 2;
  Hover(x, y);
  Click(x, y);
  ASSERT_TRUE(h->Open);
  ASSERT_NE(h->PopupForm, nullptr);
  EXPECT_TRUE(h->PopupForm->Window->GetVisible());
  auto* tracker = dynamic_cast<TFrameMediaTracker*>(h->GetSlider());
  ASSERT_NE(tracker, nullptr);
  // 40 in the default range of 0 to 100.
  EXPECT_FLOAT_EQ(tracker->Pos, 0.4f);
  // The test clock stands still by itself, so it is moved on to separate the second click from the
  // first.
  test::TTestClockScope::Now += 1000;
  Hover(x, y);
  Click(x, y);
  EXPECT_FALSE(h->Open);
  // Closing only hides the form; it is kept, which is why it can still be asked here.
  EXPECT_FALSE(h->PopupForm->Window->GetVisible());
}

}  // namespace
}  // namespace orv
