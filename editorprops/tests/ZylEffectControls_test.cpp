// The effect button table and check list in a real window: clicks with and without multiple
// selection and the function button, table sizes and layout, icons from single images and from
// the sprite sheets by scale, the carried pictures at their sizes, the check list's layout and its
// change reporting; both controls drawn and written as PNG.

#include "editorprops/ZylEffectControls.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editorkit/qxZylDialogTheme.h"
#include "editorprops/tests/PropsTestSupport.h"
#include "imaging/qxImage.h"
#include "resources/qxEffectDirection_Res.h"
#include "resources/qxEffectHourHand_Res.h"
#include "resources/qxEffectResource.h"
#include "resources/qxFrameEffectItemHelper_Res.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

TRef<TImage> Png(const TByteString& bytes) {
  return LoadImageFromStrRes(bytes, u".png");
}

// The sheets come in rising scale order, so a position in the result is the map index the tests
// expect: 0 for 100%, 1 for 125%, 2 for 150%, 3 for 200%. The count is not checked against the
// four entries and must stay within 0 .. 4.
std::vector<TRef<TImage>> Sheets(int32_t count) {
  const TByteString* all[] = {&BTNRES100_PNG, &BTNRES125_PNG, &BTNRES150_PNG, &BTNRES200_PNG};
  std::vector<TRef<TImage>> sheets;
  for (int32_t i = 0; i < count; ++i) sheets.push_back(Png(*all[i]));
  return sheets;
}

class EffectButtonTableTest : public test::TPropsWindowTest {
 protected:
  // Kept apart from SetUp so that a derived fixture can open the window at its own scale. When
  // window tests are skipped Table stays null; gtest does not run a test body after a skip in
  // SetUp, so the bodies use Table without a check.
  void OpenAt(double scale) {
    if (!OpenWindow(300, 260, scale)) return;
    Table = AllocFrameButtonTable(Root()->AddFrame(), u"table");
    Table->SetOrigin(10, 10);
  }
  void SetUp() override {
    TPropsWindowTest::SetUp();
    OpenAt(1.0);
  }
  // The fixture's reference goes first, before the base class takes down the window that holds the
  // table's frame.
  void TearDown() override {
    Table = nullptr;
    TPropsWindowTest::TearDown();
  }
  // One character per button in index order, row by row: in a 3 x 3 table (2, 0) is the third
  // character, the centre the fifth and (0, 2) the seventh. Hidden buttons are not marked here.
  std::string Pressed() const {
    std::string s;
    for (TFrameButton* b : Table->Buttons) s += b->Pressed ? '1' : '0';
    return s;
  }
  TRef<TFrameButtonTable> Table;
};

// The centre of the 3 x 3 table is the function button: a click on it sets the outer buttons to
// its own new state, and it is pressed itself just while the outer ones are.
TEST_F(EffectButtonTableTest, FunctionButtonPressesAndReleasesAll) {
  Table->SetTableSize(3, 3);
  Table->SetFuncButton(1, 1);
  Table->Format(FORMAT_REQUIRED_WIDTH);
  test::TEventLog log;
  log.Watch(Table.Get(), {1});

  ClickControl(Table->GetButtons(1, 1));
  EXPECT_EQ(Pressed(), "111111111");
  ClickControl(Table->GetButtons(1, 1));
  EXPECT_EQ(Pressed(), "000000000");
  ClickControl(Table->GetButtons(1, 1));
  // Button 2 and the centre, button 4, both go out, which gives the two zeros in "110101111".
  ClickControl(Table->GetButtons(2, 0));  // one outer button released releases the centre
  EXPECT_EQ(Pressed(), "110101111");
  ClickControl(Table->GetButtons(2, 0));  // and pressing it again completes the set
  EXPECT_EQ(Pressed(), "111111111");
  // Five clicks so far and five events: a click reports once, even when it changes nine buttons.
  EXPECT_EQ(log.Count(1), 5);

  // A hidden button takes no part: the centre follows the visible ones.
  ClickControl(Table->GetButtons(0, 0));
  // The click before released this button and the centre with it. If a hidden button still
  // counted, the centre could not become pressed again below.
  Table->GetButtons(0, 0)->SetVisible(false);
  // The first click releases (1, 0) and the second presses it again, so the visible outer buttons
  // end up complete and the centre has to follow.
  ClickControl(Table->GetButtons(1, 0));
  ClickControl(Table->GetButtons(1, 0));
  EXPECT_TRUE(Table->FunctionButton()->Pressed);
  // The log is a local and ends with this body, while the table lives on until TearDown, so the
  // table has to let go of it here.
  Table->GetEvents()->RemoveAll(&log);
}

