// The simple tab theme: its measures with and without a font to measure, the tags of the parts, and
// its pictures pixel by pixel in six distinct colours.

#include "toolkit/qxSimpleTabControlTheme.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "imaging/qxBitmap.h"
#include "resources/qxControlStylesRes.h"
#include "testsupport/GoldenPicture.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// Alpha 0 marks a pixel the theme must leave unpainted.
constexpr TFColorA kNone{0, 0, 0, 0};

// Works without a window: the styles are read from the built-in text resource and the theme is
// asked for directly. Theme is a plain pointer that the fixture does not own, so the styles it was
// obtained from are kept as a member beside it.
class SimpleTabTheme : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::span<const uint8_t> bytes = GetBytes(STYLES_TXT);
    TRef<TStringStream> s = New<TStringStream>(std::string(bytes.begin(), bytes.end()));
    Store = New<TStylesStore>(s.Get(), u"lightcolors");
    FStyles = New<TControlStyles>(Store.Get(), nullptr);
    // Six colours no two of which are alike, so each pixel tells which one was meant.
    FStyles->DefFone = TFColorA{200, 200, 200, 255};
    FStyles->DefColor = TFColorA{10, 10, 10, 255};
    FStyles->Light3D = TFColorA{230, 240, 250, 255};
    FStyles->HiLight3D = TFColorA{255, 255, 255, 255};
    FStyles->Shadow3D = TFColorA{120, 130, 140, 255};
    FStyles->DkShadow3D = TFColorA{60, 50, 40, 255};
    Theme = static_cast<TSimpleTabControlTheme*>(
        qxThemedControlsTheme::GetTheme(FStyles.Get(), u"tabctrl", ThemeClassOf<TSimpleTabControlTheme>()));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use Theme
    // without checking it.
    ASSERT_NE(Theme, nullptr);
  }
  TRef<TStylesStore> Store;
  TRef<TControlStyles> FStyles;
  TSimpleTabControlTheme* Theme = nullptr;
};

