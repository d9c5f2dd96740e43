// The spin field in a real window: keys, buttons with their repeat on the test clock, the wheel
// only with the focus, whole and decimal steps within ranges, the fixed format on Enter, on leaving
// and while typing, both separators, bad text and a disabled box.

#include "editorkit/qxFrameSpinEditHelper.h"

#include <string>

#include <gtest/gtest.h>

#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxStdFrameEdit.h"
#include "foundation/qxLocal.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

constexpr uint16_t vkEnter = 13, vkUp = 38, vkDown = 40;

class SpinEditTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(300, 120, false);
    FEdit = AllocFrameEdit(Root()->AddFrame(), u"spin");
    FEdit->SetBoundsRect(TRect{20, 20, 140, 44});
    Other = AllocFrameEdit(Root()->AddFrame(), u"other");
    Other->SetBoundsRect(TRect{20, 70, 140, 94});
  }
  void TearDown() override {
    FEdit = nullptr;
    Other = nullptr;
    TControlWindowTest::TearDown();
  }
  TSpinEditHelper* Make(const std::u16string& text) {
    FEdit->SetText(text);
    TSpinEditHelper* h = GetSpinEditHelper(FEdit.Get());
    FEdit->fEdit->SetFocus();
    return h;
  }
  std::u16string Text() { return FEdit->GetText(); }
  // One character at a time, the first replacing everything.
  void Type(const std::u16string& text) {
    FEdit->fEdit->SelectAll();
    for (char16_t c : text) FEdit->fEdit->InDel(std::u16string(1, c));
  }
  // The window point in the middle of the upper (2) or lower (1) spin button.
  TPoint ButtonPoint(int32_t part) {
    const TRect r = FEdit->fInfo.Parts[part].Rect;
    return TPoint{20 + (r.Left + r.Right) / 2, 20 + (r.Top + r.Bottom) / 2};
  }
  TRef<TFrameEdit> FEdit;
  TRef<TFrameEdit> Other;
};

TEST_F(SpinEditTest, KeysAndButtonsStepWholeNumbers) {
  TSpinEditHelper* h = Make(u"5");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetSpinEditHelper(FEdit.Get()), h);
  EXPECT_EQ(FEdit->fBtnMode, 2);
  EXPECT_TRUE(Key(vkUp, kDown));
  EXPECT_EQ(Text(), u"6");
  EXPECT_TRUE(Key(vkDown, kDown));
  EXPECT_TRUE(Key(vkDown, kDown));
  EXPECT_EQ(Text(), u"4");

  Paint();
  const TPoint up = ButtonPoint(2), down = ButtonPoint(1);
  test::TTestClockScope::Now = 10000;
  Hover(up.X, up.Y);
  Press(up.X, up.Y);
  EXPECT_EQ(Text(), u"5");
  PulseAt(10299);
  EXPECT_EQ(Text(), u"5");
  PulseAt(10300);
  EXPECT_EQ(Text(), u"6");
  PulseAt(10349);
  EXPECT_EQ(Text(), u"6");
  PulseAt(10350);
  EXPECT_EQ(Text(), u"7");
  Release(up.X, up.Y);
  PulseAt(10500);
  EXPECT_EQ(Text(), u"7");
  Hover(down.X, down.Y);
  Click(down.X, down.Y);
  EXPECT_EQ(Text(), u"6");
  PaintAndKeep("spin_edit.png");
}

TEST_F(SpinEditTest, WholeNumberRangesAndIncrements) {
  TSpinEditHelper* h = Make(u"255");
  h->SetMinMax(0, 255);
  Key(vkUp, kDown);
  EXPECT_EQ(Text(), u"255");
  FEdit->SetText(u"0");
  Key(vkDown, kDown);
  EXPECT_EQ(Text(), u"0");

  h->SetMinMax(-2147483647, 2147483647);
  FEdit->SetText(u"2147483647");
  Key(vkUp, kDown);
  EXPECT_EQ(Text(), u"2147483647");

  struct Case {
    double increment;
    const char16_t* after;
  };
  for (const Case c : {Case{0.5, u"11"}, Case{2.9, u"12"}, Case{0, u"11"}, Case{-3, u"7"}}) {
    FEdit->SetText(u"10");
    h->Increment = c.increment;
    Key(vkUp, kDown);
    EXPECT_EQ(Text(), c.after) << c.increment;
  }

  // FormatWhileTyping: 300 becomes 255 at once, all selected.
  h->Increment = 1;
  h->SetMinMax(0, 255);
  h->Decimals = 0;
  h->FormatWhileTyping = true;
  Type(u"300");
  EXPECT_EQ(Text(), u"255");
  EXPECT_EQ(FEdit->fEdit->GetSelText(), u"255");
}

