// The editor props of the options list in a real window: each kind's value as text written and
// read back, labels, the check box's neutral state and its writing only on a change, radio groups
// across lines, the speed button toggled by a click, and the editors drawn.

#include "dialogs/qxFrameOptionsSimpleProps.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/qxFrameComboBox.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxStdFrameEdit.h"
#include "testsupport/TestStrings.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// Gives each test its own 320 by 260 window, filled by an empty options list that the test
// populates one prop per line. Tests reach the editors through the returned props, so what they
// check is the value as text together with the state of the control behind it.
class OptionsPropsTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    // A skip raised in the base SetUp only leaves that function, so it has to be checked again
    // here before a window is opened.
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(320, 260, false);
    List = AllocFrameOptionsList(Root());
    ASSERT_NE(List, nullptr);
    List->SetBoundsRect(TRect{0, 0, 320, 260});
    // Format 0 starts out with an indented first item. Cleared, it lets a single prop begin at 0
    // and span the client width.
    List->GetFormat(0)->Clear();
  }
  void TearDown() override {
    // The list reference is dropped before the base fixture tears down.
    List = nullptr;
    TControlWindowTest::TearDown();
  }
  // Puts the prop on a line of its own in format 0 and realigns at once, so that widths and
  // positions are settled when the caller reads them. The value given to Add is empty, so a prop
  // starts in its own default state, such as "0" for a speed button.
  TOptionsProp* AddProp(TPropFactory factory, const std::u16string& text = u"") {
    TOptionsProp* prop = List->NewLine(0)->Add(factory, text, u"");
    List->Realign(0);
    return prop;
  }
  TRef<TFrameOptionsList> List;
};

TEST_F(OptionsPropsTest, EachKindWritesAndReadsItsValueAsText) {
  struct Case {
    const char* name;
    TPropFactory factory;
    std::vector<std::pair<std::u16string, std::u16string>> writes;  // written, then read back
  };
  // Writes run in order on one prop, each starting from the state the previous one left. Text that
  // is no state of the control reads back as "0": the check box has 0, 1 and 2, while the radio
  // button has only 0 and 1, so its "2" reads "0".
  const Case cases[] = {
      {"edit", &AllocPropEdit, {{u"abc", u"abc"}, {u"", u""}, {u"\u00e9t\u00e9", u"\u00e9t\u00e9"}}},
      {"editor", &AllocPropEditText, {{u"xyz", u"xyz"}, {u"", u""}}},
      {"check box", &AllocPropCheckBox, {{u"1", u"1"}, {u"2", u"2"}, {u"0", u"0"}, {u"yes", u"0"}}},
      {"radio", &AllocPropRadioBtn, {{u"1", u"1"}, {u"0", u"0"}, {u"2", u"0"}}},
      {"caption", &AllocPropText, {{u"Shown", u"Shown"}, {u"", u""}}},
      {"button", &AllocPropButton, {{u"Press", u"Press"}, {u"", u""}}},
      {"speed button", &AllocPropSpeedButton, {{u"1", u"1"}, {u"0", u"0"}}},
  };
  for (const Case& c : cases) {
    TOptionsProp* prop = AddProp(c.factory);
    ASSERT_NE(prop->GetCtrl(), nullptr) << c.name;
    EXPECT_TRUE(prop->HasValue()) << c.name;
    for (const auto& [written, read] : c.writes) {
      prop->SetValue(written);
      EXPECT_EQ(prop->GetValue(), read) << c.name << " after " << test::Utf8(written);
    }
  }
}

TEST_F(OptionsPropsTest, ControlsShowTheirValues) {
  auto* edit = dynamic_cast<TFrameEdit*>(AddProp(&AllocPropEdit)->GetCtrl());
  ASSERT_NE(edit, nullptr);
  List->GetLine(0)->GetProp(0)->SetValue(u"typed");
  EXPECT_EQ(edit->GetText(), u"typed");

  TOptionsProp* box = AddProp(&AllocPropCheckBox, u"&Remember me");
  auto* check = dynamic_cast<TFrameCheckBox*>(box->GetCtrl());
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(box->GetText(), u"Remember me");
  EXPECT_EQ(check->GetCaption()->GetText(), u"Remember me");
  EXPECT_EQ(check->GetCaption()->TextAlign, cta_Left);
  EXPECT_FALSE(check->AutoWidth);
  // The check box takes the prop's width.
  EXPECT_EQ(check->GetWidth(), box->GetWidth());

  // This kind shows its value, not its text: the label passed in is dropped and GetText stays
  // empty.
  TOptionsProp* text = AddProp(&AllocPropText, u"ignored");
  EXPECT_EQ(text->GetText(), u"");
  text->SetValue(u"caption");
  EXPECT_EQ(dynamic_cast<TFrameCaption*>(text->GetCtrl())->GetText(), u"caption");

  // For a button the caption is both text and value, so "&Go" loses its mark and reads "Go" either
  // way.
  TOptionsProp* button = AddProp(&AllocPropButton, u"&Go");
  EXPECT_EQ(button->GetText(), u"Go");
  EXPECT_EQ(button->GetValue(), u"Go");
  EXPECT_EQ(button->GetCtrl()->GetWidth(), button->GetWidth());
}

