// Themed drawing: one-pixel frames, nested frames, pixel arrows, the bevelled button face and the
// classic frames, checked pixel by pixel; the cached anti-aliased arrows against small pictures; the
// theme objects shared through a style item's tags.

#include "toolkit/qxThemedControlUtils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "imaging/qxPixelFormat.h"
#include "resources/qxControlStylesRes.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxThemedControlsTheme.h"

namespace orv {
namespace {

// Checks the themed drawing routines by painting on small blank bitmaps and comparing the pixels
// with a formula that states the expected colour at (x, y). The formulas test the bottom and right
// edges before the top and left ones wherever the two share a corner, so the order of their lines
// is part of what is expected. The anti-aliased arrows are compared by the identity of their
// shared Store and with reference pictures. The last test covers themes, which are found through
// the tags of a style item and so are shared between style objects over one store.
constexpr TFColorA kNone{0, 0, 0, 0};
// The channels run blue, green, red, alpha, so the third value is the red one.
constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};
constexpr TFColorA kGreen{0, 200, 0, 255};
constexpr TFColorA kGrey{128, 128, 128, 255};
constexpr TFColorA kWhite{255, 255, 255, 255};

// The tests count on a new bitmap reading as kNone wherever nothing has been drawn.
TRef<TDirectBitmap> Canvas(int32_t w, int32_t h) {
  return New<TDirectBitmap>(w, h, PF_BGRA8);
}

bool Inside(int32_t x, int32_t y, const TRect& r) {
  // Right and Bottom are outside the rectangle: TRect{2, 1, 6, 6} covers columns 2 to 5 and rows 1
  // to 5.
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// The pixels of one row that have a colour.
int32_t RowCount(TDirectBitmap* b, int32_t y) {
  int32_t n = 0;
  // A pixel counts by its alpha alone, so the drawing colour must not have an alpha of 0.
  for (int32_t x = 0; x < b->Width; ++x) n += test::PixelAt(b, x, y).A != 0 ? 1 : 0;
  return n;
}

TEST(ThemedFrames, StrokeFrameGivesTheTopLeftCornerOnly) {
  TRef<TDirectBitmap> b = Canvas(4, 3);
  StrokeFrame(b.Get(), TRect{0, 0, 4, 3}, kRed, kBlue);
  EXPECT_TRUE(test::MatchesFormula(
      b.Get(),
      [](int32_t x, int32_t y) {
        if (x == 0 && y == 0) return kRed;
        // This comes before the top and left test because the corners (3, 0) and (0, 2) lie on
        // both kinds of edge and belong to the second colour.
        if (x == 3 || y == 2) return kBlue;
        return (x == 0 || y == 0) ? kRed : kNone;
      },
      "stroke_frame_4x3"));
  // A frame inside a larger bitmap touches nothing around it; StrokeRect is one colour.
  TRef<TDirectBitmap> c = Canvas(8, 7);
  StrokeRect(c.Get(), TRect{2, 1, 6, 6}, kGreen);
  EXPECT_TRUE(test::MatchesFormula(
      c.Get(),
      [](int32_t x, int32_t y) {
        // The edge is the rectangle less the same rectangle shrunk by 1: columns 2 to 5 and rows 1
        // to 5, without columns 3 to 4 of rows 2 to 4.
        const bool edge = Inside(x, y, TRect{2, 1, 6, 6}) && !Inside(x, y, TRect{3, 2, 5, 5});
        return edge ? kGreen : kNone;
      },
      "stroke_rect"));
}

TEST(ThemedFrames, NestedFramesAndTheirFill) {
  TRef<TDirectBitmap> b = Canvas(6, 6);
  FillFrame(b.Get(), TRect{0, 0, 6, 6}, kRed, kBlue, kGreen, 2);
  EXPECT_TRUE(test::MatchesFormula(
      b.Get(),
      [](int32_t x, int32_t y) {
        if (Inside(x, y, TRect{2, 2, 4, 4})) return kGreen;
        // Ring i is the frame on (i, i, 6 - i, 6 - i).
        const int32_t ring = std::min(std::min(x, y), std::min(5 - x, 5 - y));
        // For (1, 1) the ring is 1 and both coordinates are below 4, so it is red. For (4, 1) the
        // ring is 1 as well, but x is not below 4, so that corner is blue.
        const bool topLeft = (x == ring || y == ring) && x < 5 - ring && y < 5 - ring;
        return topLeft ? kRed : kBlue;
      },
      "fill_frame_2"));
  // No frame for a count of 0 or less: only the fill.
  for (const int32_t count : {0, -3}) {
    TRef<TDirectBitmap> c = Canvas(4, 4);
    StrokeFrame(c.Get(), TRect{0, 0, 4, 4}, kRed, kBlue, count);
    // This has to be read before FillFrame paints the same bitmap, as it shows that the stroke
    // alone left the pixel blank.
    EXPECT_EQ(test::PixelAt(c.Get(), 0, 0), kNone) << count;
    FillFrame(c.Get(), TRect{0, 0, 4, 4}, kRed, kBlue, kGreen, count);
    EXPECT_EQ(test::PixelAt(c.Get(), 0, 0), kGreen) << count;
  }
}

TEST(ThemedArrows, HorizontalArrowRows) {
  struct TCase {
    int32_t Size;
    std::vector<int32_t> Rows;
  };
  // A row is as long as its distance from the nearer end plus 1, but at most Size / 2. Size 7
  // would give 1, 2, 3, 4, 3, 2, 1 and the limit of 3 flattens the middle; size 3 is limited to 1
  // throughout, and size 1 to 0, so nothing is drawn.
  const std::vector<TCase> cases = {
      {7, {1, 2, 3, 3, 3, 2, 1}}, {8, {1, 2, 3, 4, 4, 3, 2, 1}}, {3, {1, 1, 1}}, {1, {0}}};
  for (const TCase& c : cases) {
    for (const bool right : {true, false}) {
      // The arrow starts at row 1 of a bitmap two rows taller than itself, so that drawing past
      // either end shows up in the first or last row.
      TRef<TDirectBitmap> b = Canvas(10, c.Size + 2);
      DrawHorzArrow(b.Get(), 2, 1, c.Size, kRed, right);
      EXPECT_EQ(RowCount(b.Get(), 0), 0);
      for (int32_t j = 0; j < c.Size; ++j)
        EXPECT_EQ(RowCount(b.Get(), j + 1), c.Rows[size_t(j)]) << c.Size << " row " << j;
      EXPECT_EQ(RowCount(b.Get(), c.Size + 1), 0);
    }
  }
  // The flat side is at X pointing right and at X + n - 1 pointing left.
  TRef<TDirectBitmap> r = Canvas(8, 7), l = Canvas(8, 7);
  DrawHorzArrow(r.Get(), 1, 0, 7, kRed, true);
  DrawHorzArrow(l.Get(), 1, 0, 7, kRed, false);
  EXPECT_TRUE(test::MatchesFormula(
      r.Get(),
      [](int32_t x, int32_t y) {
        // Row 0 gives 1 and paints column 1; row 3 gives 4, which the limit of 3 cuts to columns 1
        // to 3.
        const int32_t w = std::min(y, 6 - y) + 1;
        return x >= 1 && x < 1 + std::min(w, 3) ? kRed : kNone;
      },
      "horz_arrow_right"));
  EXPECT_TRUE(test::MatchesFormula(
      l.Get(),
      [](int32_t x, int32_t y) {
        const int32_t w = std::min(std::min(y, 6 - y) + 1, 3);
        // The row grows leftwards from column 3: a width of 1 paints column 3 alone, a width of 3
        // paints columns 1 to 3.
        return x > 3 - w && x <= 3 ? kRed : kNone;
      },
      "horz_arrow_left"));
}

TEST(ThemedArrows, VerticalArrowRows) {
  for (const bool down : {true, false}) {
    TRef<TDirectBitmap> b = Canvas(9, 6);
    DrawVertArrow(b.Get(), 1, 1, 7, kBlue, down);
    EXPECT_TRUE(test::MatchesFormula(
        b.Get(),
        [down](int32_t x, int32_t y) {
          // k counts rows from the wide side, which is row 1 pointing down and row 4 pointing up.
          // At k = 0 the row covers columns 1 to 7, and at k = 3 column 4 alone; unlike the
          // horizontal arrow, this one ends in a full point.
          const int32_t k = down ? y - 1 : 4 - y;  // rows 1 .. 4
          if (k < 0 || k > 3) return kNone;
          return x >= 1 + k && x < 8 - k ? kBlue : kNone;
        },
        down ? "vert_arrow_down" : "vert_arrow_up"));
  }
}

TEST(ThemedButtons, ArrowButtonBevel) {
  // Five different colours, so that a swapped argument cannot pass unnoticed.
  const TFColorA outerLight{10, 20, 30, 255}, innerLight{40, 50, 60, 255}, outerDark{70, 80, 90, 255},
      innerDark{100, 110, 120, 255}, face{130, 140, 150, 255};
  TRef<TDirectBitmap> b = Canvas(16, 16);
  DrawArrowButton(b.Get(), outerLight, innerLight, outerDark, innerDark, face);
  EXPECT_EQ(test::PixelAt(b.Get(), 0, 0), outerLight);
  EXPECT_EQ(test::PixelAt(b.Get(), 1, 1), innerLight);
  EXPECT_EQ(test::PixelAt(b.Get(), 15, 15), outerDark);
  EXPECT_EQ(test::PixelAt(b.Get(), 14, 14), innerDark);
  EXPECT_EQ(test::PixelAt(b.Get(), 8, 8), face);
  EXPECT_TRUE(test::MatchesFormula(
      b.Get(),
      [&](int32_t x, int32_t y) {
        // The dark edges win the shared corners: (15, 0) and (0, 15) are outerDark, and inside
        // them (14, 1) and (1, 14) are innerDark. The inner ring may be tested only after both
        // outer edges are ruled out.
        if (x == 15 || y == 15) return outerDark;
        if (x == 0 || y == 0) return outerLight;
        if (x == 14 || y == 14) return innerDark;
        if (x == 1 || y == 1) return innerLight;
        return face;
      },
      "arrow_button_16"));
}

TEST(ThemedButtons, ClassicFramesInTheStylesColours) {
  // The styles are made without a store, and the four colours the frames use are set by hand to
  // values that differ from one another.
  TRef<TColorStyles> cs = New<TColorStyles>(nullptr, 1.0f);
  cs->DefFone = kGrey;
  cs->DkShadow3D = TFColorA{0, 0, 0, 255};
  cs->HiLight3D = kWhite;
  cs->Shadow3D = TFColorA{64, 64, 64, 255};
  const TFColorA face = kGreen;
  // Each case: the outer ring's top-left and bottom-right, the inner ring's, then the middle.
  struct TCase {
    const char* Name;
    std::function<void(TDirectBitmap*)> Draw;
    TFColorA OuterTL, OuterBR, InnerTL, InnerBR, Middle;
  };
  // The sunken frame is the risen one with the two colours of each ring swapped. The pressed
  // button is not such a mirror: its outer ring is DkShadow3D all round, and so is the inner
  // bottom-right edge. Both buttons take DefFone for the middle, while the two frames take the
  // face passed in.
  const std::vector<TCase> cases = {
      {"risen",
       [&](TDirectBitmap* b) {
         DrawWin9xRisenFrame(cs.Get(), b, TRect{0, 0, 6, 5}, face);
       },
       cs->DefFone, cs->DkShadow3D, cs->HiLight3D, cs->Shadow3D, face},
      {"button",
       [&](TDirectBitmap* b) {
         DrawWin9xButton(cs.Get(), b, TRect{0, 0, 6, 5}, false);
       },
       cs->DefFone, cs->DkShadow3D, cs->HiLight3D, cs->Shadow3D, cs->DefFone},
      {"pressed",
       [&](TDirectBitmap* b) {
         DrawWin9xButton(cs.Get(), b, TRect{0, 0, 6, 5}, true);
       },
       cs->DkShadow3D, cs->DkShadow3D, cs->Shadow3D, cs->DkShadow3D, cs->DefFone},
      {"sunken",
       [&](TDirectBitmap* b) {
         DrawWin9xSunkenFrame(cs.Get(), b, TRect{0, 0, 6, 5}, face);
       },
       cs->DkShadow3D, cs->DefFone, cs->Shadow3D, cs->HiLight3D, face},
  };
  for (const TCase& c : cases) {
    TRef<TDirectBitmap> b = Canvas(6, 5);
    c.Draw(b.Get());
    EXPECT_TRUE(test::MatchesFormula(
        b.Get(),
        [&](int32_t x, int32_t y) {
          // On 6 x 5 pixels the rings leave just (2, 2) and (3, 2) for the middle.
          if (x == 5 || y == 4) return c.OuterBR;
          if (x == 0 || y == 0) return c.OuterTL;
          if (x == 4 || y == 3) return c.InnerBR;
          if (x == 1 || y == 1) return c.InnerTL;
          return c.Middle;
        },
        std::string("classic_") + c.Name));
  }
}

TEST(ThemedArrows, ScrollArrowsAreRenderedOnceAndHandedOutAsCopies) {
  TRef<TImage> a = GetScrollArrow(15, 15, kBlue, 5);
  TRef<TImage> b = GetScrollArrow(15, 15, kBlue, 5);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get()) << "two handles";
  // The handle is new for each request, but both point at one Store, and that is how a cached
  // rendering is recognised here.
  EXPECT_EQ(a->Store.Get(), b->Store.Get()) << "one rendering";
  TRef<TImage> other = GetScrollArrow(15, 15, kRed, 5);
  ASSERT_TRUE(other);
  EXPECT_NE(other->Store.Get(), a->Store.Get()) << "a new colour renders again";
  TRef<TImage> sibling = GetScrollArrow(15, 15, kRed, 1);
  ASSERT_TRUE(sibling);
  EXPECT_NE(sibling->Store.Get(), other->Store.Get()) << "kinds 1 and 5 keep entries of their own";
  // The kind 5 arrow is still found after kind 1 was asked for in the same colour and size, so the
  // sibling did not push it out.
  EXPECT_EQ(GetScrollArrow(15, 15, kRed, 5)->Store.Get(), other->Store.Get());
  // Size counts as well: a request one pixel wider must not be answered with the 15 x 15 picture.
  EXPECT_EQ(GetScrollArrow(16, 15, kRed, 5)->Params.Size, (TSize{16, 15}));
  // Kinds run from 0 to 7. The values just outside give null and an assertion message on the
  // standard output, captured afresh for each kind.
  for (const int32_t kind : {-1, 8}) {
    test::TStdOutCapture out;
    EXPECT_EQ(GetScrollArrow(15, 15, kRed, kind), nullptr);
    EXPECT_TRUE(out.Contains("Assertion")) << out.Text();
  }
}

TEST(ThemedArrows, ScrollArrowShapes) {
  const char* names[4] = {"scroll_arrow_up.png", "scroll_arrow_down.png", "scroll_arrow_left.png",
                          "scroll_arrow_right.png"};
  // Kinds 0 to 3 are up, down, left and right, and adding 4 gives the same direction again: kinds
  // 1 and 5 both point down.
  for (int32_t kind = 0; kind < 4; ++kind) {
    TRef<TImage> image = GetScrollArrow(17, 15, kBlue, kind);
    ASSERT_TRUE(image);
    TBitmap* bitmap = image->GetOriginalBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(test::MatchesReference(bitmap, names[kind], test::TPictureCompare{2, 0, false})) << kind;
    // Same shape in the second entry of the direction.
    TRef<TImage> twin = GetScrollArrow(17, 15, kBlue, kind + 4);
    EXPECT_TRUE(
        test::MatchesReference(twin->GetOriginalBitmap(), names[kind], test::TPictureCompare{2, 0, false}));
  }
}

// A theme that counts what it was told.
class TCountingTheme : public TFrameControlTheme {
 public:
  // The base Init still runs, so the theme is set up as usual. The count tells a theme shared by
  // two askers from one that is initialised again for the second.
  void Init(TControlStyles* controlStyles, TStyleItem* item) override {
    TFrameControlTheme::Init(controlStyles, item);
    ++Inits;
  }
  int32_t Inits = 0;
};
// It differs from its base in nothing but its class, which is what the lookup has to tell apart.
class TDerivedTheme : public TCountingTheme {};

TEST(ControlThemes, OneThemePerItemAndClassSharedByEveryControl) {
  const std::span<const uint8_t> bytes = GetBytes(STYLES_TXT);
  TRef<TStringStream> s = New<TStringStream>(std::string(bytes.begin(), bytes.end()));
  TRef<TStylesStore> store = New<TStylesStore>(s.Get(), u"lightcolors");
  TRef<TControlStyles> first = New<TControlStyles>(store.Get(), nullptr);
  // Two separate style objects over one store: a theme common to both can only have been found
  // through what the store shares.
  TRef<TControlStyles> second = New<TControlStyles>(store.Get(), nullptr);
  TFrameControlTheme* a =
      qxThemedControlsTheme::GetTheme(first.Get(), u"tabctrl", ThemeClassOf<TCountingTheme>());
  TFrameControlTheme* b =
      qxThemedControlsTheme::GetTheme(second.Get(), u"tabctrl", ThemeClassOf<TCountingTheme>());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  auto* theme = static_cast<TCountingTheme*>(a);
  EXPECT_EQ(theme->Inits, 1);
  // The second request did not rebind the theme, so it keeps pointing at the styles it was first
  // made with.
  EXPECT_EQ(theme->ControlStyles.Get(), first.Get()) << "the first asker's styles";
  EXPECT_EQ(theme->Item, first->GetItem(u"tabctrl"));
  EXPECT_GE(TStyleItem::GetTags(theme->Item)->IndexOf(a), 0) << "the item's tags hold it";
  // A descendant is made once for its own class; the base class then finds the first in the tags.
  TFrameControlTheme* derived =
      qxThemedControlsTheme::GetTheme(first.Get(), u"tabctrl", ThemeClassOf<TDerivedTheme>());
  EXPECT_NE(derived, a);
  // The derived theme is now on the same item and is also a TCountingTheme, yet the base class
  // must still get the older object.
  EXPECT_EQ(qxThemedControlsTheme::GetTheme(first.Get(), u"tabctrl", ThemeClassOf<TCountingTheme>()), a);
  // Another item has a theme of its own.
  EXPECT_NE(qxThemedControlsTheme::GetTheme(first.Get(), u"btn", ThemeClassOf<TCountingTheme>()), a);
  // Without styles there is no item to look on, and the answer is null.
  EXPECT_EQ(qxThemedControlsTheme::GetTheme(nullptr, u"tabctrl", ThemeClassOf<TCountingTheme>()), nullptr);
}

}  // namespace
}  // namespace orv
