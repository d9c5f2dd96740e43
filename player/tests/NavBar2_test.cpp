/*
 * Checks the skinned navigation bar from skin file to pixels. The fixture writes small textures
 * and a skin.ini into a temporary directory, a test owner creates the bar from them and supplies
 * the textures, and the tests then drive the bar with mouse events and time updates. Results are
 * read back from the bar's fields, its buffer, and the draw rectangles, clicks and file requests
 * that the owner records. The pixel checks rest on one fixed layout, so the textures, the base
 * skin and the Expected formula must be changed together.
 */
#include "player/NavBar2.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/SysBitmapUtils.h"
#include "player/tests/NavBarTestOwner.h"

namespace orv {
namespace {

using test::Opaque;
using test::TBarOwner;
using test::TPiece;
using test::Utf8;
using test::Wide;

// Every texture piece has a colour of its own, so a pixel names the piece that drew it.
constexpr TFColorA CELL1 = Opaque(255, 0, 0);
constexpr TFColorA CELL2 = Opaque(20, 150, 40);
constexpr TFColorA CELL3 = Opaque(40, 60, 200);
// The four entries are indexed by TObjectState: normal, hover, pressed, disabled. The A colours
// belong to the button "home", the B colours to "pause".
constexpr TFColorA A_BG[4] = {Opaque(100, 100, 10), Opaque(110, 10, 110), Opaque(10, 120, 120),
                              Opaque(90, 90, 90)};
constexpr TFColorA A_BTN[4] = {Opaque(250, 200, 0), Opaque(250, 120, 0), Opaque(200, 0, 250),
                               Opaque(60, 60, 60)};
constexpr TFColorA B_BG[4] = {Opaque(0, 80, 160), Opaque(0, 160, 80), Opaque(160, 80, 0), Opaque(70, 70, 70)};
constexpr TFColorA B_BTN[4] = {Opaque(255, 255, 255), Opaque(230, 230, 100), Opaque(100, 230, 230),
                               Opaque(50, 50, 50)};
// The play look of "pause", kept in a file of its own and laid out as in b.png.
constexpr TFColorA B_PLAY[4] = {Opaque(0, 0, 0), Opaque(30, 0, 60), Opaque(60, 0, 30), Opaque(20, 20, 20)};

// Backgrounds W x 32 stacked per state at x 0, button pieces 16 x 16 stacked per state at x W.
std::vector<TPiece> ButtonAtlas(int32_t w, const TFColorA (&bg)[4], const TFColorA (&btn)[4]) {
  std::vector<TPiece> pieces;
  for (int32_t s = 0; s < 4; ++s) {
    // TRect takes left, top, right and bottom, while the skin gives x, y, width and height. For w
    // = 30 and s = 1 the background is {0, 32, 30, 64}, which ButtonSection writes as
    // "0,32,30,32". Both functions must keep the same layout.
    pieces.push_back({TRect{0, 32 * s, w, 32 * s + 32}, bg[s]});
    pieces.push_back({TRect{w, 16 * s, w + 16, 16 * s + 16}, btn[s]});
  }
  return pieces;
}

// Builds the skin section of one button. The file is named for the normal state alone; the other
// states give just their bounds and take their pieces from that same file. The section is left
// open at its end, so keys appended by the caller still belong to it.
std::string ButtonSection(const std::string& name, int32_t w, const std::string& file, bool withHover,
                          const std::string& playFile) {
  std::string s = "[Action-" + name + "]\n";
  s += "BgTextureNormalBounds=0,0," + std::to_string(w) + ",32\nflnm_BgTextureNormal=" + file + "\n";
  s += "BgTextureHoverBounds=0,32," + std::to_string(w) + ",32\n";
  s += "BgTexturePressedBounds=0,64," + std::to_string(w) + ",32\n";
  s += "BgTextureDisabledBounds=0,96," + std::to_string(w) + ",32\n";
  s += "BtnTextureNormalBounds=" + std::to_string(w) + ",0,16,16\nflnm_BtnTextureNormal=" + file + "\n";
  if (withHover) s += "BtnTextureHoverBounds=" + std::to_string(w) + ",16,16,16\n";
  s += "BtnTexturePressedBounds=" + std::to_string(w) + ",32,16,16\n";
  s += "BtnTextureDisabledBounds=" + std::to_string(w) + ",48,16,16\n";
  // The play look gets a file but no bounds: it is cut with the bounds of the normal piece, so the
  // play file needs the same layout as the normal one.
  if (!playFile.empty()) s += "flnm_BtnTextureNormalPlay=" + playFile + "\n";
  return s;
}

// Three cells in one row, 8, 4 and 8 wide and 40 high, the middle one holding the buttons "home"
// (background 30 wide) and "pause" (40 wide, with a play look), 32 high, 5 apart.
std::string BaseSkin() {
  // Some values are there for a single test: "Cells.PNG" differs from "cells.png" in case alone,
  // Left=77 is read but does not move the button, and "pause" has no ActionType. ShiftPressed is
  // given for the first button and not for the second, which Expected relies on.
  return "[Common]\nColsCount=3\nRowsCount=1\nRecommendedScale=6\n"
         "[CellWithObjects]\nCell=2,1\nLeftOffset=10\nTopOffset=4\nRightOffset=10\nBottomOffset=4\n"
         "[Cell(1:1)]\nBounds=0,0,8,40\nflnm_Texture=cells.png\nTextureType=Repeat\n"
         "[Cell(2:1)]\nBounds=8,0,4,40\nflnm_Texture=cells.png\n"
         "[Cell(3:1)]\nBounds=12,0,8,40\nflnm_Texture=Cells.PNG\n"
         "[Objects]\nCount=2\n"
         "[Object1]\nSpace=5\nShiftPressed=2\nLeft=77\n"
         "[Object2]\nSpace=5\n" +
         ButtonSection("home", 30, "a.png", true, "") + "ActionType=Home\nAction=go home\n" +
         ButtonSection("pause", 40, "b.png", true, "bplay.png");
}

// Holds the files and the owner for one test. SetUp writes just the textures, so a test can write
// a skin of its own before it creates the bar.
class SkinnedBar : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WritePicture(
        Dir.File("cells.png"), 20, 40,
        {{TRect{0, 0, 8, 40}, CELL1}, {TRect{8, 0, 12, 40}, CELL2}, {TRect{12, 0, 20, 40}, CELL3}});
    // The size is that of the atlas: 30 + 16 = 46 wide and 4 states x 32 = 128 high. The "pause"
    // files are 40 + 16 = 56 wide.
    test::WritePicture(Dir.File("a.png"), 46, 128, ButtonAtlas(30, A_BG, A_BTN));
    test::WritePicture(Dir.File("b.png"), 56, 128, ButtonAtlas(40, B_BG, B_BTN));
    test::WritePicture(Dir.File("bplay.png"), 56, 128, ButtonAtlas(40, B_BG, B_PLAY));
  }