TEST_F(SimpleTabTheme, MetricsWithTheDefaultHeight) {
  // With no frame there is nothing to measure a font with, so a fixed height of 22 is used.
  EXPECT_EQ(Theme->GetTabHeight(nullptr), 22);
  const TSize s{200, 100};
  // The bar is two rows higher than a tab: 22 + 2 = 24. At the bottom it starts at 100 - 24 = 76.
  EXPECT_EQ(Theme->GetTabBarRect(nullptr, s, false, tbl_Top), (TRect{0, 0, 200, 24}));
  EXPECT_EQ(Theme->GetTabBarRect(nullptr, s, false, tbl_Bottom), (TRect{0, 76, 200, 100}));
  // The flag reserves room for two arrows as wide as the tab height: 200 - 2 * 22 = 156.
  EXPECT_EQ(Theme->GetTabBarRect(nullptr, s, true, tbl_Top), (TRect{0, 0, 156, 24})) << "w - 44";
  EXPECT_EQ(Theme->GetClientRect(s, tbl_Top), (TRect{6, 26, 194, 94}));
  EXPECT_EQ(Theme->GetClientRect(s, tbl_Bottom), (TRect{6, 4, 194, 72}));
  // The arrows are squares of 22 that fill the reserved room, from 156 to 178 and from 178 to 200.
  // With tabs at the bottom they start at the bar's upper edge, 76, and leave its last two rows
  // free.
  EXPECT_EQ(Theme->GetArrowBounds(nullptr, s, tbr_PrevArrow, tbl_Top), (TRect{156, 0, 178, 22}));
  EXPECT_EQ(Theme->GetArrowBounds(nullptr, s, tbr_NextArrow, tbl_Top), (TRect{178, 0, 200, 22}));
  EXPECT_EQ(Theme->GetArrowBounds(nullptr, s, tbr_NextArrow, tbl_Bottom), (TRect{178, 76, 200, 98}));
  // An empty tab is just its side margins, 7 + 7 = 14. The client rectangle takes the same margins
  // off again, so a width of 14 leaves 0 and a width of 60 leaves 7 to 53.
  EXPECT_EQ(Theme->GetTabWidth(0), 14);
  const TRect client = Theme->GetTabClientRect(TSize{14, 22});
  EXPECT_EQ(client.Right - client.Left, 0);
  EXPECT_EQ(Theme->GetTabClientRect(TSize{60, 22}), (TRect{7, 2, 53, 22}));
  // Both start at 5 to show that the offsets are overwritten, not added to. A selected tab lifts
  // its content by two rows, and being hot alone moves nothing.
  int32_t x = 5, y = 5;
  Theme->GetTabClientRectOffset(TTabPartState{tbs_Selected, tbs_Hot}, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -2);
  Theme->GetTabClientRectOffset(TTabPartState{tbs_Hot}, x, y);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(Theme->MouseRepeatTime(), 120);
  // Left untouched, the two would add up to 6.
  int32_t l = 3, r = 3;
  Theme->GetTabHorzOffset(l, r);
  EXPECT_EQ(l + r, 0);
  EXPECT_EQ(Theme->GetDefaultTabAlign(), tba_Left);
  EXPECT_EQ(Theme->GetDefaultTabTextAlign(), tba_Center);
  EXPECT_EQ(Theme->GetSingleTabPosition(tba_Center), tbp_Single);
  // The last argument picks the side compared: true takes the left edges, false the right ones. A
  // tab ending at 40 in a bar ending at 100 is therefore not at the edge.
  EXPECT_TRUE(Theme->IsEdgedTab(TRect{0, 2, 30, 24}, TRect{0, 0, 100, 24}, true));
  EXPECT_TRUE(Theme->IsEdgedTab(TRect{70, 2, 100, 24}, TRect{0, 0, 100, 24}, false));
  EXPECT_FALSE(Theme->IsEdgedTab(TRect{10, 2, 40, 24}, TRect{0, 0, 100, 24}, false));
  TFontParams font;
  Theme->GetTabFont(font, true);
  EXPECT_EQ(font.Name, FStyles->DefFont.Name);
  TPoint origin{0, 0};
  EXPECT_EQ(Theme->GetHitTestTabImage(u"", tbp_Left, {}, TSize{30, 22}, origin), nullptr);
}

// The letters come in a fixed order: b for the bottom location, s for selected, h for hot. Focused
// and animated add nothing, so such tabs share a picture with those lacking these flags. The
// picture tests below pass the same tags.
TEST_F(SimpleTabTheme, TagsNameTheLookOfAPart) {
  struct TCase {
    TTabPartState Flags;
    TTabsLocation Location;
    std::u16string Tag;
  };
  const TCase cases[] = {{{tbs_Hot, tbs_Selected}, tbl_Bottom, u"bsh"},
                         {{}, tbl_Top, u""},
                         {{tbs_Selected}, tbl_Top, u"s"},
                         {{tbs_Hot, tbs_Focused, tbs_Animated}, tbl_Top, u"h"},
                         {{}, tbl_Bottom, u"b"}};
  for (const TCase& c : cases)
    EXPECT_EQ(Theme->GetDrawImageTag(c.Flags, c.Location), c.Tag)
        << int(c.Flags.Bits()) << " " << int(c.Location);
}

