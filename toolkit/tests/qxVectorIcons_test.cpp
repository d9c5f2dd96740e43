/*
 * Checks how vector icons described in a style sheet become bitmaps: their size, turning, colours
 * and the handling of bad descriptions. Most tests build a styles store from sheet text, ask it
 * for an icon by name, box, caller's colour and angle, then read single pixels of the result or
 * compare it with a reference picture. The last test drives the icon parser directly, without a
 * store.
 */
#include "toolkit/qxVectorIcons.h"

#include <string>

#include <gtest/gtest.h>

#include "resources/qxControlStylesRes.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

using test::Px;
using test::StraightPixels;

// The flag picks which section of the sheet serves as the palette, so a sheet passed here needs
// the section that matches it.
TRef<TStylesStore> SheetStore(const std::string& text, bool dark) {
  TRef<TStringStream> s = New<TStringStream>(text);
  return New<TStylesStore>(s.Get(), dark ? u"darkcolors" : u"lightcolors");
}

// The resource is a byte span without a promised terminator, so the string is built from its two
// ends.
TRef<TStylesStore> BuiltIn(bool dark) {
  const std::span<const uint8_t> b = GetBytes(STYLES_TXT);
  return SheetStore(std::string(b.begin(), b.end()), dark);
}

// The caller's colour in these tests. It is fully opaque, so a wholly covered pixel can be
// compared with it exactly, and it differs from the blue and green of the sheet below.
const TFColorA kInk = FColorA(220, 30, 30, 255);

// The icon drawn opaquely on white, for looking at.
TRef<TDirectBitmap> OnWhite(TImage* icon) {
  TRef<TDirectBitmap> px = StraightPixels(icon);
  TRef<TDirectBitmap> out = New<TDirectBitmap>(px->Width, px->Height, PF_BGRA8);
  for (int32_t y = 0; y < px->Height; ++y)
    for (int32_t x = 0; x < px->Width; ++x) {
      // Starting each pixel from white leaves fully transparent pixels white and blends partly
      // covered edges towards it.
      TFColorA c = CLA_WHITE;
      DrawFColorAToFColorA(c, Px(px.Get(), x, y));
      out->Rows32[size_t(y)][size_t(x)] = c;
    }
  return out;
}

TEST(VectorIcons, AnIconKeepsItsProportionsInsideTheAskedBox) {
  TRef<TStylesStore> s = BuiltIn(true);
  struct TCase {
    const char16_t* Name;
    int32_t W, H;
    TSize Size;
  };
  // The smaller of the two ratios sets the scale. Arrow in 40 x 9 could grow 8 times by width but
  // only once by height, so it stays 5 x 9.
  const TCase cases[] = {
      {u"Arrow", 10, 10, {6, 10}},  // 5 x 9 scaled by 10/9
      {u"Arrow", 40, 9, {5, 9}},         {u"CheckBox", 13, 13, {13, 13}},
      {u"DropDown", 32, 32, {24, 32}},    // 16 x 21 scaled by 32/21, 24.38 rounded
      {u"DropDownSep", 8, 100, {8, 10}},  // 10.5 rounds half to even
  };
  for (const TCase& c : cases) {
    TRef<TImage> icon = s->LoadIcon(c.Name, c.W, c.H, kInk, 0);
    // The next line dereferences the icon, so a null one must end the test here.
    ASSERT_TRUE(icon) << test::Utf8(c.Name);
    EXPECT_EQ(icon->Params.Size, c.Size) << test::Utf8(c.Name) << " at " << c.W << "x" << c.H;
  }
  EXPECT_EQ(s->LoadIcon(u"NoSuchIcon", 10, 10, kInk, 0).Get(), nullptr);
}

TEST(VectorIcons, CheckBoxIsAFrameWithAHole) {
  TRef<TStylesStore> s = BuiltIn(true);
  TRef<TImage> box = s->LoadIcon(u"CheckBox", 13, 13, kInk, 0);
  TRef<TDirectBitmap> px = StraightPixels(box.Get());
  // Row 6 is the middle of 13: columns 0 and 12 hit the frame's left and right sides, column 6 the
  // hole.
  EXPECT_EQ(Px(px.Get(), 0, 6).A, 255);
  EXPECT_EQ(Px(px.Get(), 12, 6).A, 255);
  EXPECT_EQ(Px(px.Get(), 6, 6).A, 0);
  EXPECT_EQ(Px(px.Get(), 0, 6).Color(), kInk.Color());
  EXPECT_TRUE(test::MatchesReference(OnWhite(box.Get()).Get(), "icon_checkbox.png"));
}

TEST(VectorIcons, IconsLookRight) {
  TRef<TStylesStore> s = BuiltIn(true);
  const char16_t* names[] = {u"Arrow", u"Check", u"CheckNet", u"CheckOpt", u"DropDown"};
  for (const char16_t* name : names) {
    TRef<TImage> icon = s->LoadIcon(name, 26, 26, kInk, 0);
    ASSERT_TRUE(icon);
    EXPECT_TRUE(test::MatchesReference(OnWhite(icon.Get()).Get(), "icon_" + test::Utf8(name) + ".png",
                                       test::TPictureCompare{2, 0, false}));
  }
}

