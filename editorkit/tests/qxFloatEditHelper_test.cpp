// Number fields changed without typing, in a real window: reading and writing the value, ranges,
// drags over a drag area with the limit re-anchoring, the preset menu, middle clicks, keys and the
// wheel, the slider under a focused edit with its repeating arrow buttons, the repeat timing on the
// test clock, the hook's hit area and the arrow picture.

#include "editorkit/qxFloatEditHelper.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxMenuServices.h"
#include "dialogs/qxFrameEdit.h"
#include "editorkit/qxFrameMediaControls.h"
#include "imaging/qxImage.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// Drives a helper that makes a plain text edit behave as a number field, and judges nearly every
// step by the text the edit then shows, since the value is read from that text and written back to
// it. The fixture supplies the edit and a label; a test attaches the helper, sends input through
// the form and compares. Steps within a test build on the value left by the one before, so their
// order matters. Repeat timing is checked on the label alone with a clock set by hand, and the
// arrow picture is compared pixel by pixel without a window.
constexpr uint16_t vkPageUp = 33, vkPageDown = 34, vkUp = 38, vkDown = 40;

// Both controls are 100 wide. The point (60, 110) used by the mouse steps lies on the label and
// (60, 30) on the edit, so moving either rectangle breaks those coordinates.
class FloatEditTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    // A skipped base set-up leaves no window to build on, so both references stay null.
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(300, 200, false);
    FEdit = AllocFrameEdit(Root()->AddFrame(), u"num");
    FEdit->SetBoundsRect(TRect{40, 20, 140, 44});
    Label = AllocFramePanel(Root()->AddFrame(), u"label");
    Label->SetBoundsRect(TRect{40, 100, 140, 130});
  }
  // The references are dropped before the base class takes the window down, so they do not keep
  // controls alive past it.
  void TearDown() override {
    FEdit = nullptr;
    Label = nullptr;
    TControlWindowTest::TearDown();
  }
  std::u16string Text() { return FEdit->GetText(); }
  // Only a press reports its button as held; on release the shift state is empty. Button 5 maps to
  // the middle button and 4 to the right, and other numbers press with an empty state.
  void MouseButton(int32_t button, TMouseAction action, int32_t x, int32_t y) {
    const TShiftState held = button == 5   ? TShiftState{ssMiddle}
                             : button == 4 ? TShiftState{ssRight}
                                           : TShiftState{};
    Form()->Mouse(action == mDown ? held : TShiftState{}, x, y, button, action);
  }
  TRef<TFrameEdit> FEdit;
  TRef<TFramePanel> Label;
};

TEST_F(FloatEditTest, ReadsAndWritesNumbers) {
  TFloatEditHelper* h = GetFloatEditHelper(FEdit.Get(), true, Root());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetFloatEditHelper(FEdit.Get(), false, nullptr), h);
  EXPECT_EQ(Text(), u"0");  // the value is written back at once
  // Seven differs from the 0 already in the edit, so a fallback to Default cannot be mistaken for
  // a parsed zero.
  h->Default = 7;
  struct Case {
    std::u16string text;
    double value;
  };
  // Blanks around the number are ignored and a comma counts as a decimal point. Text that is no
  // finite number gives Default; 400 nines exceed the largest double, about 1.8e308, and end there
  // too.
  const Case cases[] = {{u" 12.5 ", 12.5}, {u"\t3,25", 3.25}, {u"abc", 7}, {u"", 7},
                        {u"1.2.3", 7},     {u"nan", 7},       {u"inf", 7}, {std::u16string(400, u'9'), 7},
                        {u"-4", -4}};
  for (const Case& c : cases) {
    FEdit->SetText(c.text);
    EXPECT_DOUBLE_EQ(h->GetValue(), c.value) << std::string(c.text.begin(), c.text.end()).substr(0, 20);
  }
  struct Written {
    double value;
    const char16_t* text;
  };
  // Fractions are rounded to three places, 2/3 giving 0.667, and trailing zeros are dropped.
  for (const Written w :
       {Written{1, u"1"}, Written{2.5, u"2.5"}, Written{2.0 / 3, u"0.667"}, Written{-0.25, u"-0.25"}}) {
    h->SetValue(w.value);
    EXPECT_EQ(Text(), w.text);
  }
  EXPECT_EQ(h->ValueAsText(u','), u"-0,25");

  h->SetRange(0, 255, RM_ALL);
  FEdit->SetText(u"300");
  EXPECT_DOUBLE_EQ(h->GetValue(), 255);
  h->SetValueCheck(-5);
  EXPECT_EQ(Text(), u"0");
  // A range needs its lower limit below its upper one. Equal or reversed limits clear the mode, so
  // 300 is then read unchanged.
  h->SetRange(10, 10, RM_ALL);
  EXPECT_TRUE(h->RangeMode.IsEmpty());
  FEdit->SetText(u"300");
  EXPECT_DOUBLE_EQ(h->GetValue(), 300);
  h->SetRange(20, 5, RM_VALUE);
  EXPECT_TRUE(h->RangeMode.IsEmpty());
}