// The expected tab picture of the simple theme for a picture of W x H with side lines down to row
// Bottom, sides shown as asked.
test::TPixelFormula TabFormula(TControlStyles* cs, int32_t w, int32_t bottom, bool leftSide, bool rightSide) {
  // The lambda copies the pointer, not the colours, so the styles must outlive the formula.
  return [=](int32_t x, int32_t y) {
    if (leftSide && x < 2) {
      // The single painted pixel of the rounded corner. It has to be tested before the next line,
      // which clears the other pixels of the first two rows.
      if (y == 1 && x == 1) return cs->HiLight3D;
      if (y < 2 || y > bottom) return kNone;
      return x == 0 ? cs->HiLight3D : cs->DefFone;
    }
    // The right side mirrors the left in dark colours. With w = 50 the outer line is column 49,
    // the inner one column 48, and the corner pixel is (48, 1).
    if (rightSide && x >= w - 2) {
      if (y == 1 && x == w - 2) return cs->DefColor;
      if (y < 2 || y > bottom) return kNone;
      return x == w - 1 ? cs->DefColor : cs->DkShadow3D;
    }
    // A cut side has no lines and no corner, so the top line and the face run right to the
    // picture's edge there.
    return y == 0 ? cs->HiLight3D : cs->DefFone;
  };
}

TEST_F(SimpleTabTheme, TabPictures) {
  struct TCase {
    const char* Name;
    std::u16string Tag;
    TTabPosition Position;
    TTabCutOff Cut;
    TSize Size;
    TPoint Origin;
    int32_t W, H, Bottom;
  };
  // A selected tab grows by two pixels on every side: 50 x 22 becomes 54 x 26 with its origin at
  // (-2, -2). At the left edge it grows only in height and keeps its width of 50. Bottom is 24 in
  // a picture whose last row is 25; in the others it is 22, past the last row 21, and cuts nothing
  // off.
  const TCase cases[] = {
      {"normal", u"", tbp_Middle, {}, {50, 22}, {0, 0}, 50, 22, 22},
      {"hot", u"h", tbp_Left, {}, {50, 22}, {0, 0}, 50, 22, 22},
      {"selected", u"s", tbp_Middle, {}, {50, 22}, {-2, -2}, 54, 26, 24},
      {"selected_bottom", u"bsh", tbp_Right, {}, {50, 22}, {-2, -2}, 54, 26, 24},
      {"selected_left_edge", u"s", tbp_LeftEdge, {}, {50, 22}, {0, -2}, 50, 26, 24},
      {"cut_prev", u"", tbp_Left, {tbc_CutPrev}, {30, 22}, {0, 0}, 30, 22, 22},
      {"cut_both", u"", tbp_Single, {tbc_CutPrev, tbc_CutNext}, {30, 22}, {0, 0}, 30, 22, 22},
  };
  for (const TCase& c : cases) {
    TPoint origin{0, 0};
    TRef<TImage> image = Theme->GetDrawTabImage(c.Tag, c.Position, c.Cut, c.Size, origin);
    ASSERT_TRUE(image) << c.Name;
    EXPECT_EQ(origin, c.Origin) << c.Name;
    EXPECT_EQ(image->Params.Size, (TSize{c.W, c.H})) << c.Name;
    EXPECT_TRUE(test::MatchesFormula(
        image->GetOriginalBitmap(),
        TabFormula(FStyles.Get(), c.W, c.Bottom, !c.Cut.Contains(tbc_CutPrev), !c.Cut.Contains(tbc_CutNext)),
        std::string("tab_") + c.Name));
  }
  // The rounded corner: three pixels of each top corner stay transparent.
  TPoint origin{0, 0};
  // Looks at single pixels without the formula, so an error in the formula cannot hide one in the
  // picture. Pixels (1, 1) and (38, 1) are missing from the list because they are painted.
  TRef<TImage> plainImage = Theme->GetDrawTabImage(u"", tbp_Middle, {}, TSize{40, 22}, origin);
  TBitmap* plain = plainImage->GetOriginalBitmap();
  for (const TPoint p :
       {TPoint{0, 0}, TPoint{0, 1}, TPoint{1, 0}, TPoint{39, 0}, TPoint{39, 1}, TPoint{38, 0}})
    EXPECT_EQ(test::PixelAt(plain, p.X, p.Y).A, 0) << p.X << "," << p.Y;
  // A selected tab's side lines end one row above its last row; the face runs to it.
  TRef<TImage> selectedImage = Theme->GetDrawTabImage(u"s", tbp_Middle, {}, TSize{50, 22}, origin);
  TBitmap* selected = selectedImage->GetOriginalBitmap();
  EXPECT_EQ(test::PixelAt(selected, 0, 24), FStyles->HiLight3D);
  EXPECT_EQ(test::PixelAt(selected, 0, 25).A, 0);
  EXPECT_EQ(test::PixelAt(selected, 53, 25).A, 0);
  EXPECT_EQ(test::PixelAt(selected, 2, 25), FStyles->DefFone);
  // Nothing below one pixel.
  EXPECT_EQ(Theme->GetDrawTabImage(u"", tbp_Middle, {}, TSize{0, 22}, origin), nullptr);
  // The size asked for is what counts: grown by 4, the selected tab would have had four rows.
  EXPECT_EQ(Theme->GetDrawTabImage(u"s", tbp_Middle, {}, TSize{20, 0}, origin), nullptr);
}

