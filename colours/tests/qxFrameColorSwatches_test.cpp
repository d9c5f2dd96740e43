// Swatches, the preset grid, the row of recent colours and the old/new comparison in real windows on
// the offscreen driver: checkerboards and colours as drawn, clicks, keyboard moves over the grid,
// the row's layout and bound, and colour management through the swatch registry.

#include "colours/qxFrameColorSwatches.h"

#include <string>

#include <gtest/gtest.h>

#include "editorkit/qxStdBevel.h"
#include "imaging/qxColorProfile.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

const TFColorA kBack = test::Rgb(255, 0, 255);

// A swatch, grid or list on a window of its own; the default profile put back afterwards.
class ColorSwatchTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    test::UseTestFonts();
    FSavedProfile = TRef<TColorProfile>(DefColorProfile());
    FSavedDisable = DisableColorManagement;
  }
  void TearDown() override {
    FControls.clear();
    SetDefColorProfile(FSavedProfile.Get());
    DisableColorManagement = FSavedDisable;
    TControlWindowTest::TearDown();
  }
  template <class T, class... A>
  T* Make(const TRect& bounds, A&&... args) {
    TRef<T> control = New<T>(Root()->AddFrame(), std::forward<A>(args)...);
    control->SetBoundsRect(bounds);
    FControls.push_back(TRef<TFrameControl>(control.Get()));
    return control.Get();
  }
  // A grid of the preset colours.
  TFrameColorSamplePanel* MakeGrid(const TRect& bounds) {
    TFrameColorSamplePanel* grid = Make<TFrameColorSamplePanel>(bounds);
    for (int32_t i = 0; i < 48; ++i) grid->SetColors(i % 8, i / 8, IntToFColor(CCOLORLIST[i]));
    return grid;
  }

  std::vector<TRef<TFrameControl>> FControls;
  TRef<TColorProfile> FSavedProfile;
  bool FSavedDisable = false;
};

TEST_F(ColorSwatchTest, CheckerCellsUnderTheColour) {
  Open(120, 60, false);
  const TFColorA dark = Styles()->DefFone;
  ASSERT_NE(dark.Color(), CLA_WHITE.Color());
  // 20 wide: cells of 4 pixels; 24 x 24: cells of 8; an opaque colour hides the checkerboard.
  TFrameColorPanel* small = Make<TFrameColorPanel>(TRect{4, 4, 24, 44}, nullptr);
  TFrameColorPanel* large = Make<TFrameColorPanel>(TRect{30, 4, 54, 28}, nullptr);
  TFrameColorPanel* opaque = Make<TFrameColorPanel>(TRect{60, 4, 84, 28}, nullptr);
  TFrameColorPanel* half = Make<TFrameColorPanel>(TRect{90, 4, 114, 28}, nullptr);
  small->SetColor(CLA_TRANSPARENT);
  large->SetColor(FColorA(0, 0, 255, 0));
  opaque->SetColor(test::Rgb(0, 128, 0));
  half->SetColor(FColorA(0, 0, 255, 128));
  TRef<TSysBitmap> frame = PaintAndKeep("swatch_checker.png");
  ASSERT_NE(frame, nullptr);
  auto checker = [&](const TRect& r, int32_t cell, int32_t x, int32_t y) {
    return (((x - r.Left) / cell) & 1) == (((y - r.Top) / cell) & 1) ? CLA_WHITE : dark;
  };
  auto expected = [&](int32_t x, int32_t y) -> TFColorA {
    if (PtInRect(TRect{4, 4, 24, 44}, x, y)) return checker(TRect{4, 4, 24, 44}, 4, x, y);
    if (PtInRect(TRect{30, 4, 54, 28}, x, y)) return checker(TRect{30, 4, 54, 28}, 8, x, y);
    if (PtInRect(TRect{60, 4, 84, 28}, x, y)) return test::Rgb(0, 128, 0);
    if (PtInRect(TRect{90, 4, 114, 28}, x, y)) {
      // Half of blue over each cell.
      const TFColorA under = checker(TRect{90, 4, 114, 28}, 8, x, y);
      return test::Rgb(uint8_t(under.R / 2), uint8_t(under.G / 2), uint8_t((under.B + 255) / 2));
    }
    return kBack;
  };
  EXPECT_TRUE(
      test::MatchesFormula(frame.Get(), expected, "swatch_checker", test::TPictureCompare{2, 0, true}));
}