TEST_F(EffectButtonTableTest, SingleSelectionKeepsOneButtonAndDisablesTheFunctionButton) {
  Table->SetTableSize(3, 3);
  Table->SetFuncButton(1, 1);
  Table->SetMultiSelect(false);
  Table->Format(FORMAT_REQUIRED_WIDTH);
  // The function button presses a whole set at once, which cannot go together with a single
  // choice, so it is disabled in this mode.
  EXPECT_FALSE(Table->FunctionButton()->GetEnabled());
  ClickControl(Table->GetButtons(0, 2));
  EXPECT_EQ(Pressed(), "000000100");
  // A second click on the chosen button does not release it: once something is picked, a click
  // cannot bring the table back to no choice.
  ClickControl(Table->GetButtons(0, 2));
  EXPECT_EQ(Pressed(), "000000100");
  // The new choice replaces the old one: button 6 goes out as button 2 comes on.
  ClickControl(Table->GetButtons(2, 0));
  EXPECT_EQ(Pressed(), "001000000");
  ClickControl(Table->GetButtons(1, 1));  // disabled: nothing changes
  EXPECT_EQ(Pressed(), "001000000");

  // Moving the function button enables the old one again.
  Table->SetMultiSelect(true);
  Table->SetFuncButton(0, 0);
  EXPECT_TRUE(Table->GetButtons(1, 1)->GetEnabled());
  EXPECT_TRUE(Table->IsFunctionButton(0, 0));
  EXPECT_FALSE(Table->IsFunctionButton(1, 1));
  // A position outside the 3 x 3 grid leaves the table without a function button; the earlier one
  // at (0, 0) is not kept.
  Table->SetFuncButton(5, 5);
  EXPECT_EQ(Table->FunctionButton(), nullptr);
}

TEST_F(EffectButtonTableTest, SizesKeepButtonsAndLayOutTheGrid) {
  Table->SetTableSize(3, 2);
  ASSERT_EQ(Table->GetBtnCount(), 6);
  // A copy of the pointers, so that the later comparisons test identity: a table that rebuilt its
  // buttons would fail even if the new ones looked the same.
  std::vector<TFrameButton*> before = Table->Buttons;
  std::vector<TPoint> origins;
  for (TFrameButton* b : before) origins.push_back(b->GetOrigin());
  // Setting the size the table already has must neither replace nor move a button.
  Table->SetTableSize(3, 2);
  EXPECT_EQ(Table->Buttons, before);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i]->GetOrigin(), origins[i]);

  // Default: 32-pixel buttons 10 apart; pads and gaps are design pixels.
  EXPECT_EQ(Table->GetRequiredWidth(), 3 * 32 + 2 * 10);
  EXPECT_EQ(Table->GetRequiredHeight(0), 2 * 32 + 10);
  // Size and pad add up to the button: 20 + 4 = 24 wide and 24 + 2 = 26 high. With a gap of 3 the
  // column step is 27 and the row step 29, so button (2, 1) spans 54, 29 to 78, 55.
  Table->SetButtonSize(TSize{20, 24}, TSize{4, 2});
  Table->SetCtrlSpace(3);
  EXPECT_EQ(Table->GetButtons(2, 1)->GetBounds(), (TRect{2 * 27, 29, 2 * 27 + 24, 29 + 26}));
  EXPECT_EQ(Table->GetRequiredWidth(), 3 * 24 + 2 * 3);

  // More columns: the buttons keep their index, the rest are new.
  Table->SetTableSize(4, 2);
  ASSERT_EQ(Table->GetBtnCount(), 8);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(Table->Buttons[i], before[i]);
  // The index stays but the place changes: button 5 was (2, 1) with three columns and is (1, 1)
  // with four, as 5 = 1 * 4 + 1.
  EXPECT_EQ(Table->IndexOfButton(before[5]), 5);
  EXPECT_EQ(Table->IndexToColRow(5), (TPoint{1, 1}));

  struct Outside {
    int32_t col, row;
  };
  // Column and row have to be checked separately. For (4, 0) the plain formula row * 4 + column
  // gives 4, which is a valid index but belongs to button (0, 1).
  for (const Outside& o : {Outside{-1, 0}, Outside{4, 0}, Outside{0, 2}, Outside{0, -1}})
    EXPECT_EQ(Table->GetButtons(o.col, o.row), nullptr) << o.col << "," << o.row;
  EXPECT_EQ(Table->GetButtonEx(-1), nullptr);
  // With eight buttons the last index is 7, so 8 is the first one past the end.
  EXPECT_EQ(Table->GetButtonEx(8), nullptr);
  // The table is a control too, but not one of its own buttons.
  EXPECT_EQ(Table->IndexOfButton(Table.Get()), -1);

  // Odd sizes: nothing and no crash.
  Table->SetTableSize(0, 5);
  // A zero in one direction is enough to leave the table without buttons, whatever the other says.
  EXPECT_EQ(Table->GetBtnCount(), 0);
  Table->SetTableSize(2, -1);
  EXPECT_EQ(Table->GetBtnCount(), 0);
  // The product, 10^12, does not fit in 32 bits. The result of 4096 buttons shows a limit of 64 in
  // each direction.
  Table->SetTableSize(1000000, 1000000);
  EXPECT_EQ(Table->GetBtnCount(), 64 * 64);
  // Going down from 4096 buttons to one checks that the surplus is removed as well.
  Table->SetTableSize(1, 1);
  EXPECT_EQ(Table->GetBtnCount(), 1);
}