  // The skin (the base one followed by Extra, whose idents win) opened and shown.
  TNavBar* Open(const std::string& extra = "", std::vector<std::u16string> names = {u"home", u"pause"}) {
    test::WriteText(Dir.File("skin.ini"), BaseSkin() + extra);
    Owner.Create("skin.ini");
    Owner.Show(0, 0, 1, names);
    return static_cast<TNavBar*>(Owner.Bar.Get());
  }

  TNavBar* Bar() { return static_cast<TNavBar*>(Owner.Bar.Get()); }
  // The index is the place on the bar, not the index in Names: after SetOrder with {7, 0},
  // Button(1) is "home".
  TNavObject* Button(int32_t i) { return Bar()->Objects->GetObject(i); }
  TFColorA Pixel(int32_t x, int32_t y) { return test::PixelAt(Bar()->Buffer.Get(), x, y); }
  // Positions are in bar pixels, the same as those of Pixel and GetRect. The button defaults to 1,
  // the left one; a drag also has to pass ssLeft in the shift state.
  void Mouse(TMouseAction action, int32_t x, int32_t y, int32_t button = 1, TShiftState shift = {}) {
    Bar()->DoMouse(button, shift, x, y, action);
  }
  // Saves the picture for a person to look at; nothing is compared with it.
  void SaveBuffer(const std::string& name) {
    test::WritePngFile(Bar()->Buffer.Get(), test::TestOutputDir() + "/SkinnedBar." + name + ".png");
  }

  // Must stay declared before Owner, which is built from its path. Members are destroyed in
  // reverse order, so the directory also outlives the owner.
  test::TTempDir Dir;
  TBarOwner Owner{Dir.Path()};
};

// The picture of the base skin: cells, then each button's background and centred button piece.
TFColorA Expected(int32_t x, int32_t y, TObjectState a = osNormal, TObjectState b = osNormal,
                  bool playLook = false) {
  // A pressed "home" moves its button piece by 2 in both directions, while its background stays
  // put. "pause" has no shift in the skin, so none is reckoned for it here.
  const int32_t shiftA = a == osPressed ? 2 : 0;
  // The button piece is tested before the background because it is drawn on top. It is centred:
  // (30 - 16) / 2 = 7 from the left edge at 18 gives 25, and (32 - 16) / 2 = 8 from the top at 4
  // gives 12. For "pause", 53 + 12 = 65.
  if (x >= 25 + shiftA && x < 41 + shiftA && y >= 12 + shiftA && y < 28 + shiftA) return A_BTN[a];
  if (x >= 18 && x < 48 && y >= 4 && y < 36) return A_BG[a];
  if (x >= 65 && x < 81 && y >= 12 && y < 28) return playLook ? B_PLAY[b] : B_BTN[b];
  if (x >= 53 && x < 93 && y >= 4 && y < 36) return B_BG[b];
  return x < 8 ? CELL1 : x < 108 ? CELL2 : CELL3;
}

