// Window position strings, the cursor hooks' defaults and the Mac type conversions.

#include "app/qxFormsUtils.h"

#include <gtest/gtest.h>

#include "app/macTypeUtils.h"
#include "app/qxMouseCursor.h"
#include "app/tests/FakeDisplay.h"
#include "app/tests/FormTestSupport.h"

namespace orv {
namespace {

using test::TJournalForm;

TByteString BS(const char* s) {
  return TByteString(std::string_view(s));
}

std::string Str(const TByteString& s) {
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

class FormPosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake display comes before the form, as maximising takes its bounds from it: 1280 by 800
    // is the rectangle that the maximised case expects.
    FScope.Fake->Displays = {{1, {0, 0, 1280, 800}, {1280, 800}, 24, 60}};
    Form = New<TJournalForm>();
    Form->SetBoundsRect(TRect{100, 50, 500, 350});
    FHelper = GetFormPosHelper(Form.Get());
  }
  // Declared first and therefore destroyed last, so the form never outlives the fake display.
  test::TFakeDisplayScope FScope;
  TRef<TJournalForm> Form;
  TFormPosHelper* FHelper = nullptr;
};

TEST_F(FormPosTest, OneHelperPerForm) {
  EXPECT_EQ(GetFormPosHelper(Form.Get()), FHelper);
  EXPECT_EQ(GetFormPosHelper(nullptr), nullptr);
  // The fields are left, top, width, height and a maximised flag. The rectangle 100, 50, 500, 350
  // gives a width of 400 and a height of 300.
  EXPECT_EQ(Str(FHelper->GetFormPosStr()), "100,50,400,300,0");
}

TEST_F(FormPosTest, StringsMoveResizeAndMaximise) {
  // A field that is absent or not a number keeps the form's present value. In "x,5,,60" left stays
  // 100 and the width stays 400, so right is 500, while top 5 and height 60 give a bottom of 65.
  struct Case {
    const char* Text;
    TRect Bounds;
    bool Maximized;
    const char* ReadBack;
  } cases[] = {
      {"", {100, 50, 500, 350}, false, "100,50,400,300,0"},
      {"10,20", {10, 20, 410, 320}, false, "10,20,400,300,0"},
      {"1,2,30,40,0", {1, 2, 31, 42}, false, "1,2,30,40,0"},
      {"x,5,,60", {100, 5, 500, 65}, false, "100,5,400,60,0"},
      {"7,8,90,100,1", {0, 0, 1280, 800}, true, "7,8,90,100,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // Leaves the maximised state before the bounds are set, so each case starts from the same
    // normal rectangle.
    Form->SetFormState({});
    Form->SetBoundsRect(TRect{100, 50, 500, 350});
    FHelper->SetFormPosStr(BS(c.Text));
    EXPECT_EQ(Form->GetBoundsRect(), c.Bounds);
    EXPECT_EQ(Form->GetFormState().Contains(wfMaximized), c.Maximized);
    EXPECT_EQ(Str(FHelper->GetFormPosStr()), c.ReadBack);
  }
}

TEST_F(FormPosTest, EmptyStringClearsMaximised) {
  FHelper->SetFormPosStr(BS("7,8,90,100,1"));
  ASSERT_TRUE(Form->GetFormState().Contains(wfMaximized));
  FHelper->SetFormPosStr(BS(""));
  EXPECT_FALSE(Form->GetFormState().Contains(wfMaximized));
  // The string's numbers were kept as the normal bounds while the form was maximised: 7 + 90 = 97
  // and 8 + 100 = 108.
  EXPECT_EQ(Form->GetBoundsRect(), (TRect{7, 8, 97, 108}));
}

TEST_F(FormPosTest, UnmaximisingRestoresTheNormalBounds) {
  Form->ShowMaximize();
  // Plays the window taking the whole screen. The helper must not take this rectangle for the
  // normal bounds.
  Form->SetBoundsRect(TRect{0, 0, 1280, 800});
  EXPECT_EQ(Str(FHelper->GetFormPosStr()), "100,50,400,300,1");
  Form->ShowNormal();
  EXPECT_EQ(Form->GetBoundsRect(), (TRect{100, 50, 500, 350}));
  EXPECT_EQ(Str(FHelper->GetFormPosStr()), "100,50,400,300,0");
}

TEST_F(FormPosTest, HelperOutlivesItsFormWithTheNormalBounds) {
  // This extra reference keeps the helper alive when the form goes.
  TRef<TFormPosHelper> keep(FHelper);
  Form = nullptr;
  EXPECT_EQ(keep->Form, nullptr);
  EXPECT_EQ(Str(keep->GetFormPosStr()), "100,50,400,300,0");
  keep->SetFormPosStr(BS("1,1,2,2,1"));
  // Without a form the numbers are still stored, but the maximised flag of the string has nothing
  // to apply to and reads back as 0.
  EXPECT_EQ(Str(keep->GetFormPosStr()), "1,1,2,2,0");
}

TEST(CursorHooks, DefaultsMakeNoCursor) {
  EXPECT_EQ(LoadCursor(u"arrow"), 0);
  EXPECT_EQ(CreateCursor(nullptr, TPoint{0, 0}), 0);
}

TEST(MacTypes, Conversions) {
  // The bytes are read from the highest down, and the zero byte between B and C becomes an
  // underscore.
  EXPECT_EQ(Str(FourCharToStr(0x41420043)), "AB_C");
  EXPECT_EQ(Str(FourCharToStr(0x6D6F6F76)), "moov");
  TRect r{1, 2, 3, 4};
  MoveRect(r, 10, -2);
  EXPECT_EQ(r, (TRect{11, 0, 13, 2}));
  // Halves round to the even neighbour, so 1.5 and 2.5 both give 2.
  EXPECT_EQ(CGPointToPoint(CGPoint{1.5, 2.5}, 0, 0), (TPoint{2, 2}));
  // The Mac point holds the vertical value first, so 5, 7 turns into x 7 and y 5.
  EXPECT_EQ(MacToPoint(MacPoint{5, 7}), (TPoint{7, 5}));
  TRect t{};
  CGRectToRect(GetCGRect(0.5f, 1.5f, 10, 10), t);
  // The edges are rounded, not the size: 0.5 and 10.5 give 0 and 10, while 1.5 and 11.5 give 2 and
  // 12.
  EXPECT_EQ(t, (TRect{0, 2, 10, 12}));
  const CGRect c = RectToCGRect(TRect{10, 20, 40, 60});
  EXPECT_EQ(c.size.width, 30);
  EXPECT_EQ(c.size.height, 40);
  const MacRect m = GetMacRect(10, 20, 30, 40);
  EXPECT_EQ(MacRectToRect(m), (TRect{10, 20, 40, 60}));
  const MacRect cut = RectToMacRect(TRect{70000, 0, 5, 6});
  // Only the low 16 bits are kept: 70000 - 65536 leaves 4464.
  EXPECT_EQ(cut.left, static_cast<int16_t>(70000 & 0xFFFF));
  // 7 is 1 + 2 + 4, one bit for each of the three styles; 8 has none of these bits and gives an
  // empty set.
  EXPECT_EQ(QDToQxFontStyle(7), TFontStyleSet({fs_Bold, fs_Italic, fs_Underline}));
  EXPECT_EQ(QDToQxFontStyle(8), TFontStyleSet());
  RGBColor mc{};
  ColorToMacColor(FColorA(200, 100, 50, 7), mc);
  EXPECT_EQ(mc.red, 200);
  EXPECT_EQ(mc.green, 100);
  EXPECT_EQ(mc.blue, 50);
}

}  // namespace
}  // namespace orv