TEST_F(EffectButtonTableTest, IconsAreCopiesShownOnTheButtons) {
  Table->SetTableSize(2, 1);
  TRef<TImage> circle = Png(CCIRCLE_100_PNG);
  ASSERT_NE(circle, nullptr);
  Table->SetIcon(0, 0, circle.Get());
  TRef<TImage> icon = Table->GetIcon(0, 0);
  ASSERT_NE(icon, nullptr);
  // A different object with the same picture: the caller's image and the table's icon do not share
  // state, so changing one leaves the other alone.
  EXPECT_NE(icon.Get(), circle.Get());
  EXPECT_EQ(icon->Params.Size, (TSize{21, 21}));
  EXPECT_EQ(Table->GetIcon(1, 0), nullptr);
  // A null image clears the icon.
  Table->SetIcon(0, 0, nullptr);
  EXPECT_EQ(Table->GetIcon(0, 0), nullptr);

  // Three images for two buttons: they are handed out by index, and the third has no button to go
  // to.
  Table->SetIconList({Png(CSQUARE_100_PNG), Png(CDIAMOND_100_PNG), Png(CCIRCLE_100_PNG)});
  ASSERT_NE(Table->GetIcon(1, 0), nullptr);
  // The function button loses its icon.
  Table->SetFuncButton(1, 0);
  EXPECT_EQ(Table->GetIcon(1, 0), nullptr);
}

TEST_F(EffectButtonTableTest, SheetCellsBecomeIconsAndSetTheButtonSize) {
  Table->SetTableSize(4, 2);
  // A sheet of 8 x 3 cells has the cell numbers 0 .. 23. In the map -1 asks for no icon, and 24
  // and 40 lie past the last cell, so buttons 3, 4 and 7 stay bare while 17 and 16 are valid.
  Table->SetButtonMap(Sheets(4), 8, 3, {0, 1, 2, -1, 24, 17, 16, 40});
  EXPECT_EQ(Table->GetMapIndex(), 0);
  // The 160 x 60 sheet cut into 8 x 3 gives cells of 20 x 20, and the button size is taken from
  // them.
  EXPECT_EQ(Table->ButtonSize, (TSize{20, 20}));
  EXPECT_EQ(Table->ButtonPad, (TSize{15, 15}));
  // The table has taken its new width by itself; no Format call comes before this.
  EXPECT_EQ(Table->GetWidth(), Table->GetRequiredWidth());
  for (int32_t i : {0, 1, 2, 5, 6}) EXPECT_NE(Table->GetIcon(i % 4, i / 4), nullptr) << i;
  for (int32_t i : {3, 4, 7}) EXPECT_EQ(Table->GetIcon(i % 4, i / 4), nullptr) << i;
  TRef<TImage> up = Table->GetIcon(1, 0);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->Params.Size, (TSize{20, 20}));
}

// The window's scale and the number of sheets on offer, then what is expected: the index of the
// sheet chosen and the edge of its square cells in pixels.
struct SheetCase {
  double scale;
  int32_t sheets;
  int32_t index;
  int32_t cell;
};

class EffectButtonSheetScaleTest : public EffectButtonTableTest,
                                   public testing::WithParamInterface<SheetCase> {
 protected:
  // Calls the base of the parent fixture on purpose: EffectButtonTableTest::SetUp would already
  // open a window at scale 1.0.
  void SetUp() override {
    test::TPropsWindowTest::SetUp();
    OpenAt(GetParam().scale);
  }
};