// ---------------------------------------------------------------------------------------------
// Skin reading

TEST_F(SkinnedBar, ActionSectionsGiveButtonNames) {
  struct TCase {
    const char* Section;
    bool IsButton;
  };
  // The prefix matches in any case and blanks around the section name are dropped, but the button
  // name itself must match exactly: "ACTION-home" counts and "Action-Home" does not. A known name
  // without the prefix counts too.
  for (const TCase& c : {TCase{"ACTION-home", true}, TCase{"action-home", true}, TCase{"Action-Home", false},
                         TCase{"  Action-exit  ", true}, TCase{"Action-settings", false}, TCase{"home", true},
                         TCase{"Common", false}}) {
    test::WriteText(Dir.File("names.ini"), std::string("[") + c.Section + "]\nActionType=x\n");
    Owner.Create("names.ini");
    const std::u16string expected = Wide(c.Section).find(u"exit") != std::u16string::npos ? u"exit" : u"home";
    ASSERT_EQ(Bar()->Names->GetCount(), c.IsButton ? 1 : 0) << c.Section;
    if (c.IsButton) {
      EXPECT_EQ(Bar()->Names->GetString(0), expected) << c.Section;
    }
  }
}

TEST(NavBarValueList, BoundsNeedFourNumbers) {
  struct TCase {
    std::u16string Text;
    TRect Rect;
    const char* Message;
  };
  // Four items x, y, width, height become a rectangle with right = x + width and bottom = y +
  // height, so "1,2,3,4" gives {1, 2, 4, 6}. An item that is no number counts as 0, a quoted comma
  // does not split, and a trailing comma adds an empty fifth item. In the last case 2147483000 +
  // 99999 would overflow, so the right edge stops at 2147483647.
  const TCase cases[] = {
      {u"0,0,20",
       {0, 0, 0, 0},
       "Bounds should contains 4 values. For example: BtnTextureNormalBounds=0,0,20,20. But ZYL found only 3 "
       "values."},
      {u"", {0, 0, 0, 0}, "But ZYL found only 0 values."},
      {u"1,2,3,4", {1, 2, 4, 6}, nullptr},
      {u" 5 , 6 ,7, 8 ", {5, 6, 12, 14}, nullptr},
      {u"a,2,3,4", {0, 2, 3, 6}, nullptr},
      {u"\"1,2\",3,4", {0, 0, 0, 0}, "But ZYL found only 3 values."},
      {u"1,2,3,4,", {0, 0, 0, 0}, "But ZYL found only 5 values."},
      {u"2147483000,0,99999,-5", {2147483000, 0, 2147483647, -5}, nullptr},
  };
  for (const TCase& c : cases) {
    // A new capture for each case, so that the message of one case cannot satisfy the check of the
    // next.
    test::TStdOutCapture out;
    EXPECT_EQ(NavBoundsFromList(SplitNavValueList(c.Text)), c.Rect) << Utf8(c.Text);
    if (c.Message)
      EXPECT_TRUE(out.Contains(std::string("Assertion: ") + c.Message) || out.Contains(c.Message))
          << out.Text();
    else
      EXPECT_EQ(out.Text(), "") << Utf8(c.Text);
  }
  EXPECT_EQ(SplitNavValueList(u"\"a,b\" , c"), (std::vector<std::u16string>{u"\"a,b\"", u"c"}));
}

TEST_F(SkinnedBar, MainCellNeedsTwoItems) {
  {
    test::TStdOutCapture out;
    TNavBar* bar = Open("[CellWithObjects]\nCell=2\n");
    EXPECT_TRUE(out.Contains("Assertion: Incorrect number of parameters in field \"Cell\" at "))
        << out.Text();
    EXPECT_EQ(bar->MainCol, 0);
    EXPECT_EQ(bar->FMainCell(), nullptr);
  }
  // With two items present, one that is no number becomes 1 here, whereas in a bounds list it
  // becomes 0.
  TNavBar* bar = Open("[CellWithObjects]\nCell=x,1\n");
  EXPECT_EQ(bar->MainCol, 1);
  EXPECT_EQ(bar->MainRow, 1);
}

TEST_F(SkinnedBar, CellBoundsReportBothChecks) {
  test::TStdOutCapture out;
  TNavBar* bar = Open("[Cell(2:1)]\nBounds=8,0,4\n");
  EXPECT_TRUE(out.Contains("Incorrect number of parameters in field \"Bounds\" in [Cell(2:1)]"))
      << out.Text();
  EXPECT_TRUE(out.Contains("But ZYL found only 3 values.")) << out.Text();
  EXPECT_EQ(bar->Cells->GetCell(2, 1)->Bounds, (TRect{0, 0, 0, 0}));
  EXPECT_EQ(bar->Cells->GetCell(2, 1)->Bitmap, nullptr);
}