// All four calls ask for a 16 x 21 box, yet the quarter turns come out 21 wide: the box limits the
// icon before it is turned.
TEST(VectorIcons, QuarterTurnsSwapWidthAndHeight) {
  TRef<TStylesStore> s = BuiltIn(true);
  TRef<TImage> up = s->LoadIcon(u"DropDown", 16, 21, kInk, 0);
  TRef<TImage> ccw = s->LoadIcon(u"DropDown", 16, 21, kInk, -90);
  TRef<TImage> cw = s->LoadIcon(u"DropDown", 16, 21, kInk, 90);
  TRef<TImage> half = s->LoadIcon(u"DropDown", 16, 21, kInk, 180);
  EXPECT_EQ(up->Params.Size, (TSize{16, 21}));
  EXPECT_EQ(ccw->Params.Size, (TSize{21, 16}));
  EXPECT_EQ(cw->Params.Size, (TSize{21, 16}));
  EXPECT_EQ(half->Params.Size, (TSize{16, 21}));
  // The upright icon is the source for the three formulas below, each mapping a turned pixel back
  // to it. For the counter-clockwise turn, pixel (0, 0) reads (15, 0), the upright top right
  // corner.
  TRef<TDirectBitmap> a = StraightPixels(up.Get());
  // Turned a quarter counter-clockwise: the picture's top edge becomes its left edge.
  EXPECT_TRUE(test::MatchesFormula(
      StraightPixels(ccw.Get()).Get(), [&](int32_t x, int32_t y) { return Px(a.Get(), 15 - y, x); },
      "dropdown_ccw", test::TPictureCompare{8, 4, false}));
  // Clockwise, the left column x = 0 reads row 20, so the bottom edge becomes the left one.
  EXPECT_TRUE(test::MatchesFormula(
      StraightPixels(cw.Get()).Get(), [&](int32_t x, int32_t y) { return Px(a.Get(), y, 20 - x); },
      "dropdown_cw", test::TPictureCompare{8, 4, false}));
  // A half turn mirrors both axes: (0, 0) reads (15, 20).
  EXPECT_TRUE(test::MatchesFormula(
      StraightPixels(half.Get()).Get(), [&](int32_t x, int32_t y) { return Px(a.Get(), 15 - x, 20 - y); },
      "dropdown_half", test::TPictureCompare{8, 4, false}));
  // The downward triangle points right once turned counter-clockwise: base at x 9, tip at x 13.
  TRef<TDirectBitmap> t = StraightPixels(ccw.Get());
  // The bound of 200 rather than 255 allows for a softened edge just inside the base; the pixels
  // on either side of the triangle must be fully clear.
  EXPECT_GT(Px(t.Get(), 10, 7).A, 200);
  EXPECT_EQ(Px(t.Get(), 8, 7).A, 0);
  EXPECT_EQ(Px(t.Get(), 14, 7).A, 0);
  EXPECT_TRUE(test::MatchesReference(OnWhite(ccw.Get()).Get(), "icon_DropDown_ccw.png",
                                     test::TPictureCompare{2, 0, false}));
}

TEST(VectorIcons, LayerColoursResolveThroughThePalette) {
  TRef<TStylesStore> s = BuiltIn(false);
  // The box equals the icon's own 16 x 21, so one unit is one pixel and the separator fills column
  // 0 alone.
  TRef<TImage> sep = s->LoadIcon(u"DropDownSep", 16, 21, kInk, 0);
  TRef<TDirectBitmap> px = StraightPixels(sep.Get());
  const TFColorA c = Px(px.Get(), 0, 10);
  EXPECT_EQ(c.A, 255);
  // The expected colour comes from the same store, so the check holds when the sheet's palette
  // changes.
  EXPECT_EQ(c.Color(), s->GetRangeColor(0.4f).Color());
  EXPECT_EQ(Px(px.Get(), 1, 10).A, 0);
  // A layer without a colour takes the caller's.
  TRef<TImage> check = s->LoadIcon(u"CheckNet", 13, 13, kInk, 0);
  EXPECT_EQ(Px(StraightPixels(check.Get()).Get(), 6, 6), kInk);
}