TEST_P(EffectButtonSheetScaleTest, TheSheetFollowsTheScale) {
  const SheetCase& c = GetParam();
  Table->SetTableSize(3, 1);
  Table->SetButtonMap(Sheets(c.sheets), 8, 3, {0, 1, 2});
  EXPECT_EQ(Table->GetMapIndex(), c.index);
  EXPECT_EQ(Table->ButtonSize, (TSize{c.cell, c.cell}));
  TRef<TImage> icon = Table->GetIcon(2, 0);
  ASSERT_NE(icon, nullptr);
  // The icon has the cell's own size, so a cell is not stretched to the window's scale.
  EXPECT_EQ(icon->Params.Size, (TSize{c.cell, c.cell}));
}

// With four sheets the one made for the scale is used, for example 1.25 takes 200 / 8 = 25 pixel
// cells. The last two cases offer the 100% sheet alone: the index falls back to 0 and the cells
// stay at 20 even at scale 2.0.
INSTANTIATE_TEST_SUITE_P(Scales, EffectButtonSheetScaleTest,
                         testing::Values(SheetCase{1.0, 4, 0, 20}, SheetCase{1.25, 4, 1, 25},
                                         SheetCase{1.5, 4, 2, 30}, SheetCase{2.0, 4, 3, 40},
                                         SheetCase{1.25, 1, 0, 20}, SheetCase{2.0, 1, 0, 20}));

TEST(EffectButtonSplit, CellsAreCutRowMajorIntoTheSlotsThereAre) {
  TRef<TImage> sheet = Png(BTNRES100_PNG);
  ASSERT_NE(sheet, nullptr);
  // The caller's vector decides how many cells are cut; 24 slots take the whole 8 x 3 sheet.
  std::vector<TRef<TImage>> cells(24);
  ASSERT_TRUE(SplitButtonImage(sheet.Get(), 8, 3, cells));
  for (const TRef<TImage>& cell : cells) {
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Params.Size, (TSize{20, 20}));
  }
  // Cell 18 and later are empty, cell 16 (the minus bar) is not.
  auto opaque = [](TImage* image) {
    TBitmap* b = image->GetOriginalBitmap();
    int32_t n = 0;
    std::vector<TFColorA> row(size_t(b->Width));
    for (int32_t y = 0; y < b->Height; ++y) {
      b->GetPixels32(row, 0, 0, y, b->Width);
      // Counts pixels that are more than about half opaque, so a faint edge or shadow does not
      // make a cell look filled.
      for (const TFColorA& p : row) n += p.A > 128 ? 1 : 0;
    }
    return n;
  };
  // Cell 16 is the first of the third row (2 * 8 + 0) and cell 20 the fifth (2 * 8 + 4), so this
  // pair also fails if the cells are cut column by column.
  EXPECT_GT(opaque(cells[16].Get()), 20);
  EXPECT_EQ(opaque(cells[20].Get()), 0);
  EXPECT_TRUE(test::MatchesReference(cells[16]->GetOriginalBitmap(), "effect_cell_minus.png"));

  std::vector<TRef<TImage>> few(5);
  // Fewer slots than cells is no error: the first five cells are cut and the rest left out. No
  // slots at all is one, as the next call shows.
  EXPECT_TRUE(SplitButtonImage(sheet.Get(), 8, 3, few));
  EXPECT_NE(few[4], nullptr);
  std::vector<TRef<TImage>> none;
  EXPECT_FALSE(SplitButtonImage(sheet.Get(), 8, 3, none));
  EXPECT_FALSE(SplitButtonImage(sheet.Get(), 1000, 3, cells));  // cells narrower than a pixel
  EXPECT_FALSE(SplitButtonImage(nullptr, 8, 3, cells));
}