TEST_F(SkinnedBar, ReadsCellsAndKeysItDoesNotActOn) {
  TNavBar* bar = Open();
  EXPECT_EQ(bar->Cells->GetCell(1, 1)->TextureStyle, tsRepeat);
  EXPECT_EQ(bar->Cells->GetCell(2, 1)->TextureStyle, tsFixed);
  EXPECT_EQ(bar->Cells->GetCell(2, 1)->Bounds, (TRect{8, 0, 12, 40}));
  // Columns and rows count from 1, so column 0 is as much outside the grid as column 4; both give
  // null instead of a neighbouring cell.
  EXPECT_EQ(bar->Cells->GetCell(0, 1), nullptr);
  EXPECT_EQ(bar->Cells->GetCell(4, 1), nullptr);
  EXPECT_EQ(bar->Cells->GetCell(1, 2), nullptr);
  EXPECT_EQ(bar->GetCellsCount(), 3);
  EXPECT_EQ(bar->RecommendedScale, 6);
  EXPECT_EQ(Button(0)->ActionType, nHome);
  EXPECT_EQ(Button(0)->Action, u"go home");
  EXPECT_EQ(Button(0)->SkinLeft, 77);
  EXPECT_EQ(Button(1)->ActionType, nNone);
  EXPECT_EQ(TNavBar::GetActionType(u"BACKWARD"), nBackward);
  EXPECT_EQ(TNavBar::GetActionType(u"exit"), nExit);
  EXPECT_EQ(TNavBar::GetActionType(u"quit"), nNone);
}

TEST_F(SkinnedBar, ObjectCountLimitsTheButtons) {
  TNavBar* bar = Open("[Action-exit]\n[Objects]\nCount=2\n", {u"home", u"pause", u"exit"});
  // Order keeps all three names, but the number of buttons is the smaller of Count and the order's
  // length: 2 of 3 here, and 1 when Count=9 meets a single name.
  EXPECT_EQ(bar->Order.size(), 3u);
  EXPECT_EQ(bar->Objects->Count, 2);
  bar = Open("[Objects]\nCount=9\n", {u"pause"});
  EXPECT_EQ(bar->Objects->Count, 1);
  EXPECT_EQ(Button(0)->Width, 40);
}

TEST_F(SkinnedBar, HoverWithoutKeysIsTheNormalPiece) {
  std::string skin = BaseSkin();
  // The text names "home" by its x of 30; the same key of "pause" has 40. If the base skin no
  // longer held this line, find would return npos and erase would throw, so the test cannot pass
  // without having removed the key.
  skin.erase(skin.find("BtnTextureHoverBounds=30,16,16,16\n"),
             std::string("BtnTextureHoverBounds=30,16,16,16\n").size());
  test::WriteText(Dir.File("skin.ini"), skin);
  Owner.Create("skin.ini");
  Owner.Show(0, 0, 1, {u"home", u"pause"});
  EXPECT_EQ(Button(0)->BtnHover.Rect, Button(0)->BtnNormal.Rect);
  EXPECT_EQ(Button(0)->BtnHover.Bitmap, Button(0)->BtnNormal.Bitmap);
  Mouse(mMove, 20, 10);
  EXPECT_EQ(Button(0)->State, osHover);
  // The button piece falls back to its normal look, while the background, whose hover bounds are
  // still in the skin, does change.
  EXPECT_EQ(Pixel(30, 15), A_BTN[osNormal]);
  EXPECT_EQ(Pixel(20, 5), A_BG[osHover]);
}

TEST_F(SkinnedBar, TextureFileIsRequestedOnceWhateverItsCase) {
  TNavBar* bar = Open();
  // The first cell's spelling is the one requested. The third cell's "Cells.PNG" finds the texture
  // already loaded and shares its bitmap.
  EXPECT_EQ(std::count(Owner.Requests.begin(), Owner.Requests.end(), "cells.png"), 1);
  EXPECT_EQ(std::count(Owner.Requests.begin(), Owner.Requests.end(), "Cells.PNG"), 0);
  EXPECT_EQ(std::count(Owner.Requests.begin(), Owner.Requests.end(), "a.png"), 1);
  EXPECT_EQ(bar->Cells->GetCell(3, 1)->Bitmap, bar->Cells->GetCell(1, 1)->Bitmap);
  EXPECT_EQ(bar->Path, Wide(Dir.Path() + "/"));
}

TEST_F(SkinnedBar, TextureTheOwnerCannotSupplyDrawsNothing) {
  test::TStdOutCapture out;
  Owner.ShowBackground = true;
  TNavBar* bar = Open("[Cell(3:1)]\nflnm_Texture=missing.png\n");
  EXPECT_TRUE(out.Contains("Texture missing.png not loaded")) << out.Text();
  EXPECT_EQ(bar->Cells->GetCell(3, 1)->Bitmap, nullptr);
  EXPECT_EQ(Pixel(110, 20).A, 0);
  EXPECT_EQ(Pixel(4, 20), CELL1);
}

