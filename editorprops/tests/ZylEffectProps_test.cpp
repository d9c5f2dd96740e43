// The editors of effect parameters in an options list in a real window: times in seconds stored as
// milliseconds, whole numbers, value and percent sliders, flags of the button tables (configured,
// hand-made and single-selection), the check list and the drop-down list, bad numbers and bad
// configuration texts; the configured tables drawn and written as PNG.

#include "editorprops/ZylEffectProps.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/qxFrameComboBox.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameOptionsSimpleProps.h"
#include "editorkit/qxFrameSliderComboBox.h"
#include "editorprops/ZylEffectControls.h"
#include "editorprops/tests/PropsTestSupport.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

class EffectPropsTest : public test::TPropsWindowTest {
 protected:
  void SetUp() override {
    TPropsWindowTest::SetUp();
    OpenList(360, 480);
  }
  // Null when the prop's control is not a button table, so callers assert the result where they go
  // on to use it.
  static TFrameButtonTable* TableOf(TOptionsProp* prop) {
    return dynamic_cast<TFrameButtonTable*>(prop->GetCtrl());
  }
  // As in the control tests one character per button in index order, but hidden buttons show as
  // "-", because the four-way table hides some of its nine.
  static std::string Pressed(TFrameButtonTable* table) {
    std::string s;
    for (TFrameButton* b : table->Buttons) s += !b->GetVisible() ? '-' : b->Pressed ? '1' : '0';
    return s;
  }
};

// One round trip: what goes in, what the edit box then shows and what the prop gives back. Shown
// and read differ wherever the display has another unit than the stored value.
struct NumberCase {
  const char* name;
  TPropFactory factory;
  std::u16string written;  // through the prop, or typed when Typed
  bool typed;
  std::u16string shown;
  std::u16string read;
};

TEST_F(EffectPropsTest, NumberEditorsStoreTheirUnits) {
  // Times are divided by 1000 for display, so "1500" shows 1.5 and a typed 2.25 reads 2250. The
  // percent and smooth editors multiply by 100: 0.5 shows 50 and 0.015 shows 1.5. The plain slider
  // rounds 33.7 to 34. A comma is accepted as decimal separator, and text that is no number counts
  // as 0.
  const NumberCase cases[] = {
      {"time", &AllocPropTimeEdit, u"1500", false, u"1.5", u"1500"},
      {"time", &AllocPropTimeEdit, u"2.25", true, u"2.25", u"2250"},
      {"time", &AllocPropTimeEdit, u"", false, u"0", u"0"},
      {"time", &AllocPropTimeEdit, u"soon", false, u"0", u"0"},
      {"time", &AllocPropTimeEdit, u"1", false, u"0.001", u"1"},
      {"whole", &AllocPropSpinIntEdit, u"42", false, u"42", u"42"},
      {"whole", &AllocPropSpinIntEdit, u"4x", false, u"0", u"0"},
      {"whole", &AllocPropSpinIntEdit, u"", false, u"0", u"0"},
      {"slider", &AllocPropSliderEdit, u"33.7", false, u"34", u"34"},
      {"slider", &AllocPropSliderEdit, u"12,2", true, u"12,2", u"12"},
      {"slider", &AllocPropSliderEdit, u"much", false, u"0", u"0"},
      {"percent", &AllocPropSliderEdit_Percent, u"0.5", false, u"50", u"0.5"},
      {"percent", &AllocPropSliderEdit_Percent, u"0.25", false, u"25", u"0.25"},
      {"percent", &AllocPropSliderEdit_Percent, u"12,5", true, u"12,5", u"0.125"},
      {"percent", &AllocPropSliderEdit_Percent, u"half", false, u"0", u"0"},
      {"smooth", &AllocPropSmoothEdit, u"0.015", false, u"1.5", u"0.015"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + test::Utf8(c.written));
    TOptionsProp* prop = AddProp(c.factory);
    auto* edit = dynamic_cast<TFrameEdit*>(prop->GetCtrl());
    ASSERT_NE(edit, nullptr);
    // Typed text goes straight into the edit box, past the prop's own conversion. It is therefore
    // shown as typed, "12,2", and turned into a value only on reading, "12".
    if (c.typed)
      edit->SetText(c.written);
    else
      prop->SetValue(c.written);
    EXPECT_EQ(test::Utf8(edit->GetText()), test::Utf8(c.shown));
    EXPECT_EQ(test::Utf8(prop->GetValue()), test::Utf8(c.read));
  }
}