TEST_F(FloatEditTest, DragHoldsAtTheLimitAndMovesBackAtOnce) {
  TFloatEditHelper* h = GetFloatEditHelper2(FEdit.Get(), Label.Get(), 2, 2, true);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->DragArea, nullptr);
  EXPECT_EQ(h->Host, nullptr);
  h->SetRange(0, 255, RM_ALL);
  h->SetValue(250);
  Hover(60, 110);
  Press(60, 110);
  EXPECT_TRUE(h->GetDragging());
  // Twenty pixels from 250 would be 270, held at 255. The limit becomes the new anchor at x = 80,
  // so three pixels back give 252; counted from the press at 60, x = 77 would still mean 267 and
  // the text would stick at 255.
  Drag(80, 110);
  EXPECT_EQ(Text(), u"255");
  Drag(77, 110);
  EXPECT_EQ(Text(), u"252");
  Release(77, 110);
  EXPECT_FALSE(h->GetDragging());
  EXPECT_EQ(Text(), u"252");

  // Without the track limit the drag goes on past the range, one unit per pixel.
  h->SetRange(0, 255, RM_VALUE);
  // The drag starts from the 252 left above, so ten pixels show 262 until the release.
  Hover(60, 110);
  Press(60, 110);
  Drag(70, 110);
  EXPECT_EQ(Text(), u"262");
  Release(70, 110);
  EXPECT_EQ(Text(), u"255");  // read back through the range

  // The margins of the hook leave the label's edge alone.
  EXPECT_EQ(h->DragArea->HitTest(1, 10), 0);
  // With margins of 2 on a label 100 wide, columns 2 to 97 take the mouse.
  EXPECT_EQ(h->DragArea->HitTest(2, 10), 1);
  EXPECT_EQ(h->DragArea->HitTest(98, 10), 0);
}

TEST_F(FloatEditTest, MenuMiddleClickAndDoubleClickReset) {
  TFloatEditHelper* h = GetFloatEditHelper2(FEdit.Get(), Label.Get(), 0, 0, true);
  h->SetRange(0, 255, RM_ALL);
  TRef<TMenuDesc> menu = h->MakePopupMenu();
  ASSERT_EQ(menu->GetCount(), 2);
  EXPECT_EQ(menu->Item(0).Caption, u"0");
  EXPECT_EQ(menu->Item(1).Caption, u"255");
  menu->PerformClick(1);
  EXPECT_EQ(Text(), u"255");

  h->Default = 100;
  // A Default apart from both limits gets an entry of its own between them.
  TRef<TMenuDesc> three = h->MakePopupMenu();
  ASSERT_EQ(three->GetCount(), 3);
  EXPECT_EQ(three->Item(1).Caption, u"100");
  // Huge ranges leave out what no integer holds.
  h->SetRange(-3e9, 3e9, RM_ALL);
  // Both limits lie outside the 32-bit range of about ±2.1e9, so Default alone remains.
  TRef<TMenuDesc> wide = h->MakePopupMenu();
  ASSERT_EQ(wide->GetCount(), 1);
  EXPECT_EQ(wide->Item(0).Caption, u"100");

  Hover(60, 110);
  MouseButton(5, mDown, 60, 110);
  MouseButton(5, mUp, 60, 110);
  EXPECT_EQ(Text(), u"100");
  h->SetValue(3);
  int32_t resets = 0;
  struct TCounter {
    int32_t* N;
    void Reset(TFloatEditHelper*) { ++*N; }
  } counter{&resets};
  // With a handler set, the double click calls it and leaves the value to it. This one only
  // counts, so the text stays 3 and not the Default of 100.
  h->OnReset = TFloatEditNotify::Of<&TCounter::Reset>(&counter);
  Form()->Mouse(TShiftState{}, 60, 110, 1, mDblClick);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(Text(), u"3");
}