TEST_F(ColorSwatchTest, ClicksAndClickThrough) {
  Open(80, 60, false);
  TFramePanel* below = Make<TFramePanel>(TRect{0, 0, 80, 60});
  below->SetMouseMode(cmm_Click);
  TFrameColorPanel* swatch = Make<TFrameColorPanel>(TRect{10, 10, 40, 30}, nullptr);
  TRef<test::TEventLog> swatchLog = New<test::TEventLog>(), belowLog = New<test::TEventLog>();
  swatchLog->Watch(swatch, {13});
  belowLog->Watch(below, {13});
  EXPECT_FALSE(swatch->GetTransparentForClick());
  Click(20, 20);
  EXPECT_EQ(swatchLog->Count(13), 1);
  EXPECT_EQ(belowLog->Count(13), 0);

  // Without clicks of its colour the swatch no longer clicks; the press stays on the swatch.
  swatch->SetTransparentForClick(true);
  EXPECT_TRUE(swatch->GetTransparentForClick());
  Click(20, 20);
  EXPECT_EQ(swatchLog->Count(13), 1);
  EXPECT_EQ(belowLog->Count(13), 0);
  Click(60, 50);
  EXPECT_EQ(belowLog->Count(13), 1);
}

TEST_F(ColorSwatchTest, RegistryShowsColoursThroughTheDisplayProfile) {
  Open(80, 40, false);
  SetDefColorProfile(AdobeRGB.Get());
  const TFColor red = CL_RED;
  const TFColor shown = TColorProfile::SRGB2ProfileColor(AdobeRGB.Get(), red);
  ASSERT_NE(shown, red) << "no transform from sRGB into AdobeRGB";

  TRef<TFrameColorPanelReg> reg = New<TFrameColorPanelReg>();
  TFrameColorPanel* a = Make<TFrameColorPanel>(TRect{0, 0, 30, 30}, reg.Get());
  TFrameColorPanel* b = Make<TFrameColorPanel>(TRect{40, 0, 70, 30}, reg.Get());
  a->SetColor(FColorToFColorA(red, 200));
  b->SetColor(CLA_RED);
  EXPECT_EQ(reg->Count(), 2);
  EXPECT_EQ(a->fPanel->Color, FColorToFColorA(red, 200));

  reg->UseColorManagement = true;
  reg->UpdateColors();
  EXPECT_EQ(a->fPanel->Color, FColorToFColorA(shown, 200));
  EXPECT_EQ(b->fPanel->Color, FColorToFColorA(shown, 255));
  // What a swatch hands back is the colour it was given.
  EXPECT_EQ(a->GetColor(), FColorToFColorA(red, 200));
  TRef<TSysBitmap> frame = Paint();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(test::PixelAt(frame.Get(), 55, 15).Color(), shown);

  // A swatch that goes leaves the registry; a registry that goes is forgotten by its swatches.
  FControls.erase(FControls.begin() + 1);
  Free(b->fParent->Delete(b->fIndex));
  EXPECT_EQ(reg->Count(), 1);
  reg = nullptr;
  EXPECT_EQ(a->fReg, nullptr);
  a->SetColor(CLA_BLUE);
  EXPECT_EQ(a->fPanel->Color, CLA_BLUE);
}