TEST(EffectPictures, CarriedAtTheirSizes) {
  struct Carried {
    const char* name;
    const TByteString* bytes;
    int32_t w, h;
  };
  // The four sheets have to remain divisible into 8 x 3 square cells: 160 x 60 gives 20, 200 x 75
  // gives 25, 240 x 90 gives 30 and 320 x 120 gives 40. The sheet scale tests above count on these
  // sizes.
  const Carried all[] = {
      {"clockwise 100", &CCLOCKWISE100_PNG, 19, 22},
      {"clockwise 125", &CCLOCKWISE125_PNG, 24, 28},
      {"counter-clockwise 150", &CCOUNTERCLOCKWISE150_PNG, 29, 33},
      {"counter-clockwise 200", &CCOUNTERCLOCKWISE200_PNG, 38, 44},
      {"hour hand TL 100", &CHOURHANDTL_100_PNG, 27, 27},
      {"hour hand BR 125", &CHOURHANDBR_125_PNG, 42, 42},
      {"hour hand B 125", &CHOURHANDB_125_PNG, 34, 34},
      {"hour hand L 150", &CHOURHANDL_150_PNG, 51, 51},
      {"hour hand C 150", &CHOURHANDC_150_PNG, 41, 41},
      {"hour hand R 200", &CHOURHANDR_200_PNG, 54, 54},
      {"circle 100", &CCIRCLE_100_PNG, 21, 21},
      {"diamond 125", &CDIAMOND_125_PNG, 26, 26},
      {"square 150", &CSQUARE_150_PNG, 32, 32},
      {"circle 200", &CCIRCLE_200_PNG, 42, 42},
      {"open", &CBTNOPEN_PNG, 16, 16},
      {"hot face", &CSPEEDBTN_HOT_PNG, 64, 64},
      {"pressed face", &CSPEEDBTN_PRESSED_PNG, 64, 64},
      {"face", &CSPEEDBTN_REG_PNG, 64, 64},
      {"arrow TL 100", &CDIRECTIONTL_100_PNG, 20, 20},
      {"arrow BR 200", &CDIRECTIONBR_200_PNG, 40, 40},
      {"gates in 125", &CGATESHIN_125_PNG, 25, 25},
      {"gates out 150", &CGATESD2OUT_150_PNG, 30, 30},
      {"sheet 100", &BTNRES100_PNG, 160, 60},
      {"sheet 125", &BTNRES125_PNG, 200, 75},
      {"sheet 150", &BTNRES150_PNG, 240, 90},
      {"sheet 200", &BTNRES200_PNG, 320, 120},
      {"preset 4 1", &PRESET4V1_100_PNG, 40, 40},
      {"preset 4 2", &PRESET4V2_100_PNG, 40, 40},
      {"preset 8 1", &PRESET8V1_100_PNG, 40, 40},
      {"preset 8 2", &PRESET8V2_100_PNG, 60, 30},
      {"preset 8 3", &PRESET8V3_100_PNG, 60, 30},
      {"preset custom", &PRESETBTNCUSTOM_100_PNG, 60, 60},
  };
  for (const Carried& c : all) {
    TRef<TImage> image = Png(*c.bytes);
    // A picture that does not load ends the test, as its size could not be read; a wrong size is
    // reported and the loop goes on.
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_EQ(image->Params.Size, (TSize{c.w, c.h})) << c.name;
  }
}

class EffectCheckListTest : public test::TPropsWindowTest {
 protected:
  void SetUp() override {
    TPropsWindowTest::SetUp();
    if (!OpenWindow(240, 160)) return;
    FChecks = AllocFrameCheckList(Root()->AddFrame(), u"checks");
    // The list is 200 pixels wide, the width passed to the height queries in the test.
    FChecks->SetBoundsRect(TRect{10, 10, 210, 150});
  }
  void TearDown() override {
    FChecks = nullptr;
    TPropsWindowTest::TearDown();
  }
  TRef<TFrameCheckList> FChecks;
};