TEST_F(OptionsPropsTest, CheckBoxNeutralStateAndOneWritePerChange) {
  TOptionsProp* prop = AddProp(&AllocPropCheckBox, u"Option");
  auto* box = dynamic_cast<TFrameCheckBox*>(prop->GetCtrl());
  ASSERT_NE(box, nullptr);
  prop->SetValue(u"2");
  EXPECT_EQ(box->State, cbs_Neutral);
  EXPECT_EQ(prop->GetValue(), u"2");

  test::TEventLog log;
  // Watching starts after the write of "2", so only the step from neutral to checked can be
  // counted. The second "1" finds the box already checked and raises nothing.
  log.Watch(box, {1});
  prop->SetValue(u"1");
  prop->SetValue(u"1");
  EXPECT_EQ(log.Count(1), 1);
  EXPECT_TRUE(box->GetChecked());
  EXPECT_TRUE(prop->GetBoolValue());
  // The box lives until TearDown but the log is a local, so it is taken off the box's events
  // before the body ends.
  box->GetEvents()->RemoveAll(&log);
}

// A prop takes the list's current group when it is added, so NextGroup before each pair makes the
// groups {a, b} and {c, d}. Every button sits on its own line, which shows that exclusion follows
// the group and not the line.
TEST_F(OptionsPropsTest, RadioButtonsUncheckTheirGroupAcrossLines) {
  List->NextGroup();
  TOptionsProp* a = AddProp(&AllocPropRadioBtn, u"A");
  TOptionsProp* b = AddProp(&AllocPropRadioBtn, u"B");
  List->NextGroup();
  TOptionsProp* c = AddProp(&AllocPropRadioBtn, u"C");
  TOptionsProp* d = AddProp(&AllocPropRadioBtn, u"D");
  EXPECT_EQ(a->Group, b->Group);
  EXPECT_NE(b->Group, c->Group);

  a->SetValue(u"1");
  c->SetValue(u"1");
  EXPECT_EQ(a->GetValue(), u"1");
  EXPECT_EQ(c->GetValue(), u"1");
  // Checking b clears a, its group partner, and leaves c checked in the other group.
  b->SetValue(u"1");
  EXPECT_EQ(a->GetValue(), u"0");
  EXPECT_EQ(b->GetValue(), u"1");
  EXPECT_EQ(c->GetValue(), u"1");
  d->SetValue(u"1");
  EXPECT_EQ(c->GetValue(), u"0");
  EXPECT_EQ(b->GetValue(), u"1");

  // A click checks it the same way.
  const TPoint p = a->GetCtrl()->ClientToAbsolute(4, a->GetCtrl()->GetHeight() / 2);
  // Both points are absolute; their difference is the position inside the root control that Click
  // expects.
  const TPoint o = Root()->ClientToAbsolute(0, 0);
  Click(p.X - o.X, p.Y - o.Y);
  EXPECT_EQ(a->GetValue(), u"1");
  EXPECT_EQ(b->GetValue(), u"0");
  EXPECT_EQ(d->GetValue(), u"1");
}

TEST_F(OptionsPropsTest, SpeedButtonToggledByAClick) {
  TOptionsProp* prop = AddProp(&AllocPropSpeedButton, u"Bold");
  EXPECT_EQ(prop->GetText(), u"Bold");
  EXPECT_EQ(prop->GetValue(), u"0");
  TFrameControl* button = prop->GetCtrl();
  const TPoint p = button->ClientToAbsolute(button->GetWidth() / 2, button->GetHeight() / 2);
  const TPoint o = Root()->ClientToAbsolute(0, 0);
  Hover(p.X - o.X, p.Y - o.Y);
  Click(p.X - o.X, p.Y - o.Y);
  EXPECT_EQ(prop->GetValue(), u"1");
  Click(p.X - o.X, p.Y - o.Y);
  EXPECT_EQ(prop->GetValue(), u"0");
}