TEST_F(SpinEditTest, DecimalStepsAndTheFixedFormat) {
  TSpinEditHelper* h = Make(u"1.2");
  h->DecimalSeparator = u'.';
  h->SetMode(semFloat);
  h->Decimals = 2;
  h->MaxDecimals = 3;
  h->Increment = 0.5;
  Key(vkUp, kDown);
  EXPECT_EQ(Text(), u"1.70");

  struct Case {
    char16_t separator;
    int32_t decimals;
    const char16_t* typed;
    const char16_t* shown;
  };
  const Case cases[] = {
      {u'.', 2, u"3.14159", u"3.142"}, {u'.', 2, u"2", u"2.00"},
      {u',', 2, u"2", u"2,00"},        {u',', 2, u"1,5", u"1,50"},
      {u'.', 0, u"12.7", u"12"},       {u'.', 2, u".5", u"0.50"},
      {u'.', 2, u"abc", u"1.20"},      {u'.', 40, u"1", u"1.00000000000000000000"},
  };
  for (const Case& c : cases) {
    h->DefaultValue = 1.2;
    h->DecimalSeparator = c.separator;
    h->Decimals = c.decimals;
    FEdit->SetText(c.typed);
    Key(vkEnter, kDown);
    EXPECT_EQ(Text(), c.shown) << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
  }
  EXPECT_EQ(h->ModifyValue(u""), u"");

  // Min equal to Max: Enter does not clamp, a step goes to the bound.
  h->DecimalSeparator = u'.';
  h->Decimals = 2;
  h->SetMinMax(3, 3);
  FEdit->SetText(u"7.5");
  Key(vkEnter, kDown);
  EXPECT_EQ(Text(), u"7.50");
  Key(vkUp, kDown);
  EXPECT_EQ(Text(), u"3.00");
}

TEST_F(SpinEditTest, BadTextWheelFocusAndDisabledBox) {
  TSpinEditHelper* h = Make(u"4");
  EXPECT_DOUBLE_EQ(h->DefaultValue, 4);
  h->Decimals = 0;
  FEdit->SetText(u"x1");
  EXPECT_TRUE(Key(vkUp, kDown));  // handled, but nothing stepped
  EXPECT_EQ(Text(), u"x1");
  Wheel(60, 30);
  EXPECT_EQ(Text(), u"x1");
  // Leaving the box writes the default in the fixed format.
  Other->fEdit->SetFocus();
  EXPECT_EQ(Text(), u"4");

  // Not focused: the wheel changes nothing; focused: one step per turn.
  Wheel(60, 30);
  EXPECT_EQ(Text(), u"4");
  FEdit->fEdit->SetFocus();
  Wheel(60, 30);
  EXPECT_EQ(Text(), u"5");

  // An empty text steps from the default.
  FEdit->SetText(u"");
  Key(vkUp, kDown);
  EXPECT_EQ(Text(), u"5");

  // SetMode clears what the new mode cannot read.
  FEdit->SetText(u"2.5");
  h->SetMode(semInt);
  EXPECT_EQ(Text(), u"");
  FEdit->SetText(u"9");
  h->SetMode(semInt);
  EXPECT_EQ(Text(), u"9");
  EXPECT_EQ(h->Decimals, 0);

  FEdit->SetEnabled(false);
  Key(vkUp, kDown);
  Wheel(60, 30);
  h->PressUpDown(2);
  EXPECT_EQ(Text(), u"9");
}

TEST_F(SpinEditTest, NumbersThatAreNoNumbers) {
  TSpinEditHelper* h = Make(u"0");
  h->SetMode(semFloat);
  struct Case {
    const char16_t* text;
    bool number;
  };
  for (const Case c : {Case{u"", true}, Case{u"1e5", true}, Case{u"1,5", true}, Case{u"1.2.3", false},
                       Case{u"nan", false}, Case{u"inf", false}, Case{u"--1", false}}) {
    EXPECT_EQ(h->CheckValue(c.text), c.number)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
  h->SetMode(semInt);
  EXPECT_FALSE(h->CheckValue(u"2147483648"));
  EXPECT_TRUE(h->CheckValue(u"-2147483647"));
  FEdit->SetText(std::u16string(400, u'7'));
  EXPECT_EQ(h->GetIntValue(), 0);
}

}  // namespace
}  // namespace orv