TEST_F(SkinnedBar, GreyPiecesAreCutOnce) {
  TNavBar* bar = Open("[Object2]\nGrayNormal=1\nGrayDisabled=1\n");
  TNavObject* b = Button(1);
  // Cut pieces are addressed from their own corner; normal and play look each from their own file.
  EXPECT_EQ(b->BtnNormal.Rect, (TRect{0, 0, 16, 16}));
  ASSERT_TRUE(b->BtnNormal.Bitmap && b->BtnNormalPlay);
  EXPECT_EQ(b->BtnNormal.Bitmap->Width, 16);
  const uint8_t grey = uint8_t((255 + 255 + 255) / 3);
  EXPECT_EQ(b->BtnNormal.Bitmap->Pixels32[5][5], (TFColorA{grey, grey, grey, 255}));
  const uint8_t playGrey = 0;
  EXPECT_EQ(b->BtnNormalPlay->Pixels32[5][5], (TFColorA{playGrey, playGrey, playGrey, 255}));
  const TFColorA d = B_BTN[osDisabled];
  const uint8_t dGrey = uint8_t((d.R + d.G + d.B) / 3);
  // The disabled grey piece also loses three quarters of its opacity: 255 >> 2 is 63. Its grey is
  // (50 + 50 + 50) / 3 = 50.
  EXPECT_EQ(b->BtnDisabled.Bitmap->Pixels32[0][0], (TFColorA{dGrey, dGrey, dGrey, 255 >> 2}));
  // Hover was not asked to be grey, so it still points into the whole file's bitmap instead of a
  // cut piece.
  EXPECT_EQ(b->BtnHover.Bitmap, bar->BmpCache->GetBmp(u"b.png")->Bitmap);
  // Asking again gives the piece already made.
  TRect r{40, 0, 56, 16};
  // Grayed takes the rectangle in file coordinates, here the bounds "40,0,16,16" of the normal
  // piece, and finds the piece made when the skin was read. The file name is matched in any case.
  EXPECT_EQ(bar->BmpCache->GetBmp(u"B.png")->Grayed(r), b->BtnNormal.Bitmap.Get());
}

TEST_F(SkinnedBar, GlobalCacheGivesUpItsFilesButNotItsPieces) {
  TNavBar* bar = Open("[Object2]\nGrayNormal=1\n");
  TBmpCacheItem* item = bar->BmpCache->GetBmp(u"b.png");
  ASSERT_TRUE(item->Bitmap);
  bar->BmpCache->ClearGlobalCache();
  // Without IsGlobal the call leaves the file's bitmap in place; with it, the cache item remains
  // but lets go of its bitmap.
  EXPECT_TRUE(item->Bitmap);
  bar->BmpCache->IsGlobal = true;
  bar->BmpCache->ClearGlobalCache();
  EXPECT_EQ(item->Bitmap, nullptr);
  // What the buttons hold stays theirs.
  ASSERT_TRUE(Button(1)->BgNormal.Bitmap);
  Bar()->RenderAll();
  EXPECT_EQ(Pixel(55, 5), B_BG[osNormal]);
  const uint8_t grey = 255;
  EXPECT_EQ(Pixel(70, 20), (TFColorA{grey, grey, grey, 255}));
}

TEST_F(SkinnedBar, BoundsOutsideTheTextureAreClipped) {
  TNavBar* bar = Open("[Cell(3:1)]\nBounds=15,-4,100,100\n");
  // The bounds 15,-4,100,100 reach from (15, -4) to (115, 96) and are cut to the 20 x 40 texture.
  // Width keeps the 100 that the skin asked for, so clipping the texture does not shrink the cell.
  EXPECT_EQ(bar->Cells->GetCell(3, 1)->Bounds, (TRect{15, 0, 20, 40}));
  EXPECT_EQ(bar->Cells->GetCell(3, 1)->Width, 100);
  bar = Open("[Cell(3:1)]\nBounds=30,0,8,40\n");
  EXPECT_EQ(bar->Cells->GetCell(3, 1)->Bitmap, nullptr);
  EXPECT_EQ(Pixel(110, 20).A, 0);
  // A grey cut of a rectangle beyond its file copies only what lies inside.
  TRect r{40, 120, 60, 140};
  TSysBitmap* piece = bar->BmpCache->GetBmp(u"b.png")->Grayed(r);
  ASSERT_TRUE(piece);
  EXPECT_EQ(r, (TRect{0, 0, 16, 8}));
  EXPECT_EQ(piece->Width, 16);
  EXPECT_EQ(piece->Height, 8);
}