// The prop's text is the item list, split at "|", and its value is the index of the item shown, as
// text. Reading looks the shown caption up among the items, so a caption that matches none reads
// as empty.
TEST_F(OptionsPropsTest, ComboBoxShowsItemsByIndex) {
  TOptionsProp* prop = AddProp(&AllocPropComboBox, u"Low|Mid|High");
  auto* combo = dynamic_cast<TComboProp*>(prop);
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(combo->Button, nullptr);
  TFrameCaption* caption = combo->Button->GetCaption();
  EXPECT_EQ(caption->GetText(), u"Low");
  EXPECT_EQ(caption->TextAlign, cta_Left);
  EXPECT_EQ(prop->GetText(), u"Low|Mid|High");
  EXPECT_EQ(prop->GetValue(), u"0");
  ASSERT_NE(combo->ComboHelper, nullptr);
  EXPECT_EQ(FindComboHelper(combo->Button), combo->ComboHelper);
  ASSERT_EQ(combo->ComboHelper->Values->GetCount(), 3);
  EXPECT_EQ(combo->ComboHelper->Values->GetString(2), u"High");

  // The steps build on each other. A number without an item, "5" or "-1", empties the caption,
  // while text that is not a plain number, "x", "" or " 0", leaves "Mid" from the step before,
  // which still reads "1".
  const struct {
    const char16_t* written;
    const char16_t* shown;
    const char16_t* read;
  } steps[] = {{u"2", u"High", u"2"}, {u"5", u"", u""},      {u"1", u"Mid", u"1"}, {u"x", u"Mid", u"1"},
               {u"", u"Mid", u"1"},   {u" 0", u"Mid", u"1"}, {u"-1", u"", u""},    {u"0", u"Low", u"0"}};
  for (const auto& step : steps) {
    prop->SetValue(step.written);
    EXPECT_EQ(caption->GetText(), step.shown) << test::Utf8(step.written);
    EXPECT_EQ(prop->GetValue(), step.read) << test::Utf8(step.written);
  }

  // Item texts through the value list.
  prop->SetValueReplaceList(u"Low,Mid,High");
  // "high" matches entry 2 whatever its case, so "2" reaches the combo box and "High" is shown.
  // Reading goes back the same way, from "2" to "High".
  prop->SetValue(u"high");
  EXPECT_EQ(caption->GetText(), u"High");
  EXPECT_EQ(prop->GetValue(), u"High");

  // The last equal item answers; an empty item list keeps what is shown.
  TOptionsProp* twice = AddProp(&AllocPropComboBox, u"a|b|a");
  // The new combo box shows its first item, "a", which stands at 0 and 2, so the value reads "2"
  // although nothing was written.
  EXPECT_EQ(twice->GetValue(), u"2");
  twice->SetText(u"");
  EXPECT_EQ(twice->GetText(), u"");
  EXPECT_EQ(dynamic_cast<TComboProp*>(twice)->ComboHelper->Values->GetCount(), 0);
  EXPECT_EQ(twice->GetValue(), u"");
  // With no items left, index 0 is out of range like "5" above and empties the caption.
  twice->SetValue(u"0");
  EXPECT_EQ(dynamic_cast<TComboProp*>(twice)->Button->GetCaption()->GetText(), u"");
}

TEST_F(OptionsPropsTest, AMegabyteValuePassesWhole) {
  // 1,048,576 code units with a space at every 97th, the first one included, so cutting or
  // trimming the value would break the comparison.
  std::u16string big(1 << 20, u'x');
  for (size_t i = 0; i < big.size(); i += 97) big[i] = u' ';
  for (TPropFactory factory : {&AllocPropEdit, &AllocPropText}) {
    TOptionsProp* prop = AddProp(factory);
    prop->SetValue(big);
    EXPECT_EQ(prop->GetValue(), big);
  }
  TOptionsProp* box = AddProp(&AllocPropCheckBox);
  box->SetValue(big);
  EXPECT_EQ(box->GetValue(), u"0");
}

TEST_F(OptionsPropsTest, EditorsAreDrawn) {
  List->Margins = Margins(10, 10, 10, 10);
  List->NewGroup(u"Editors", 0);
  // The third argument is the value: the edit box and the caption get their content there, while
  // the check box, radio button and button are labelled by the second.
  List->NewLine(0)->Add(&AllocPropEdit, u"", u"An edit box");
  List->NewLine(0)->Add(&AllocPropCheckBox, u"A check box", u"1");
  List->NewLine(0)->Add(&AllocPropRadioBtn, u"A radio button", u"1");
  List->NewLine(0)->Add(&AllocPropButton, u"A button", u"");
  List->NewLine(0)->Add(&AllocPropText, u"", u"A caption");
  List->Realign(0);
  TRef<TSysBitmap> frame = PaintAndKeep("options_props.png");
  ASSERT_NE(frame, nullptr);
  // The edit box is drawn: its inside differs from the magenta window behind the list.
  TFrameControl* edit = List->GetLine(1)->GetCtrl(0);
  const TPoint p = edit->ClientToAbsolute(edit->GetWidth() - 8, edit->GetHeight() / 2);
  const TPoint o = Root()->ClientToAbsolute(0, 0);
  const TFColorA px = test::PixelAt(frame.Get(), p.X - o.X, p.Y - o.Y);
  EXPECT_FALSE(px.R == 255 && px.G == 0 && px.B == 255);
}

}  // namespace
}  // namespace orv