TEST_F(ColorSwatchTest, GridAddressesSwatchesByColumnAndRow) {
  Open(300, 220, false);
  TFrameColorSamplePanel* grid = MakeGrid(TRect{0, 0, 280, 200});
  EXPECT_EQ(grid->fList.size(), 48u);
  EXPECT_EQ(grid->GetColors(0, 0), FColor(255, 128, 128));
  EXPECT_EQ(grid->GetColors(7, 5), FColor(255, 255, 255));
  EXPECT_EQ(grid->GetColors(6, 4), FColor(64, 0, 64));
  EXPECT_EQ(grid->GetColors(6, 5), FColor(64, 0, 64));

  // Column 8 of row 0 is the first swatch of row 1; row 6 lies outside the grid.
  grid->SetColors(8, 0, CL_NAVY);
  EXPECT_EQ(grid->GetColors(0, 1), CL_NAVY);
  grid->SetColors(0, 6, CL_YELLOW);
  grid->SetColors(-1, 0, CL_YELLOW);
  grid->SetColors(2147483647, 2147483647, CL_YELLOW);
  grid->SetColors(-2147483647 - 1, 1, CL_YELLOW);
  EXPECT_EQ(grid->fList.size(), 48u);
  EXPECT_EQ(grid->GetColors(2147483647, 2147483647), CL_BLACK);
  EXPECT_EQ(grid->GetColors(0, 6), CL_BLACK);

  TFColor chosen = CL_WHITE;
  EXPECT_EQ(grid->GetItemIndex(), -1);
  EXPECT_FALSE(grid->GetSelectedColor(chosen));
  EXPECT_EQ(chosen, CL_BLACK);

  // An empty grid has black everywhere.
  TFrameColorSamplePanel* empty = Make<TFrameColorSamplePanel>(TRect{0, 0, 10, 10});
  EXPECT_EQ(empty->GetColors(3, 3), CL_BLACK);
}

TEST_F(ColorSwatchTest, GridDrawsSwatchesAndTheFocusFrame) {
  Open(300, 220, false);
  TFrameColorSamplePanel* grid = MakeGrid(TRect{10, 10, 290, 210});
  TRef<test::TEventLog> logRef = New<test::TEventLog>();
  test::TEventLog& log = *logRef;
  log.Watch(grid, {1});
  // Swatches 22 x 20 with gaps of 11, centred: the first at (5 + 8, 5 + 7) in the grid.
  auto swatchRect = [&](int32_t i) {
    const int32_t x = 10 + 13 + (i % 8) * 33, y = 10 + 12 + (i / 8) * 31;
    return TRect{x, y, x + 22, y + 20};
  };
  EXPECT_EQ(grid->GetSwatch(9)->GetBounds(), (TRect{13 + 33, 12 + 31, 13 + 33 + 22, 12 + 31 + 20}));

  const TRect r = swatchRect(19);
  Click(r.Left + 5, r.Top + 5);
  EXPECT_EQ(grid->GetItemIndex(), 19);
  EXPECT_EQ(log.Count(1), 1);
  TFColor chosen;
  EXPECT_TRUE(grid->GetSelectedColor(chosen));
  EXPECT_EQ(chosen, IntToFColor(CCOLORLIST[19]));
  ASSERT_NE(grid->fCaret, nullptr);
  EXPECT_EQ(grid->fCaret->GetBounds(), grid->GetSwatch(19)->GetBounds());
  // The chosen swatch is chosen again by a click on it (through its focus frame).
  Click(r.Left + 1, r.Top + 1);
  EXPECT_EQ(log.Count(1), 2);

  TRef<TSysBitmap> frame = PaintAndKeep("preset_grid.png");
  ASSERT_NE(frame, nullptr);
  auto expected = [&](int32_t x, int32_t y) -> TFColorA {
    for (int32_t i = 0; i < 48; ++i)
      if (PtInRect(swatchRect(i), x, y)) return FColorToFColorA(IntToFColor(CCOLORLIST[i]), 255);
    return kBack;
  };
  // The focus frame's dots fall on at most the swatch's outline.
  const int32_t outline = 2 * (22 + 20) - 4;
  EXPECT_TRUE(
      test::MatchesFormula(frame.Get(), expected, "preset_grid", test::TPictureCompare{1, outline, true}));
  int32_t dots = 0;
  for (int32_t x = r.Left; x < r.Right; ++x) {
    dots += test::PixelAt(frame.Get(), x, r.Top).Color() != IntToFColor(CCOLORLIST[19]) ? 1 : 0;
    if (x > r.Left && x < r.Right - 1) {
      EXPECT_EQ(test::PixelAt(frame.Get(), x, r.Top + 1).Color(), IntToFColor(CCOLORLIST[19]));
    }
  }
  EXPECT_GE(dots, 10) << "no focus frame on the chosen swatch";
}