TEST_F(SkinnedBar, HugeGridIsRefusedBeforeAnyCell) {
  // Both counts need their own check, as the product alone would mislead: 100000 x 100000 does not
  // fit in 32 bits, and -3 x -3 is a harmless looking 9. The last skin keeps the base skin's
  // single row, so 65 columns are too many by themselves.
  for (const char* extra : {"[Common]\nColsCount=100000\nRowsCount=100000\n",
                            "[Common]\nColsCount=-3\nRowsCount=-3\n", "[Common]\nColsCount=65\n"}) {
    test::TStdOutCapture out;
    TNavBar* bar = Open(extra);
    EXPECT_TRUE(out.Contains("refused")) << extra;
    EXPECT_EQ(bar->ColsCount, 0);
    EXPECT_EQ(bar->GetCellsCount(), 0);
    EXPECT_TRUE(bar->Cells->List.empty());
    EXPECT_EQ(bar->Buffer, nullptr);
  }
}

TEST_F(SkinnedBar, BarAboveTheSideCapIsRefused) {
  test::TStdOutCapture out;
  // The two outer cells and the 100 wide main cell add up to 4000000100, more than an int32_t
  // holds, so the width has to be refused rather than wrapped round to a small or negative one.
  TNavBar* bar = Open("[Cell(1:1)]\nBounds=0,0,2000000000,40\n[Cell(3:1)]\nBounds=0,0,2000000000,40\n");
  EXPECT_TRUE(out.Contains("pixels refused")) << out.Text();
  EXPECT_EQ(bar->TotalWidth, 0);
  EXPECT_EQ(bar->Buffer, nullptr);
  EXPECT_EQ(bar->Objects->Count, 0);
}

TEST_F(SkinnedBar, OrderEntryBeyondTheNamesDrawsNoButton) {
  test::WriteText(Dir.File("skin.ini"), BaseSkin());
  Owner.Create("skin.ini");
  TNavBar* bar = Bar();
  // The entries are indexes into the names found in the skin, counted from 0. There are two names,
  // so 7 points past them and 0 is "home".
  const int32_t order[] = {7, 0};
  bar->SetOrder(order, 2);
  ASSERT_EQ(bar->Objects->Count, 2);
  EXPECT_EQ(Button(0)->Width, 0);
  EXPECT_EQ(Button(0)->BgNormal.Bitmap, nullptr);
  // The empty button keeps its gap.
  EXPECT_EQ(Button(1)->Left, 23);
  EXPECT_EQ(Pixel(25, 5), A_BG[osNormal]);
}

TEST_F(SkinnedBar, WithoutMainCellOnlyCellsArePainted) {
  // Column 9 lies outside the three columns, so there is no cell to hold buttons. The middle cell
  // then keeps its own width of 4, and the bar is 8 + 4 + 8 = 20 wide.
  TNavBar* bar = Open("[CellWithObjects]\nCell=9,1\n");
  EXPECT_EQ(bar->FMainCell(), nullptr);
  EXPECT_EQ(bar->Objects->Count, 0);
  ASSERT_TRUE(bar->Buffer);
  EXPECT_EQ(bar->TotalWidth, 20);
  EXPECT_EQ(Pixel(10, 20), CELL2);
  Mouse(mDown, 10, 20);
  Mouse(mUp, 10, 20);
  EXPECT_TRUE(Owner.Clicks.empty());
}

// ---------------------------------------------------------------------------------------------
// Layout and pixels

TEST_F(SkinnedBar, LaysOutCellsAndButtons) {
  TNavBar* bar = Open();
  TNavCell* main = bar->FMainCell();
  ASSERT_TRUE(main);
  // The main cell takes its width from its contents, not from its 4 wide texture: offset 10, then
  // 30 + 5 and 40 + 5 for the buttons with a gap after each, then offset 10. The height is 4 + 32
  // + 4.
  EXPECT_EQ(main->Width, 100);
  EXPECT_EQ(main->Height, 40);
  EXPECT_EQ(bar->Cells->GetCell(1, 1)->X, 0);
  EXPECT_EQ(bar->Cells->GetCell(2, 1)->X, 8);
  EXPECT_EQ(bar->Cells->GetCell(3, 1)->X, 108);
  EXPECT_EQ(bar->TotalWidth, 116);
  EXPECT_EQ(bar->TotalHeight, 40);
  EXPECT_EQ(Button(0)->GetRect(), (TRect{18, 4, 48, 36}));
  EXPECT_EQ(Button(1)->GetRect(), (TRect{53, 4, 93, 36}));
  ASSERT_TRUE(bar->Buffer);
  EXPECT_EQ(bar->Buffer->Width, 116);
  EXPECT_EQ(bar->Buffer->Height, 40);
}

TEST_F(SkinnedBar, RenderAllPaintsEveryPieceInPlace) {
  TNavBar* bar = Open();
  SaveBuffer("RenderAll");
  EXPECT_TRUE(test::MatchesFormula(
      bar->Buffer.Get(), [](int32_t x, int32_t y) { return Expected(x, y); }, "renderall"));
  ASSERT_FALSE(Owner.Draws.empty());
  EXPECT_EQ(Owner.Draws.front(), (TRect{0, 0, 116, 40}));
}

