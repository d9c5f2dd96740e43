// The number, track-bar, text-block, colour and list-box props of the options list in a real
// window: values written and read back as text, parameter strings (good, odd and bad), the locale's
// decimal separator, reformatting when the field loses the focus, memo lines as one value line,
// colour forms with and without alpha, and the list box's active row.

#include "editorprops/qxFrameOptionsEditorProps.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "colours/qxFrameColorHelper.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameListBox.h"
#include "dialogs/qxFrameOptionsSimpleProps.h"
#include "dialogs/qxStdFrameEdit.h"
#include "editorkit/qxFrameMediaControls.h"
#include "editorprops/tests/PropsTestSupport.h"
#include "foundation/qxLocal.h"
#include "testsupport/TestStrings.h"
#include "textedit/qxFrameMemo.h"

namespace orv {
namespace {

class NumberTextColourListPropsTest : public test::TPropsWindowTest {
 protected:
  void SetUp() override {
    TPropsWindowTest::SetUp();
    FSavedSeparator = DECIMALSEPARATOR;
    OpenList(360, 420);
  }
  void TearDown() override {
    DECIMALSEPARATOR = FSavedSeparator;
    TPropsWindowTest::TearDown();
  }
  char16_t FSavedSeparator = u'.';
};

TEST_F(NumberTextColourListPropsTest, FloatEditClampsRoundsAndTranslatesTheSeparator) {
  struct Case {
    const char* params;
    char16_t separator;
    std::u16string written;
    std::u16string shown;
    std::u16string read;
  };
  const Case cases[] = {
      {"Min: 0; Max: 10; Dec: 1", u'.', u"12.34", u"10", u"10"},
      {"Min: 0; Max: 10; Dec: 1", u'.', u"3.26", u"3.3", u"3.3"},
      {"Min: 0; Max: 10; Dec: 1", u'.', u"-4", u"0", u"0"},
      {"Min: 0; Max: 10; Dec: 1", u'.', u"", u"", u""},
      {"Min: 0; Max: 10; Dec: 1", u',', u"2.26", u"2,3", u"2.3"},
      // Free text: only the first separator is translated, either way.
      {"", u',', u"1.5", u"1,5", u"1.5"},
      {"", u',', u"1.5.7", u"1,5.7", u"1.5.7"},
      {"", u',', u"abc", u"abc", u"abc"},
      {"", u'.', u"1.5", u"1.5", u"1.5"},
      // No number: the default, clamped; Min above Max does not clamp.
      {"Min: 1; Max: 5; Dec: 2; Def: 7", u'.', u"x", u"5", u"5"},
      {"Min: 9; Max: 2; Decimals: 0; Default: 4", u'.', u"123.7", u"124", u"124"},
      {"Min: 9; Max: 2; Decimals: 0; Default: 4", u'.', u"?", u"4", u"4"},
      // A known name with a bad number stores 0; an unknown name ends the string.
      {"Min: 0; Max: ten; Dec: 0", u'.', u"33.3", u"33", u"33"},
      {"Dec: 2; Colour: red; Max: 1", u'.', u"12.345", u"12.35", u"12.35"},
      // Thousands of decimals are held to what a number can show.
      {"Dec: 1000000", u'.', u"0.5", u"0.5", u"0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.params) + " / " + test::Utf8(c.written));
    DECIMALSEPARATOR = c.separator;
    TOptionsProp* prop = AddProp(&AllocPropEditFloat, test::Wide(c.params));
    auto* edit = dynamic_cast<TFrameEdit*>(prop->GetCtrl());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(prop->HasValue());
    prop->SetValue(c.written);
    EXPECT_EQ(test::Utf8(edit->GetText()), test::Utf8(c.shown));
    EXPECT_EQ(test::Utf8(prop->GetValue()), test::Utf8(c.read));
  }
}

TEST_F(NumberTextColourListPropsTest, FloatEditReformatsWhenTheFieldLosesTheFocus) {
  DECIMALSEPARATOR = u',';
  TOptionsProp* prop = AddProp(&AllocPropEditFloat, u"Min: 0; Max: 10; Dec: 2");
  TOptionsProp* other = AddProp(&AllocPropEdit);
  auto* edit = dynamic_cast<TFrameEdit*>(prop->GetCtrl());
  ASSERT_NE(edit, nullptr);
  auto* float_ = dynamic_cast<TOptionsPropFloatEdit*>(prop);
  ASSERT_NE(float_, nullptr);
  EXPECT_FALSE(float_->HasValueFlag);

  edit->fEdit->SetFocus();
  edit->SetText(u"3.14159");  // as typed: a change of the edit marks a value
  EXPECT_TRUE(float_->HasValueFlag);
  dynamic_cast<TFrameEdit*>(other->GetCtrl())->fEdit->SetFocus();
  EXPECT_EQ(test::Utf8(edit->GetText()), "3,14");
  EXPECT_EQ(test::Utf8(prop->GetValue()), "3.14");

  edit->fEdit->SetFocus();
  edit->SetText(u"99");
  dynamic_cast<TFrameEdit*>(other->GetCtrl())->fEdit->SetFocus();
  EXPECT_EQ(test::Utf8(edit->GetText()), "10");
}

TEST_F(NumberTextColourListPropsTest, TrackBarMapsThePositionOntoItsRange) {
  TOptionsProp* prop = AddProp(&AllocPropTrackBar);
  auto* tracker = dynamic_cast<TFrameMediaTracker*>(prop->GetCtrl());
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(prop->GetValue(), u"");  // never set, thumb at the start
  tracker->SetPosProp(0.5f);
  EXPECT_EQ(prop->GetValue(), u"50");
  tracker->SetPosProp(0);
  EXPECT_EQ(prop->GetValue(), u"0");  // once a value, always a value

  struct Case {
    const char* params;
    std::u16string written;
    float pos;
    std::u16string read;
  };
  const Case cases[] = {
      {"", u"25", 0.25f, u"25"},
      {"Min: -1; Max: 1; Dec: 2", u"0,5", 0.75f, u"0.5"},
      {"Min: 10; Max: 20", u"12.5", 0.25f, u"12.5"},  // the decimals stay from before
      {"Decimals: 0", u"12.6", 0.26f, u"13"},
      {"", u"", 0.0f, u""},
      {"", u"abc", 0.0f, u""},
      // Min above Max: no value can be set.
      {"Min: 50; Max: 5", u"20", 0.0f, u""},
      {"Min: 0; Max: 100; Dec: 1000000", u"50", 0.5f, u"50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.params) + " / " + test::Utf8(c.written));
    prop->SetText(test::Wide(c.params));
    prop->SetValue(c.written);
    EXPECT_NEAR(tracker->Pos, c.pos, 1e-6);
    EXPECT_EQ(test::Utf8(prop->GetValue()), test::Utf8(c.read));
  }
}

TEST_F(NumberTextColourListPropsTest, ColourReadsInTheChosenFormAndUndefinedAsStored) {
  struct Case {
    const char* options;
    std::u16string written;
    std::u16string read;
  };
  const Case cases[] = {
      {"Color_RGB,usealpha", u"255,0,0,128", u"255,0,0,128"},
      {"Color_RGB,usealpha", u"#00FF00,64", u"0,255,0,64"},
      {"Color_RGB", u"10,20,30", u"10,20,30"},
      {"Color_HEX", u"10,20,30", u"#0A141E"},
      {"Color_INT", u"#000102", u"131328"},     // red lowest,
      {"", u"#102030", u"#102030"},             // hexadecimal from the start
      {"color_rgb", u"#102030", u"#102030"},    // case counts: the form stays
      {"Color_HEX", u"1,2,3,4,5", u"#FFFFFF"},  // no colour: the helper's default
      {"Color_RGB,usealpha", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " / " + test::Utf8(c.written));
    TOptionsProp* prop = AddProp(&AllocPropColorDlg, test::Wide(c.options));
    auto* color = dynamic_cast<TOptionsProp_Color*>(prop);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(color->Helper, nullptr);
    EXPECT_TRUE(prop->HasValue());
    EXPECT_EQ(prop->GetCtrl()->GetWidth(), prop->GetWidth());
    prop->SetValue(c.written);
    EXPECT_EQ(color->Helper->fNotDefine, c.written.empty());
    EXPECT_EQ(test::Utf8(prop->GetValue()), test::Utf8(c.read));
  }
}

TEST_F(NumberTextColourListPropsTest, MemoReadsAsOneValueLineAndWritesLinesBack) {
  TOptionsProp* prop = AddProp(&AllocPropMemoText);
  auto* memo = dynamic_cast<TFrameMemo*>(prop->GetCtrl());
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->WordWrap);
  EXPECT_TRUE(memo->fAcceptWheel);

  memo->SelectAll();
  memo->InDel(u"first line\r\nsecond line");
  EXPECT_EQ(test::Utf8(prop->GetValue()), "first line\\nsecond line");

  prop->SetValue(u"one\\ntwo\\nback\\\\slash");
  ASSERT_EQ(memo->GetCount(), 3);
  EXPECT_EQ(memo->GetLines(0), u"one");
  EXPECT_EQ(memo->GetLines(1), u"two");
  EXPECT_EQ(memo->GetLines(2), u"back\\slash");
  EXPECT_EQ(memo->SelStart, (TPoint{0, 0}));
  EXPECT_EQ(test::Utf8(prop->GetValue()), "one\\ntwo\\nback\\\\slash");

  prop->SetValue(u"");
  EXPECT_EQ(memo->GetText(), u"");
}

TEST_F(NumberTextColourListPropsTest, ParagraphTakesTheValueWithTheCaretAtItsEnd) {
  TOptionsProp* prop = AddProp(&AllocPropTextEx);
  auto* para = dynamic_cast<TFrameMultiline*>(prop->GetCtrl());
  ASSERT_NE(para, nullptr);
  EXPECT_TRUE(para->WordWrap);
  prop->SetValue(u"A longer paragraph that wraps inside the prop");
  EXPECT_EQ(para->Text, u"A longer paragraph that wraps inside the prop");
  EXPECT_EQ(para->SelStart, para->GetCount() + 1);
  EXPECT_EQ(para->SelLast, para->SelStart);
  prop->SetValue(u"short");
  EXPECT_EQ(prop->GetValue(), u"short");
}

TEST_F(NumberTextColourListPropsTest, ListBoxValueIsTheActiveRow) {
  TOptionsProp* prop = AddProp(&AllocPropListBox, u"A|B|C");
  auto* box = dynamic_cast<TFrameListBox*>(prop->GetCtrl());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->StretchList);
  EXPECT_TRUE(box->FitWidth);
  ASSERT_EQ(box->List->GetCount(), 3);
  EXPECT_EQ(prop->GetText(), u"A|B|C");

  struct Case {
    std::u16string written;
    std::u16string read;
  };
  const Case cases[] = {{u"1", u"1"}, {u"2", u"2"}, {u"7", u"2"}, {u"-1", u"2"}, {u"x", u"2"}, {u"0", u"0"}};
  for (const Case& c : cases) {
    prop->SetValue(c.written);
    EXPECT_EQ(prop->GetValue(), c.read) << test::Utf8(c.written);
  }
  // A click on a row makes it the value.
  // A scroll box asks for no height of its own; the form gives it one.
  prop->SetSize(prop->GetWidth(), 120);
  Paint();
  ASSERT_GT(box->GetHeight(), 60);
  ClickControl(box->List->GetItem(2));
  EXPECT_EQ(prop->GetValue(), u"2");

  prop->SetText(u"X|Y");
  EXPECT_EQ(box->List->GetCount(), 2);
  EXPECT_EQ(box->List->GetItem(1)->GetCaption()->GetText(), u"Y");
}

}  // namespace
}  // namespace orv