TEST_F(ColorSwatchTest, GridKeyboardMoves) {
  Open(300, 220, false);
  TFrameColorSamplePanel* grid = MakeGrid(TRect{0, 0, 280, 200});
  grid->SetFocus();
  TRef<test::TEventLog> logRef = New<test::TEventLog>();
  test::TEventLog& log = *logRef;
  log.Watch(grid, {1});
  struct Move {
    int32_t from;
    uint16_t key;
    int32_t to;
  };
  const Move moves[] = {
      {47, 39, 47}, {45, 40, 47}, {8, 37, 7},  {20, 35, 47}, {20, 36, 0}, {0, 37, 0},
      {0, 38, 0},   {10, 38, 2},  {3, 40, 11}, {46, 39, 47}, {-1, 39, 0}, {-1, 37, 0},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(testing::Message() << m.from << " key " << m.key);
    grid->SetItemIndex(m.from);
    ASSERT_EQ(grid->GetItemIndex(), m.from);
    EXPECT_TRUE(Key(m.key, kDown));
    EXPECT_EQ(grid->GetItemIndex(), m.to);
    // The release stays in the grid.
    EXPECT_TRUE(Key(m.key, kUp));
    EXPECT_EQ(grid->GetItemIndex(), m.to);
  }
  EXPECT_EQ(log.Count(1), 0);
  // Space chooses the swatch; other keys go on.
  EXPECT_TRUE(Key(32, kDown));
  EXPECT_EQ(log.Count(1), 1);
  EXPECT_FALSE(Key(65, kDown));
  EXPECT_EQ(grid->GetItemIndex(), 0);
}

TEST_F(ColorSwatchTest, TabLeavesTheGrid) {
  Open(300, 300, false);
  TFrameColorSamplePanel* grid = MakeGrid(TRect{0, 0, 280, 200});
  TFrameColorSamplePanel* other = MakeGrid(TRect{0, 200, 280, 300});
  grid->SetFocus();
  grid->SetItemIndex(5);
  ASSERT_TRUE(grid->fFocused);
  EXPECT_TRUE(Key(9, kPress));
  EXPECT_FALSE(grid->fFocused);
  EXPECT_TRUE(other->fFocused);
}

TEST_F(ColorSwatchTest, GridAtOneAndAHalf) {
  Open(450, 320, false, 1.5);
  TFrameColorSamplePanel* grid = MakeGrid(TRect{0, 0, 420, 300});
  EXPECT_EQ(grid->fSwatchWidth, 33);
  EXPECT_EQ(grid->fSwatchHeight, 30);
  EXPECT_EQ(grid->fGap, 16);
  // offX = (420 - 49 x 8) div 2 = 14, offY = (300 - 46 x 6) div 2 = 12.
  EXPECT_EQ(grid->GetSwatch(0)->GetOrigin(), (TPoint{8 + 14, 8 + 12}));
  EXPECT_EQ(grid->GetSwatch(9)->GetOrigin(), (TPoint{8 + 14 + 49, 8 + 12 + 46}));
  // Each swatch carries a transparent bevel reaching 2 pixels past it.
  TFrameBevel* bevel = dynamic_cast<TFrameBevel*>(grid->GetSwatch(0)->FirstChild());
  ASSERT_NE(bevel, nullptr);
  EXPECT_TRUE(bevel->Transparent);
  EXPECT_EQ(bevel->GetBounds(), (TRect{-2, -2, 35, 32}));
}