TEST_F(SkinnedBar, WithoutBackgroundOnlyButtonsHaveAlpha) {
  Owner.ShowBackground = false;
  TNavBar* bar = Open();
  SaveBuffer("NoBackground");
  auto inButton = [](int32_t x, int32_t y) {
    return y >= 4 && y < 36 && ((x >= 18 && x < 48) || (x >= 53 && x < 93));
  };
  EXPECT_TRUE(test::MatchesFormula(
      bar->Buffer.Get(),
      [&](int32_t x, int32_t y) {
        return inButton(x, y) ? Expected(x, y) : TFColorA{0, 0, 0, 0};
      },
      "nobackground"));
}

TEST_F(SkinnedBar, HueTurnsWhatIsRepainted) {
  Owner.Hue = 180;
  TNavBar* bar = Open();
  SaveBuffer("Hue180");
  // Half a turn is 128 steps of a hue wheel the colour conversion reckons at 255 steps: pure red
  // comes back as a cyan a little short of full.
  const TFColorA p = Pixel(3, 20);
  EXPECT_LE(p.R, 3);
  EXPECT_GE(p.G, 252);
  EXPECT_GE(p.B, 252);
  EXPECT_EQ(p.A, 255);
  // Each repaint turns only what it repainted, once.
  Mouse(mMove, 20, 10);
  EXPECT_EQ(Pixel(3, 20), p);
  Owner.Hue = 0;
  bar = Open();
  EXPECT_TRUE(test::MatchesFormula(
      bar->Buffer.Get(), [](int32_t x, int32_t y) { return Expected(x, y); }, "hue0"));
}

TEST_F(SkinnedBar, PressedPieceMovesByItsShift) {
  Open();
  Owner.ClearEvents();
  Mouse(mDown, 20, 10);
  EXPECT_EQ(Button(0)->State, osPressed);
  ASSERT_EQ(Owner.Draws.size(), 1u);
  // The repainted area is the button's rectangle {18, 4, 48, 36} grown by the shift of 2 to the
  // right and down, in a single draw.
  EXPECT_EQ(Owner.Draws[0], (TRect{18, 4, 50, 38}));
  SaveBuffer("Pressed");
  EXPECT_TRUE(test::MatchesFormula(
      Bar()->Buffer.Get(), [](int32_t x, int32_t y) { return Expected(x, y, osPressed); }, "pressed"));
}

// ---------------------------------------------------------------------------------------------
// Mouse and play look

TEST_F(SkinnedBar, PressOnOneReleaseOnAnotherIsNoClick) {
  Open();
  Mouse(mDown, 20, 10);
  // While the left button is held, the pressed button alone reacts: it turns normal when the
  // pointer leaves it and pressed again when it returns. "pause" shows no hover until the release.
  Mouse(mMove, 60, 10, 1, {ssLeft});
  EXPECT_EQ(Button(0)->State, osNormal);
  EXPECT_EQ(Button(1)->State, osNormal);
  Mouse(mMove, 30, 20, 1, {ssLeft});
  EXPECT_EQ(Button(0)->State, osPressed);
  Mouse(mMove, 60, 10, 1, {ssLeft});
  Mouse(mUp, 60, 10);
  EXPECT_TRUE(Owner.Clicks.empty());
  EXPECT_EQ(Button(0)->State, osNormal);
  EXPECT_EQ(Button(1)->State, osHover);
}

TEST_F(SkinnedBar, ClickIsRaisedBeforeTheStatesReturn) {
  Open();
  std::vector<TObjectState> seen;
  // Runs while the click is being reported, so it records the state an owner would see from inside
  // its click handler.
  Owner.OnClickSeen = [&] { seen.push_back(Button(1)->State); };
  Mouse(mDown, 60, 10);
  Mouse(mUp, 61, 11);
  EXPECT_EQ(Owner.Clicks, (std::vector<int32_t>{1}));
  EXPECT_EQ(seen, (std::vector<TObjectState>{osPressed}));
  EXPECT_EQ(Button(1)->State, osHover);
  EXPECT_EQ(Pixel(55, 5), B_BG[osHover]);
}

TEST_F(SkinnedBar, PressOutsideOrWithTheRightButtonIsNoClick) {
  Open();
  // This point is on the bar but on no button. Dragging from there onto "home" and releasing must
  // not count as a click on it.
  Mouse(mDown, 2, 2);
  Mouse(mMove, 20, 10, 1, {ssLeft});
  Mouse(mUp, 20, 10);
  EXPECT_TRUE(Owner.Clicks.empty());
  // Moves off "home", which the release left under the pointer, to an empty part of the main cell.
  // The right press then starts from a normal button, and a draw after ClearEvents could come from
  // that press alone.
  Mouse(mMove, 100, 30);
  Owner.ClearEvents();
  Mouse(mDown, 20, 10, 2, {ssRight});
  EXPECT_TRUE(Owner.Draws.empty());
  EXPECT_EQ(Button(0)->State, osNormal);
  Mouse(mDown, 200, 10);
  EXPECT_FALSE(Bar()->MousePressed);
  test::TStdOutCapture out;
  Mouse(mDblClick, 20, 10);
  EXPECT_TRUE(out.Contains("Unknown mouse action")) << out.Text();
  EXPECT_EQ(Button(0)->State, osNormal);
}