// Only a dark palette is given, so stores over this sheet are built with the dark flag. Each
// object carries one kind of case: a zero width, layers that all fail, a mix of bad and good
// layers, and colours set at both levels.
const std::string kIconSheet =
    "[darkcolors]\r\nmin=#000000\r\nmax=#FFFFFF\r\nleaf=#00FF00\r\n[icons]\r\n"
    "object Empty:vi\r\n  size=0,5\r\n  object l:vl\r\n    path=m 0,0 l 5,5 l 0,5\r\n  end\r\nend\r\n"
    "object Broken:vi\r\n  size=5,5\r\n  object l:vl\r\n    path=m 0,0 l 5,5 z 7\r\n  end\r\n"
    "  object l:vl\r\n  end\r\nend\r\n"
    "object Mixed:vi\r\n  size=4,4\r\n  object l:vl\r\n    path=m 0,0 q\r\n  end\r\n"
    "  object l:VL\r\n    path=m 0,0 l 4,0 l 4,4 l 0,4 z\r\n  end\r\n"
    "  object l:vl\r\n    path=M 0,0 L 2,0 L 2,2 L 0,2 Z\r\n    pos=2,2\r\n  end\r\nend\r\n"
    "object Tinted:vi\r\n  size=2,2\r\n  color=leaf\r\n  object l:vl\r\n    path=M0,0 H2 V2 H0 Z\r\n  end\r\n"
    "  object l:vl\r\n    path=M0,0 H1 V1 H0 Z\r\n    color=#0000FF\r\n    scale=1,2\r\n  end\r\nend\r\n";

TEST(VectorIcons, BrokenDescriptionsGiveNoPictureOrLoseTheirBadLayers) {
  TRef<TStylesStore> s = SheetStore(kIconSheet, true);
  // The path itself is well formed; the zero width alone rules the icon out.
  EXPECT_EQ(s->LoadIcon(u"Empty", 10, 10, kInk, 0).Get(), nullptr);
  EXPECT_EQ(s->LoadIcon(u"Broken", 10, 10, kInk, 0).Get(), nullptr);
  // Only the last layer survives: the first does not parse, the second is not of type "vl".
  TRef<TImage> mixed = s->LoadIcon(u"Mixed", 4, 4, kInk, 0);
  ASSERT_TRUE(mixed);
  // The store's icon object holds the state of the latest load, so the count must be read before
  // another icon is loaded.
  EXPECT_EQ(s->Icon->Count, 1);
  TRef<TDirectBitmap> px = StraightPixels(mixed.Get());
  // The rejected second layer would have covered this corner. The surviving 2 x 2 square is moved
  // by its pos of 2,2 and so covers pixels 2 to 3 both ways.
  EXPECT_EQ(Px(px.Get(), 0, 0).A, 0);
  EXPECT_EQ(Px(px.Get(), 3, 3), kInk);
}

TEST(VectorIcons, TheIconsColourStandsForTheCallersAndLayersScale) {
  TRef<TStylesStore> s = SheetStore(kIconSheet, true);
  TRef<TImage> tinted = s->LoadIcon(u"Tinted", 2, 2, kInk, 0);
  TRef<TDirectBitmap> px = StraightPixels(tinted.Get());
  // The second layer is one unit wide and two high, blue, over the green first one.
  EXPECT_EQ(Px(px.Get(), 0, 0), CLA_BLUE);
  // The unit square reaches this second row only through its scale of 1,2.
  EXPECT_EQ(Px(px.Get(), 0, 1), CLA_BLUE);
  // The first layer has no colour of its own, so it takes the icon's "leaf", #00FF00, and not the
  // caller's ink.
  EXPECT_EQ(Px(px.Get(), 1, 0), CLA_GREEN);
  EXPECT_EQ(Px(px.Get(), 1, 1), CLA_GREEN);
}

TEST(VectorIcons, AnIconObjectIsReusedForEveryIcon) {
  TRef<TVectorIcon> icon = New<TVectorIcon>();
  TRef<TIniObject> obj = TIniObject::Create(nullptr, u"x", u"vi");
  EXPECT_FALSE(icon->ParseIconObj(obj.Get()));  // no layer
  EXPECT_FLOAT_EQ(icon->Size.X, 1);             // a missing size is 1
  // Naming the object as parent attaches the layer to it, which is why the same object parses
  // below.
  TRef<TIniObject> layer = TIniObject::Create(obj.Get(), u"a", u"vl");
  layer->SetString(u"path", u"M0,0 L1,0 L1,1 Z");
  layer->SetString(u"pen", u"2.5");
  layer->SetString(u"color", u"#FF00FF");
  ASSERT_TRUE(icon->ParseIconObj(obj.Get()));
  EXPECT_FLOAT_EQ(icon->Layers[0]->Pen, 2.5f);
  EXPECT_FLOAT_EQ(icon->Layers[0]->Scale.X, 1);
  // The 1 x 1 icon grows four times, so pixel (3, 0) lies in the triangle's top right corner,
  // wholly covered.
  TRef<TImage> img = icon->GetImage(4, 4, kInk, 0);
  // Without a resolver the colour texts are read as colours.
  EXPECT_EQ(Px(StraightPixels(img.Get()).Get(), 3, 0), FColorA(255, 0, 255, 255));
  // Parsing again must reuse the layer objects already held instead of adding more, and number
  // them from 0 again.
  const int32_t pooled = int32_t(icon->Layers.size());
  ASSERT_TRUE(icon->ParseIconObj(obj.Get()));
  EXPECT_EQ(int32_t(icon->Layers.size()), pooled);
  EXPECT_EQ(icon->Layers[0]->Index, 0);
}

}  // namespace
}  // namespace orv