TEST_F(ColorSwatchTest, GridFollowsColourManagement) {
  Open(300, 220, false);
  SetDefColorProfile(AdobeRGB.Get());
  TFrameColorSamplePanel* grid = MakeGrid(TRect{0, 0, 280, 200});
  const TFColor preset = IntToFColor(CCOLORLIST[8]);
  EXPECT_EQ(grid->GetSwatch(8)->Color, FColorToFColorA(preset, 255));
  grid->SetUseColorManagement(true);
  const TFColor shown = TColorProfile::SRGB2ProfileColor(AdobeRGB.Get(), preset);
  ASSERT_NE(shown, preset);
  EXPECT_EQ(grid->GetSwatch(8)->Color, FColorToFColorA(shown, 255));
  EXPECT_EQ(grid->GetColors(0, 1), preset);
  // Switched off for the whole program, or with sRGB as the display's profile, nothing is converted.
  DisableColorManagement = true;
  grid->SetColors(0, 1, preset);
  EXPECT_EQ(grid->GetSwatch(8)->Color, FColorToFColorA(preset, 255));
  DisableColorManagement = false;
  SetDefColorProfile(sRGB.Get());
  grid->SetColors(0, 1, preset);
  EXPECT_EQ(grid->GetSwatch(8)->Color, FColorToFColorA(preset, 255));
}

TEST_F(ColorSwatchTest, ColourListLayoutAndBound) {
  Open(140, 60, false);
  TFrameColorList* list = Make<TFrameColorList>(TRect{10, 10, 110, 35});
  TRef<test::TEventLog> logRef = New<test::TEventLog>();
  test::TEventLog& log = *logRef;
  log.Watch(list, {1});
  list->SetMaxCount(4);
  const TFColorA colors[] = {CLA_RED, CLA_GREEN, CLA_BLUE, CLA_YELLOW};
  for (const TFColorA& c : colors) list->AddColor(c);
  ASSERT_EQ(list->GetCount(), 4);
  // w = (100 - 2 x 5) / 4 = 22.5: halves go to the even neighbour.
  const int32_t lefts[] = {2, 26, 51, 76}, widths[] = {22, 23, 23, 22};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list->GetItem(i)->GetBounds(), (TRect{lefts[i], 2, lefts[i] + widths[i], 23}));
  }
  EXPECT_EQ(list->GetItem(0)->GetColor(), CLA_YELLOW);
  EXPECT_EQ(list->GetSelectedColor(), CLA_YELLOW);

  TRef<TSysBitmap> frame = PaintAndKeep("colour_list.png");
  ASSERT_NE(frame, nullptr);
  const TFColorA newestFirst[] = {CLA_YELLOW, CLA_BLUE, CLA_GREEN, CLA_RED};
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(test::PixelAt(frame.Get(), 10 + lefts[i] + widths[i] / 2, 22).Color(), newestFirst[i].Color());
  // The border is drawn around the row, the gaps between swatches show what lies below.
  EXPECT_EQ(test::PixelAt(frame.Get(), 10, 20).Color(), Styles()->DefColor.Color());
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + 25, 20).Color(), kBack.Color());

  Click(10 + 53, 20);
  EXPECT_EQ(log.Count(1), 1);
  EXPECT_EQ(list->GetSelectedColor(), CLA_GREEN);

  // A fifth colour drops the oldest; the new one comes first and is selected.
  list->AddColor(CLA_NAVY);
  ASSERT_EQ(list->GetCount(), 4);
  EXPECT_EQ(list->GetItem(0)->GetColor(), CLA_NAVY);
  EXPECT_EQ(list->GetItem(3)->GetColor(), CLA_GREEN);
  EXPECT_EQ(list->GetSelectedColor(), CLA_NAVY);

  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetSelectedColor(), CLA_TRANSPARENT);
}