TEST_F(SkinnedBar, LeavingTheBarTurnsButtonsNormalInOneRepaint) {
  Open();
  Mouse(mMove, 20, 10);
  EXPECT_EQ(Button(0)->State, osHover);
  EXPECT_TRUE(Bar()->MouseInside);
  Owner.ClearEvents();
  Mouse(mMove, 300, 10);
  EXPECT_EQ(Button(0)->State, osNormal);
  ASSERT_EQ(Owner.Draws.size(), 1u);
  EXPECT_EQ(Owner.Draws[0], (TRect{18, 4, 48, 36}));
  // The flag stays set after the pointer has left the bar, so it does not tell whether the pointer
  // is over it now.
  EXPECT_TRUE(Bar()->MouseInside);
  Owner.ClearEvents();
  Mouse(mMove, 301, 10);
  EXPECT_TRUE(Owner.Draws.empty());
}

TEST_F(SkinnedBar, PauseButtonFollowsThePlayState) {
  test::WriteText(Dir.File("skin.ini"), BaseSkin());
  Owner.Create("skin.ini");
  TNavBar* bar = Bar();
  const int32_t order[] = {0, 1};
  bar->SetOrder(order, 2);
  Owner.ClearEvents();
  // The first call repaints the "pause" button and the second, with the play state unchanged,
  // draws nothing: the repaint depends on Owner.Playing, not on the time passed in. When playing
  // stops, the button takes its play look, and "home" is left as it was.
  bar->SetTime(0);
  ASSERT_EQ(Owner.Draws.size(), 1u);
  EXPECT_EQ(Owner.Draws[0], (TRect{53, 4, 93, 36}));
  bar->SetTime(40);
  EXPECT_EQ(Owner.Draws.size(), 1u);
  Owner.Playing = false;
  bar->SetTime(80);
  ASSERT_EQ(Owner.Draws.size(), 2u);
  EXPECT_EQ(Pixel(70, 20), B_PLAY[osNormal]);
  EXPECT_EQ(Pixel(30, 20), A_BTN[osNormal]);
  SaveBuffer("Paused");
  Owner.Playing = true;
  bar->SetTime(120);
  EXPECT_EQ(Pixel(70, 20), B_BTN[osNormal]);
}

TEST_F(SkinnedBar, UpdateRectGrowsToTheBoundingRectangle) {
  TNavBar* bar = Open();
  EXPECT_EQ(bar->UpdateRect, (TRect{0, 0, 0, 0}));
  // A rectangle without width or height adds nothing. Otherwise the union would stretch to its
  // corner, and {0, 0, 0, 0} would pull every update to the top left of the bar.
  bar->AddUpdateRect(TRect{5, 5, 5, 9});
  EXPECT_EQ(bar->UpdateRect, EMPTYRECT);
  bar->AddUpdateRect(TRect{10, 2, 20, 8});
  bar->AddUpdateRect(TRect{0, 0, 0, 0});
  EXPECT_EQ(bar->UpdateRect, (TRect{10, 2, 20, 8}));
  bar->AddUpdateRect(TRect{30, 5, 40, 30});
  EXPECT_EQ(bar->UpdateRect, (TRect{10, 2, 40, 30}));
  Owner.ClearEvents();
  // Render draws the collected rectangle once and empties it, so the next update starts afresh.
  bar->Render();
  EXPECT_EQ(Owner.Draws, (std::vector<TRect>{TRect{10, 2, 40, 30}}));
  EXPECT_EQ(bar->UpdateRect, (TRect{0, 0, 0, 0}));
  // The call repaints the button's whole rectangle at once, and does so without an embedded object
  // being passed.
  Button(1)->OnDrawCallFromEmbeddedObject(nullptr);
  EXPECT_EQ(Owner.Draws.back(), (TRect{53, 4, 93, 36}));
}

TEST_F(SkinnedBar, SizesComeFromTheSkinAlone) {
  TNavBar* bar = Open();
  Owner.ClearEvents();
  // The bar accepts these calls but neither resizes its buffer nor repaints; the width stays at
  // the 116 laid out from the skin.
  bar->SetBufferWidth(500);
  bar->SetBufferHeight(300);
  bar->SetVertScale(2);
  bar->SetVolume(0.1);
  EXPECT_TRUE(Owner.Draws.empty());
  EXPECT_EQ(bar->Buffer->Width, 116);
}

}  // namespace
}  // namespace orv