TEST_F(FloatEditTest, KeysWheelAndDisabledBox) {
  TFloatEditHelper* h = GetFloatEditHelper(FEdit.Get(), true, Root());
  h->SetRange(0, 50, RM_ALL);
  FEdit->SetFocus();
  ASSERT_NE(h->Slider, nullptr);
  struct Case {
    uint16_t key;
    const char16_t* text;
  };
  // Arrows step by 1 and page keys by 10, each from the previous result. At 50 another page up is
  // still handled but changes nothing.
  for (const Case c : {Case{vkUp, u"1"}, Case{vkPageUp, u"11"}, Case{vkPageUp, u"21"}, Case{vkDown, u"20"},
                       Case{vkPageUp, u"30"}, Case{vkPageUp, u"40"}, Case{vkPageUp, u"50"},
                       Case{vkPageUp, u"50"}, Case{vkPageDown, u"40"}}) {
    EXPECT_TRUE(Key(c.key, kDown));
    EXPECT_EQ(Text(), c.text);
  }
  Wheel(60, 30);
  EXPECT_EQ(Text(), u"41");
  FEdit->SetEnabled(false);
  Key(vkUp, kDown);
  Wheel(60, 30);
  EXPECT_EQ(Text(), u"41");
}

TEST_F(FloatEditTest, SliderUnderTheFocusedEdit) {
  TFloatEditHelper* h = GetFloatEditHelper(FEdit.Get(), true, nullptr);
  // Given no host, the helper finds the root by itself.
  EXPECT_EQ(h->Host, Root());
  h->SetRange(0, 200, RM_ALL);
  h->SetValue(50);
  EXPECT_EQ(h->Slider, nullptr);
  FEdit->SetFocus();
  ASSERT_NE(h->Slider, nullptr);
  TFrameMediaTracker* s = h->Slider;
  EXPECT_TRUE(s->HideTrack);
  EXPECT_EQ(s->GetWidth(), 100);
  EXPECT_EQ(s->GetOrigin().X, 40);
  EXPECT_EQ(s->GetOrigin().Y, FEdit->GetBounds().Bottom);
  // The position is the value's share of the range: 50 of 200 is 0.25, and 0.75 later writes 150.
  EXPECT_FLOAT_EQ(s->Pos, 0.25f);
  const int32_t tw = s->ThumbWidth();
  ASSERT_NE(h->Buttons[0], nullptr);
  // Each arrow overlaps the slider's end by one pixel; the right one starts at 99, the slider's
  // last column.
  EXPECT_EQ(h->Buttons[0]->GetOrigin().X, -tw + 1);
  EXPECT_EQ(h->Buttons[1]->GetOrigin().X, 100 - 1);
  // An arrow button is enabled only while it is held down, as the press and release below show.
  EXPECT_FALSE(h->Buttons[0]->GetEnabled());

  // The edit's text moves the slider; the slider writes the value.
  FEdit->SetText(u"100");
  EXPECT_FLOAT_EQ(s->Pos, 0.5f);
  s->SetPos(0.75f, false);
  EXPECT_EQ(Text(), u"150");

  // A press on the right button steps up at once, then repeats on the clock.
  PaintAndKeep("float_edit_slider.png");
  // The button's centre is found in absolute coordinates and made relative to the root, which is
  // what the mouse calls expect.
  const TPoint right =
      ClientToAbsolute(h->Buttons[1], h->Buttons[1]->GetWidth() / 2, h->Buttons[1]->GetHeight() / 2);
  const TPoint origin = ClientToAbsolute(Root(), 0, 0);
  const int32_t bx = right.X - origin.X, by = right.Y - origin.Y;
  // The clock is set before the press because the 250 ms delay counts from it.
  test::TTestClockScope::Now = 5000;
  Hover(bx, by);
  Press(bx, by);
  EXPECT_EQ(Text(), u"151");
  EXPECT_TRUE(h->Buttons[1]->GetEnabled());
  PulseAt(5250);
  EXPECT_EQ(Text(), u"152");
  Release(bx, by);
  EXPECT_FALSE(h->Buttons[1]->GetEnabled());

  // Losing the focus frees the slider.
  Root()->SetFocus();
  Label->SetFocus();
  // The flag is cleared first, so handlers of the event already find the edit unfocused.
  FEdit->fFocused = false;
  FEdit->PerformEvent(5, nullptr);
  EXPECT_EQ(h->Slider, nullptr);
}