TEST_F(SimpleTabTheme, PageFramePicture) {
  TPoint origin{0, 0};
  TRef<TImage> image = Theme->GetDrawImage(u"", 24, TSize{60, 50}, origin);
  ASSERT_TRUE(image);
  EXPECT_EQ(origin, (TPoint{0, 0}));
  const TControlStyles* cs = FStyles.Get();
  EXPECT_TRUE(test::MatchesFormula(
      image->GetOriginalBitmap(),
      [cs](int32_t x, int32_t y) {
        // The first 24 rows belong to the tab bar and stay transparent.
        if (y < 24) return kNone;
        // The order of the tests settles the corners. Right and bottom lines come before left and
        // top ones within each ring, so (0, 49) and (59, 24) take DefColor, while (0, 48) still
        // belongs to the outer ring and takes HiLight3D.
        if (x == 59 || y == 49) return cs->DefColor;
        if (x == 0 || y == 24) return cs->HiLight3D;
        if (x == 58 || y == 48) return cs->Shadow3D;
        if (x == 1 || y == 25) return cs->Light3D;
        return cs->DefFone;
      },
      "tab_page_frame"));
  EXPECT_EQ(test::PixelAt(image->GetOriginalBitmap(), 0, 24), FStyles->HiLight3D);
  EXPECT_EQ(test::PixelAt(image->GetOriginalBitmap(), 59, 49), FStyles->DefColor);
  EXPECT_EQ(Theme->GetDrawImage(u"", 24, TSize{0, 50}, origin), nullptr);
}

// The black pixels of an arrow picture.
std::vector<TPoint> ArrowPixels(TBitmap* b) {
  // Collected row by row, so the front is in the arrow's top row and the back in its bottom row.
  // This works because none of the six theme colours is pure black.
  std::vector<TPoint> pts;
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x)
      if (test::PixelAt(b, x, y) == CLA_BLACK) pts.push_back(TPoint{x, y});
  return pts;
}