TEST_F(EffectCheckListTest, ItemsStackAndReportOnlyTheUsersChanges) {
  // A list without items has no width, and reading an index that does not exist gives false or an
  // empty text.
  EXPECT_EQ(FChecks->GetRequiredWidth(), 0);
  EXPECT_FALSE(FChecks->GetChecked(0));
  EXPECT_EQ(FChecks->GetCaptions(0), u"");
  const char16_t* captions[] = {u"Fade in", u"Slide", u"Zoom out"};
  for (int32_t i = 0; i < 3; ++i) {
    // Both branches are cast to the common base because ?: needs one type for its two results.
    TStdControl* item = i == 2 ? static_cast<TStdControl*>(FChecks->AddRadio())
                               : static_cast<TStdControl*>(FChecks->AddCheck());
    ASSERT_NE(item, nullptr);
    FChecks->SetCaptions(i, captions[i]);
  }
  ASSERT_EQ(FChecks->GetCount(), 3);
  EXPECT_EQ(FChecks->GetCaptions(1), u"Slide");
  EXPECT_EQ(FChecks->GetCaptions(2), u"Zoom out");

  // A lone check box serves as the measure for the height of one item, so the expected height does
  // not depend on a number written down for the test font.
  TRef<TFrameCheckBox> probe = ALLOCFRAMECHECKBOX(Root()->AddFrame(), u"");
  const int32_t h = probe->GetRequiredHeight(200);
  // Delete needs the index while the probe is still in the root's list; the fixture's own
  // reference is dropped after that.
  Free(Root()->Delete(probe->fIndex));
  probe = nullptr;
  // The spacing is counted once per item, three times for three items and not just for the two
  // gaps between them. The radio item is as high as a check box.
  EXPECT_EQ(FChecks->GetRequiredHeight(200), (CCTRLSPACE + h) * 3);
  EXPECT_EQ(FChecks->GetCount(), 3);  // the probe is gone
  // Each item below the last, at least as wide as it needs.
  for (int32_t i = 1; i < 3; ++i)
    EXPECT_EQ(FChecks->Items[size_t(i)]->GetOrigin().Y, FChecks->Items[size_t(i - 1)]->GetOrigin().Y +
                                                            FChecks->Items[size_t(i - 1)]->GetHeight() +
                                                            CCTRLSPACE);
  for (const TRef<TStdControl>& item : FChecks->Items) EXPECT_GE(item->GetWidth(), item->GetRequiredWidth());

  test::TEventLog log;
  log.Watch(FChecks.Get(), {1});
  FChecks->SetChecked(0, true);
  FChecks->SetChecked(2, true);
  EXPECT_TRUE(FChecks->GetChecked(0));
  EXPECT_FALSE(FChecks->GetChecked(1));
  EXPECT_TRUE(FChecks->GetChecked(2));
  // Setting the checks from code must stay silent; otherwise loading values would look like an
  // edit by the user.
  EXPECT_EQ(log.Count(1), 0);

  PaintAndKeep("effect_check_list.png");
  // The point is in the item's own coordinates, 8 pixels from its left edge at half its height.
  ClickAt(FChecks->Items[1].Get(), 8, FChecks->Items[1]->GetHeight() / 2);
  EXPECT_TRUE(FChecks->GetChecked(1));
  EXPECT_EQ(log.Count(1), 1);
  FChecks->GetEvents()->RemoveAll(&log);
}

TEST_F(EffectButtonTableTest, TablesDrawTheirIconsAndPressedButtons) {
  Table->SetTableSize(3, 3);
  // The fifth entry is the centre, which becomes the function button below; -1 leaves it without a
  // cell, and the numbers go on with 4 after it.
  std::vector<int32_t> map{0, 1, 2, 3, -1, 4, 5, 6, 7};
  Table->SetButtonMap(Sheets(4), 8, 3, map);
  Table->SetFuncButton(1, 1);
  ClickControl(Table->GetButtons(0, 0));
  ClickControl(Table->GetButtons(2, 2));
  TRef<TSysBitmap> frame = PaintAndKeep("effect_button_table.png");
  ASSERT_NE(frame, nullptr);
  // The up arrow's ink is dark blue on the light button face.
  TFrameButton* up = Table->GetButtons(1, 0);
  const TPoint c = up->ClientToAbsolute(up->GetWidth() / 2, up->GetHeight() / 2);
  const TPoint o = Root()->ClientToAbsolute(0, 0);
  int32_t ink = 0;
  // Scans 17 pixels straight down through the centre of the button, where the shaft of the arrow
  // lies. A pixel counts as ink when blue exceeds red by more than 40 and red is dark; 6 of the 17
  // are enough, so smoothing at the edges does no harm.
  for (int32_t dy = -8; dy <= 8; ++dy) {
    const TFColorA p = test::PixelAt(frame.Get(), c.X - o.X, c.Y - o.Y + dy);
    if (p.B > p.R + 40 && p.R < 110) ++ink;
  }
  EXPECT_GE(ink, 6);
  // The whole table as drawn: nine buttons, two of them pressed, the middle one without its icon.
  const TPoint t = Table->ClientToAbsolute(0, 0);
  // Cropped to the table, so the reference picture does not depend on the window around it.
  // Subtracting the root's origin turns absolute coordinates into positions in the frame.
  EXPECT_TRUE(test::MatchesReference(
      test::CropBgra(frame.Get(), t.X - o.X, t.Y - o.Y, Table->GetWidth(), Table->GetHeight()).Get(),
      "effect_button_table.png"));
}

}  // namespace
}  // namespace orv