TEST_F(FloatEditTest, RepeatTimingOnTheClock) {
  std::vector<int32_t> counts;
  struct TCounter {
    std::vector<int32_t>* Counts;
    void OnRepeat(TRepeatClickHelper*, int32_t n) { Counts->push_back(n); }
  } counter{&counts};
  // The first repeat comes 250 ms after the press, later ones every 25 ms.
  TRef<TRepeatClickHelper> repeat = New<TRepeatClickHelper>(Label.Get(), 250, 25);
  repeat->OnRepeat = TRepeatEvent::Of<&TCounter::OnRepeat>(&counter);
  EXPECT_EQ(Label->FindTag<TRepeatClickHelper>(), repeat.Get());
  test::TTestClockScope::Now = 1000;
  Hover(60, 110);
  Press(60, 110);
  EXPECT_EQ(counts, (std::vector<int32_t>{1}));
  PulseAt(1249);
  EXPECT_EQ(counts, (std::vector<int32_t>{1}));
  PulseAt(1250);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1}));
  PulseAt(1275);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 1}));
  // Steps due at 1300, 1325, 1350, 1375 and 1400 arrive as one call with a count of 5, so a late
  // pulse loses none.
  PulseAt(1400);  // 100 ms after the step due at 1300
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 1, 5}));
  // Off the control the repeat pauses; back on it, it goes on.
  Drag(250, 180);
  EXPECT_FALSE(repeat->Active);
  PulseAt(1500);
  EXPECT_EQ(counts.size(), 4u);
  Drag(60, 110);
  EXPECT_TRUE(repeat->Active);
  Release(60, 110);
  EXPECT_FALSE(repeat->Active);
  EXPECT_FALSE(Label->GetEnabled());

  // Without OnRepeat a repeat clicks the control.
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(Label.Get(), {13});
  repeat->OnRepeat = nullptr;
  // A count of 3 still makes a single click.
  repeat->DoClick(3);
  EXPECT_EQ(log->Count(13), 1);
}

TEST(ArrowPicture, ColumnsGrowFromTheTip) {
  for (const bool left : {true, false}) {
    TRef<TImage> arrow = MakeArrowImage(15, 11, left, CLA_BLACK);
    ASSERT_NE(arrow, nullptr);
    // Five columns: the left arrow's tip is one pixel at x = 3, y = 5, and at x = 7 the column
    // spans rows 1 to 9. The right arrow mirrors this from x = 11.
    const int32_t n = 11 - 6;
    EXPECT_TRUE(test::MatchesFormula(
        arrow->GetOriginalBitmap(),
        [&](int32_t x, int32_t y) {
          const int32_t c = left ? x - 3 : 15 - 4 - x;
          return c >= 0 && c < n && y >= 11 / 2 - c && y <= 11 / 2 + c ? CLA_BLACK : CLA_TRANSPARENT;
        },
        left ? "arrow_picture_left" : "arrow_picture_right"));
  }
  EXPECT_EQ(MakeArrowImage(0, 5, true, CLA_BLACK), nullptr);
  // A height of 4 leaves no columns, so the picture exists but even the tip's place, (3, 2), is
  // transparent.
  TRef<TImage> tiny = MakeArrowImage(4, 4, true, CLA_BLACK);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(test::PixelAt(tiny->GetOriginalBitmap(), 3, 2).A, 0);
}

}  // namespace
}  // namespace orv