TEST_F(SimpleTabTheme, ArrowPictures) {
  const TControlStyles* cs = FStyles.Get();
  TPoint origin{0, 0};
  for (const TTabArrow kind : {tbr_NextArrow, tbr_PrevArrow}) {
    // The plain tag gives the raised button and "sh" the pressed one.
    TRef<TImage> up = Theme->GetArrowImage(u"", kind, TSize{22, 22}, origin);
    TRef<TImage> down = Theme->GetArrowImage(u"sh", kind, TSize{22, 22}, origin);
    ASSERT_TRUE(up && down);
    EXPECT_EQ(origin, (TPoint{0, 0}));
    TBitmap* a = up->GetOriginalBitmap();
    TBitmap* b = down->GetOriginalBitmap();
    // Raised, then sunken.
    EXPECT_EQ(test::PixelAt(a, 0, 0), cs->DefFone);
    // The border is two rings. Raised, the inner ring carries the light at the upper left and the
    // outer ring the darkest shade at the lower right; pressed, the shades move to the upper left.
    EXPECT_EQ(test::PixelAt(a, 1, 1), cs->HiLight3D);
    EXPECT_EQ(test::PixelAt(a, 21, 21), cs->DkShadow3D);
    EXPECT_EQ(test::PixelAt(a, 20, 20), cs->Shadow3D);
    EXPECT_EQ(test::PixelAt(b, 0, 0), cs->Shadow3D);
    EXPECT_EQ(test::PixelAt(b, 1, 1), cs->DkShadow3D);
    EXPECT_EQ(test::PixelAt(b, 21, 21), cs->HiLight3D);
    EXPECT_EQ(test::PixelAt(b, 20, 20), cs->DefFone);
    // An 11-row arrow of 5 columns; pressed, one pixel lower and to the right.
    const std::vector<TPoint> pa = ArrowPixels(a), pb = ArrowPixels(b);
    ASSERT_EQ(pa.size(), 35u) << "rows of 1, 2, 3, 4, 5, 5, 5, 4, 3, 2, 1";
    ASSERT_EQ(pa.size(), pb.size());
    // A shift keeps the scan order, so the points can be compared pair by pair; the equal sizes
    // asserted above keep pb[i] in range.
    for (size_t i = 0; i < pa.size(); ++i) EXPECT_EQ((TPoint{pa[i].X + 1, pa[i].Y + 1}), pb[i]);
    // X = 22 div 2 - 22 div 8 = 9 (8 for the previous arrow), Y = 22 div 4 = 5.
    const int32_t x0 = kind == tbr_NextArrow ? 9 : 8;
    EXPECT_EQ(pa.front().Y, 5);
    EXPECT_EQ(pa.back().Y, 15);
    if (kind == tbr_NextArrow) {
      EXPECT_EQ(pa.front().X, x0) << "pointing right: flat side at X";
    } else {
      EXPECT_EQ(pa.front().X, x0 + 4) << "pointing left: flat side at X + 4";
    }
  }
  EXPECT_EQ(Theme->GetArrowImage(u"", tbr_NextArrow, TSize{22, 0}, origin), nullptr);
}

// A real window is needed here because the height is measured through its frame.
class SimpleTabThemeWindow : public test::TControlWindowTest {};

TEST_F(SimpleTabThemeWindow, TabHeightFollowsTheDefaultFont) {
  test::UseTestFonts();
  Open(120, 80, false);
  auto* theme = static_cast<TSimpleTabControlTheme*>(
      qxThemedControlsTheme::GetTheme(Styles(), u"tabctrl", ThemeClassOf<TSimpleTabControlTheme>()));
  ASSERT_NE(theme, nullptr);
  const int32_t line = Root()->fFrame->GetFontSize(Styles()->DefFont).Height;
  // Without this a failed measurement of 0 could still satisfy the sums below.
  ASSERT_GT(line, 0);
  // Four rows are added to the text line for the tab and two more for the bar: a line of 15 gives
  // 19 and 21.
  EXPECT_EQ(theme->GetTabHeight(Root()->fFrame), line + 4);
  EXPECT_EQ(theme->GetTabBarRect(Root()->fFrame, TSize{120, 80}, false, tbl_Top).Bottom, line + 6);
}

// The tab control gets its theme through this hook, so both its functions must be filled in and
// Create must make the simple class.
TEST(TabThemeHook, TheSimpleThemeIsEveryTabControlsTheme) {
  ASSERT_NE(TABCONTROLTHEME.Match, nullptr);
  TRef<TFrameControlTheme> made = TABCONTROLTHEME.Create();
  EXPECT_TRUE(IsInstanceOf<TSimpleTabControlTheme>(made.Get()));
}

}  // namespace
}  // namespace orv