TEST_F(ColorSwatchTest, ColourListOfSixteen) {
  Open(420, 60, false);
  SetDefColorProfile(AdobeRGB.Get());
  TFrameColorList* list = Make<TFrameColorList>(TRect{0, 0, 400, 25});
  list->SetMaxCount(16);
  for (int32_t i = 0; i < 17; ++i) list->AddColor(FColorA(uint8_t(i * 10), 0, 0, 255));
  ASSERT_EQ(list->GetCount(), 16);
  EXPECT_EQ(list->GetItem(0)->GetColor(), FColorA(160, 0, 0, 255));
  EXPECT_EQ(list->GetItem(15)->GetColor(), FColorA(10, 0, 0, 255));
  EXPECT_EQ(list->GetSelectedColor(), FColorA(160, 0, 0, 255));

  EXPECT_FALSE(list->GetUseCM());
  list->SetUseCM(true);
  EXPECT_TRUE(list->GetUseCM());
  const TFColor shown = TColorProfile::SRGB2ProfileColor(AdobeRGB.Get(), FColor(160, 0, 0));
  EXPECT_EQ(list->GetItem(0)->fPanel->Color, FColorToFColorA(shown, 255));
  EXPECT_EQ(list->GetSelectedColor(), FColorA(160, 0, 0, 255));
}

TEST_F(ColorSwatchTest, ComparisonOfNewAndOldColour) {
  Open(260, 120, false);
  TRef<TFrameColorPanelReg> reg = New<TFrameColorPanelReg>();
  TColorSamplePanel* sample = Make<TColorSamplePanel>(TRect{0, 0, 1, 1}, CLA_RED, reg.Get());
  EXPECT_EQ(reg->Count(), 2);
  TRef<test::TEventLog> logRef = New<test::TEventLog>();
  test::TEventLog& log = *logRef;
  log.Watch(sample, {1});
  sample->DoLocalization();
  EXPECT_EQ(sample->fNewCaption->GetText(), u"New color:");
  EXPECT_EQ(sample->fOldCaption->GetText(), u"Old color:");
  // 2 x 28 + 4 x 2 + 2 x 10.
  EXPECT_EQ(sample->GetRequiredHeight(200), 84);
  sample->SetBoundsRect(TRect{10, 10, 230, 94});
  sample->SetColor(CLA_BLUE);
  EXPECT_EQ(sample->GetColor(), CLA_BLUE);
  EXPECT_EQ(sample->GetBaseColor(), CLA_RED);

  const int32_t cw =
      std::max(sample->fNewCaption->GetRequiredWidth(), sample->fOldCaption->GetRequiredWidth());
  const int32_t m = std::min(80 + 8, 220 - cw - 20);
  const TRect bevel = sample->fBevel->GetBounds();
  EXPECT_EQ(bevel.Right - bevel.Left, m + 8);
  EXPECT_EQ(bevel.Bottom - bevel.Top, 64);
  EXPECT_EQ(bevel.Top, 10);
  EXPECT_EQ(bevel.Left, std::max(20 + sample->fNewCaption->GetWidth(), (220 - 20 - m) / 2));
  EXPECT_EQ(sample->fNewColor->GetBounds(), (TRect{bevel.Left + 4, 14, bevel.Left + 4 + m, 42}));
  EXPECT_EQ(sample->fOldColor->GetBounds(), (TRect{bevel.Left + 4, 42, bevel.Left + 4 + m, 70}));
  EXPECT_EQ(sample->fNewCaption->GetBounds().Right, bevel.Left + 4 - 10);
  EXPECT_EQ(sample->fOldCaption->GetBounds().Right, bevel.Left + 4 - 10);

  TRef<TSysBitmap> frame = PaintAndKeep("colour_comparison.png");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + bevel.Left + 20, 10 + 20).Color(), CL_BLUE);
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + bevel.Left + 20, 10 + 60).Color(), CL_RED);

  // A click on the new colour does nothing; on the old colour it makes that the new one.
  Click(10 + bevel.Left + 20, 10 + 20);
  EXPECT_EQ(log.Count(1), 0);
  Click(10 + bevel.Left + 20, 10 + 60);
  EXPECT_EQ(log.Count(1), 1);
  EXPECT_EQ(sample->GetColor(), CLA_RED);

  // A narrow panel keeps the swatches at least half the sample width plus the bevel.
  sample->SetSize(60, 84);
  EXPECT_EQ(sample->fNewColor->GetWidth(), 40 + 8);
}

}  // namespace
}  // namespace orv