TEST_F(EffectPropsTest, SlidersHaveTheirRangesAndWidth) {
  struct Case {
    TPropFactory factory;
    double min, max;
    int32_t decimals;
  };
  // The smooth editor differs from the other two: it starts at 0.1 instead of 0, goes up to 200
  // and has one decimal.
  for (const Case& c : {Case{&AllocPropSliderEdit, 0, 100, 0}, Case{&AllocPropSliderEdit_Percent, 0, 100, 0},
                        Case{&AllocPropSmoothEdit, 0.1, 200, 1}}) {
    TOptionsProp* prop = AddProp(c.factory);
    TScrollHelper* helper = FindScrollHelper(prop->GetCtrl());
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->Min, c.min);
    EXPECT_EQ(helper->Max, c.max);
    EXPECT_EQ(helper->Decimal, c.decimals);
    EXPECT_TRUE(helper->LiveUpdate);
  }
  // A prop whose control is of another kind gives the value back and changes nothing.
  TOptionsProp* wrong = AddProp(&AllocPropSliderEdit);
  // The function gets the prop itself where it expects the control. Even with doSet true it
  // returns the text it was given. The static_cast is unchecked and relies on the factory making a
  // TOptionsPropProxy.
  EXPECT_EQ(static_cast<TOptionsPropProxy*>(wrong)->GetSetFunc(wrong, u"17", true), u"17");
}

TEST_F(EffectPropsTest, ConfiguredDirectionTablesReadAndWriteFlags) {
  struct Case {
    const char* name;
    TPropFactory factory;
    std::u16string written;
    std::string pressed;  // per button, "-" hidden
    std::u16string read;
  };
  // The value has one flag per direction and none for the centre: in "10000001" the eighth flag
  // belongs to button 8, not 7. The centre comes on when the directions are all set. A short text
  // such as "1" is filled up with zeros. The four-way table uses buttons 1, 3, 5 and 7, so "1001"
  // presses 1 and 7. The gates have no centre, and flag and button numbers agree.
  const Case cases[] = {
      {"8 out", &AllocPropDir8Out, u"10000001", "100000001", u"10000001"},
      {"8 out", &AllocPropDir8Out, u"11111111", "111111111", u"11111111"},
      {"8 out", &AllocPropDir8Out, u"1", "100000000", u"10000000"},
      {"8 in", &AllocPropDir8In, u"01000010", "010000010", u"01000010"},
      {"4", &AllocPropDir4, u"1001", "-1-000-1-", u"1001"},
      {"4", &AllocPropDir4, u"1111", "-1-111-1-", u"1111"},
      {"gates", &AllocPropDir_Gates, u"10100101", "10100101", u"10100101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + test::Utf8(c.written));
    TOptionsProp* prop = AddProp(c.factory);
    TFrameButtonTable* table = TableOf(prop);
    ASSERT_NE(table, nullptr);
    prop->SetValue(c.written);
    EXPECT_EQ(Pressed(table), c.pressed);
    EXPECT_EQ(test::Utf8(prop->GetValue()), test::Utf8(c.read));
  }
  // Each AddProp call made a line of its own, so the last line holds the table of the last case,
  // the gates.
  TFrameButtonTable* gates = TableOf(List->GetLine(List->GetLineCount() - 1)->GetProp(0));
  EXPECT_EQ(gates->Cols, 4);
  EXPECT_EQ(gates->Rows, 2);
  EXPECT_EQ(gates->FunctionButton(), nullptr);
  EXPECT_EQ(gates->GetCtrlSpace(), 3);
  EXPECT_EQ(gates->ButtonSize, (TSize{20, 20}));
}

TEST_F(EffectPropsTest, SingleSelectionTextMakesClicksPickOne) {
  TOptionsProp* prop = AddProp(&AllocPropDir8Out, u"1");
  TFrameButtonTable* table = TableOf(prop);
  ASSERT_NE(table, nullptr);
  // The text "1" given to the factory turned multiple selection off; the function button is
  // disabled as a consequence.
  EXPECT_FALSE(table->MultiSelect);
  EXPECT_FALSE(table->FunctionButton()->GetEnabled());
  ClickControl(table->GetButtons(0, 0));
  ClickControl(table->GetButtons(2, 2));
  // The second click replaced the first. Button 8 is the eighth flag, since the centre has none.
  EXPECT_EQ(prop->GetValue(), u"00000001");
  // Other texts leave the table as it is.
  TOptionsProp* multi = AddProp(&AllocPropDir8Out, u"2");
  EXPECT_TRUE(TableOf(multi)->MultiSelect);
  // With multiple selection the centre is live, and one click on it sets the eight flags.
  ClickControl(TableOf(multi)->GetButtons(1, 1));
  EXPECT_EQ(multi->GetValue(), u"11111111");
}

TEST_F(EffectPropsTest, ConfigurationTextsOfAnyForm) {
  TRef<TFrameButtonTable> table = AllocFrameButtonTable(Root()->AddFrame(), u"");
  // Only the empty text is refused. The texts below, "nonsense" among them, are accepted even when
  // they give no buttons.
  EXPECT_FALSE(ConfigButtonTable(table.Get(), TByteString()));
  EXPECT_EQ(table->GetBtnCount(), 0);
  struct Case {
    const char* config;
    int32_t buttons;
    std::string visible;  // "1" shown, "0" hidden, "2" function button
    // The expected cell per button; left empty where the whole map is not compared.
    std::vector<int32_t> map;
  };
  // In "icons" the entries are split at "-", and an empty one means no icon: "0-1-2-3--4" has its
  // fifth entry empty, giving -1. Without "used" the buttons are shown, and without "icons" button
  // i takes cell i. Short lists are completed the same way, so "used:0" hides the first of two
  // buttons and shows the second. In "99-3-x" the entry past the sheet and the one that is no
  // number become -1, while the fourth button, without an entry, takes cell 3. Keys are read
  // without regard to case.
  const Case cases[] = {
      {"col:4;row:2;used:11111111;icons:8-9-10-11-12-13-14-15",
       8,
       "11111111",
       {8, 9, 10, 11, 12, 13, 14, 15}},
      {"col:3;row:3;used:111121111;icons:0-1-2-3--4-5-6-7", 9, "111121111", {0, 1, 2, 3, -1, 4, 5, 6, 7}},
      {"col:3;row:3;used:111121111;icons:7-6-5-4--3-2-1-0", 9, "111121111", {7, 6, 5, 4, -1, 3, 2, 1, 0}},
      {"col:3;row:3;used:010121010;icons:-1--3--4--6-", 9, "010121010", {-1, 1, -1, 3, -1, 4, -1, 6, -1}},
      {"COL:2;Row:1", 2, "11", {0, 1}},
      {"col:0;row:3", 0, "", {}},
      {"col:3;row:-1", 0, "", {}},
      {"col:2;row:1;used:0", 2, "01", {0, 1}},
      {"col:2;row:1;used:0x12222", 2, "01", {0, 1}},
      {"col:2;row:2;icons:99-3-x", 4, "1111", {-1, 3, -1, 3}},
      {"col:5;row:6", 30, std::string(30, '1'), {}},
      {"nonsense", 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // A new table per case, so that no size, function button or map is left over from the case
    // before.
    table = AllocFrameButtonTable(Root()->AddFrame(), u"");
    EXPECT_TRUE(ConfigButtonTable(table.Get(), TByteString(std::string_view(c.config))));
    // Has to hold before the button loop and, for the 30-button case, before the map is read at
    // index 29.
    ASSERT_EQ(table->GetBtnCount(), c.buttons);
    std::string visible;
    for (int32_t i = 0; i < table->GetBtnCount(); ++i)
      visible += i == table->FuncIndex ? '2' : table->GetButtonEx(i)->GetVisible() ? '1' : '0';
    EXPECT_EQ(visible, c.visible);
    if (!c.map.empty()) {
      EXPECT_EQ(table->IconMap, c.map);
    }
    // Thirty buttons are more than the 24 cells of a sheet, so the default numbering starts again
    // at 0.
    if (c.buttons == 30) {
      // One entry per button: its index mod 24.
      EXPECT_EQ(table->IconMap[23], 23);
      EXPECT_EQ(table->IconMap[24], 0);
      EXPECT_EQ(table->IconMap[29], 5);
    }
  }
}

TEST_F(EffectPropsTest, HandMadeTablesShowTheirIcons) {
  struct Case {
    const char* name;
    TPropFactory factory;
    int32_t cols, rows;
    TSize size, pad;
  };
  const Case cases[] = {
      {"clockwise", &AllocPropClockWice, 2, 1, {32, 32}, {10, 10}},
      {"variants", &AllocPropVariants, 3, 3, {27, 27}, {10, 10}},
      {"shapes", &AllocPropShapes, 3, 1, {21, 21}, {20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOptionsProp* prop = AddProp(c.factory);
    TFrameButtonTable* table = TableOf(prop);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Cols, c.cols);
    EXPECT_EQ(table->Rows, c.rows);
    EXPECT_EQ(table->ButtonSize, c.size);
    EXPECT_EQ(table->ButtonPad, c.pad);
    EXPECT_EQ(table->GetCtrlSpace(), 3);
    // Each column takes size plus pad, with a gap of 3 between columns. For the variants that is 3
    // * (27 + 10) + 3 * 2 = 117.
    EXPECT_EQ(table->GetRequiredWidth(), c.cols * (c.size.cx + c.pad.cx) + 3 * (c.cols - 1));
    for (int32_t i = 0; i < table->GetBtnCount(); ++i)
      EXPECT_NE(table->GetIcon(i % c.cols, i / c.cols), nullptr);
    // Two flags for tables of 2, 9 and 3 buttons: the missing ones read back as "0", so the
    // 9-button table returns "01" and seven zeros. No button is left out of the value here, not
    // even the centre of the 3 x 3 table.
    prop->SetValue(u"01");
    EXPECT_EQ(prop->GetValue(), u"01" + std::u16string(size_t(c.cols * c.rows - 2), u'0'));
  }
  TOptionsProp* empty = AddProp(&AllocPropButtonTable);
  EXPECT_EQ(TableOf(empty)->GetBtnCount(), 0);
  // Without buttons there are no flags, so the value is empty rather than "0".
  EXPECT_EQ(empty->GetValue(), u"");
}

TEST_F(EffectPropsTest, ReverseAndCrossFlags) {
  TOptionsProp* prop = AddProp(&AllocPropDir8Out);
  TFrameButtonTable* table = TableOf(prop);
  ASSERT_NE(table, nullptr);
  // The flags are assigned from the far end: the first one presses button 8, the last of the
  // table. Reading reverses them again, so the text comes back unchanged.
  EXPECT_EQ(ButtonTableReverseGetSet(table, u"10000000", true), u"10000000");
  EXPECT_EQ(Pressed(table), "000000001");
  // With doSet false the text passed in is ignored and the state is read.
  EXPECT_EQ(ButtonTableReverseGetSet(table, u"", false), u"10000000");

  TRef<TFrameButtonTable> cross = AllocFrameButtonTable(Root()->AddFrame(), u"");
  cross->SetTableSize(3, 3);
  // Four flags for the four sides of a 3 x 3 table. The first and third belong to the two outer
  // buttons of the middle row, 3 and 5.
  EXPECT_EQ(ButtonTableCrossGetSet(cross.Get(), u"1010", true), u"1010");
  EXPECT_EQ(Pressed(cross.Get()), "000101000");
  EXPECT_EQ(ButtonTableCrossGetSet(cross.Get(), u"", false), u"1010");
  ButtonTableCrossGetSet(cross.Get(), u"1111", true);
  // The centre is pressed when the four sides are set, although no function button was chosen for
  // this table.
  EXPECT_TRUE(cross->GetButtons(1, 1)->Pressed);
  ButtonTableCrossGetSet(cross.Get(), u"", true);  // no characters: nothing changes
  EXPECT_EQ(ButtonTableCrossGetSet(cross.Get(), u"", false), u"1111");
  // Unlike the empty text, a short one is applied: the missing flags count as 0, which releases
  // two sides and the centre with them.
  ButtonTableCrossGetSet(cross.Get(), u"11", true);
  EXPECT_EQ(ButtonTableCrossGetSet(cross.Get(), u"", false), u"1100");
  EXPECT_FALSE(cross->GetButtons(1, 1)->Pressed);

  TOptionsProp* number = AddProp(&AllocPropEdit);
  // The comma is read as a decimal point and the number rounded to three decimals, 2.34567 to
  // 2.346. The result goes into the field as well as back to the caller.
  EXPECT_EQ(EffectFloat3GetSet(number->GetCtrl(), u"2,34567", true), u"2.346");
  EXPECT_EQ(dynamic_cast<TFrameEdit*>(number->GetCtrl())->GetText(), u"2.346");
  EXPECT_EQ(EffectFloat3GetSet(number->GetCtrl(), u"x", true), u"0");
  // The control is a table and not an edit box, so the text is returned untouched.
  EXPECT_EQ(EffectFloat3GetSet(table, u"5", true), u"5");
}

TEST_F(EffectPropsTest, CheckListAndDropDownList) {
  TOptionsProp* checks = AddProp(&AllocPropCheckList);
  auto* list = dynamic_cast<TFrameCheckList*>(checks->GetCtrl());
  ASSERT_NE(list, nullptr);
  // The prop starts with an empty list; the items have to be there before a value can be set or
  // read.
  for (int32_t i = 0; i < 3; ++i) list->AddCheck();
  struct FlagCase {
    std::u16string written, read;
  };
  // Short texts are filled up with "0", flags past the third item are dropped and a character such
  // as "x" counts as 0. The empty text clears the checks left by "0111", whereas the cross table
  // above keeps its state.
  for (const FlagCase& c : {FlagCase{u"101", u"101"}, FlagCase{u"1", u"100"}, FlagCase{u"0111", u"011"},
                            FlagCase{u"", u"000"}, FlagCase{u"x1", u"010"}}) {
    checks->SetValue(c.written);
    EXPECT_EQ(checks->GetValue(), c.read) << test::Utf8(c.written);
  }

  TOptionsProp* combo = AddProp(&AllocPropComboList);
  auto* button = dynamic_cast<TFrameButton*>(combo->GetCtrl());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(combo->Caption, nullptr);
  TComboHelper* helper = FindComboHelper(button);
  ASSERT_NE(helper, nullptr);
  for (const char16_t* item : {u"A", u"B", u"C"}) helper->Values->Add(item);
  struct ComboCase {
    std::u16string written, shown, read;
  };
  // The value is the position counted from 1, so "2" is B. Zero, negative numbers and text that is
  // no number select the first item, while 9, past the end, empties the caption. The order
  // matters: the empty text keeps the C chosen by the case before it.
  const ComboCase cases[] = {{u"2", u"B", u"2"}, {u"0", u"A", u"1"},  {u"x", u"A", u"1"}, {u"3", u"C", u"3"},
                             {u"", u"C", u"3"},  {u"-4", u"A", u"1"}, {u"9", u"", u""}};
  for (const ComboCase& c : cases) {
    combo->SetValue(c.written);
    EXPECT_EQ(button->GetCaption()->GetText(), c.shown) << test::Utf8(c.written);
    EXPECT_EQ(combo->GetValue(), c.read) << test::Utf8(c.written);
  }
  button->GetCaption()->SetText(u"b");  // found without regard to case
  // The value is worked out from the caption: "b" matches B, the second item.
  EXPECT_EQ(combo->GetValue(), u"2");
  combo->SetValue(u"");  // an empty value keeps a caption that is there
  EXPECT_EQ(button->GetCaption()->GetText(), u"b");
}

TEST_F(EffectPropsTest, ConfiguredTablesDrawn) {
  AddProp(&AllocPropDir8Out)->SetValue(u"10000001");
  AddProp(&AllocPropDir4)->SetValue(u"1111");
  AddProp(&AllocPropDir_Gates)->SetValue(u"10000001");
  AddProp(&AllocPropVariants)->SetValue(u"000010000");
  AddProp(&AllocPropShapes)->SetValue(u"010");
  AddProp(&AllocPropClockWice)->SetValue(u"10");
  // AddProp laid out the list before each value was set, so it is laid out once more before
  // painting.
  List->Realign(0);
  TRef<TSysBitmap> frame = PaintAndKeep("effect_props.png");
  ASSERT_NE(frame, nullptr);
  // The pressed up-left button of the first table wears the pressed face, the released up button not.
  TFrameButtonTable* first = TableOf(List->GetLine(0)->GetProp(0));
  const TPoint o = Root()->ClientToAbsolute(0, 0);
  // Two pixels in from the corner, to sample the face of the button rather than the arrow in its
  // middle.
  const TPoint pressed = first->GetButtons(0, 0)->ClientToAbsolute(2, 2);
  const TPoint released = first->GetButtons(1, 0)->ClientToAbsolute(2, 2);
  const TFColorA a = test::PixelAt(frame.Get(), pressed.X - o.X, pressed.Y - o.Y);
  const TFColorA b = test::PixelAt(frame.Get(), released.X - o.X, released.Y - o.Y);
  // Compares how much blue exceeds red on the two faces, and asks for a difference of more than
  // 20, so the test does not depend on exact colours.
  EXPECT_GT(int32_t(a.B) - int32_t(a.R), int32_t(b.B) - int32_t(b.R) + 20);
  // The first table as drawn: its two pressed corners among the released directions.
  const TPoint t = first->ClientToAbsolute(0, 0);
  EXPECT_TRUE(test::MatchesReference(
      test::CropBgra(frame.Get(), t.X - o.X, t.Y - o.Y, first->GetWidth(), first->GetHeight()).Get(),
      "effect_props_first_table.png"));
}

// The scale, then the expected cell edge and the expected gap between two buttons, both in real
// pixels.
struct GapCase {
  double scale;
  int32_t cell, gap;
};

// Opens no window in SetUp, because the scale comes from the parameter; the test body opens the
// list itself.
class EffectPropsScaleTest : public test::TPropsWindowTest, public testing::WithParamInterface<GapCase> {};

// The editor gives the table a scaled gap, which the table scales once more when it lays out.
TEST_P(EffectPropsScaleTest, ConfiguredTablesScaleCellsAndGaps) {
  const GapCase& c = GetParam();
  OpenList(400, 400, c.scale);
  // OpenList returns without a list when window tests are skipped, and the lines below need one.
  if (!List) return;
  TFrameButtonTable* table = dynamic_cast<TFrameButtonTable*>(AddProp(&AllocPropDir8Out)->GetCtrl());
  ASSERT_NE(table, nullptr);
  // The pad of 15 is scaled and its fraction dropped: at 1.5 it is 22, which makes the button 30 +
  // 22 = 52 wide.
  const int32_t width = c.cell + int32_t(15 * c.scale);
  EXPECT_EQ(table->GetButtons(0, 0)->GetWidth(), width);
  // The distance between two neighbouring left edges is one button plus one gap, so the gap is
  // tested without reading it from the table.
  EXPECT_EQ(table->GetButtons(1, 0)->GetOrigin().X - table->GetButtons(0, 0)->GetOrigin().X, width + c.gap);
}

// The gap of 3 grows with the square of the scale: at 2.0 it becomes 6 and then 12. The cells grow
// just once, from 20 to 40, as they come from the sheet for that scale.
INSTANTIATE_TEST_SUITE_P(Scales, EffectPropsScaleTest,
                         testing::Values(GapCase{1.0, 20, 3}, GapCase{1.5, 30, 6}, GapCase{2.0, 40, 12}));

}  // namespace
}  // namespace orv
