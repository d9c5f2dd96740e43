// The picker's drawn fields: palette pictures for each fixed parameter against their formulas, the
// colour at one position with its HSB values, the assertions of invalid pairs, the setters that
// refuse or move parameters, the palette's widened hit area, lines drawn along their component, the
// display profile applied to what is painted, and the bar that follows its parent and takes presses
// and drags in a real window.

#include "colours/qxFrameColorPalette.h"

#include <cmath>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "colours/qxColorUtils.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Px;
using test::StraightPixels;

// Widens a three-byte colour to the four-byte form that Px returns, with alpha 255, so formulas
// and pixels compare directly. Both colour types list their bytes blue, green, red, so TFColor{0,
// 0, 255} below is red.
TFColorA Opaque(const TFColor& c) {
  return TFColorA{c.B, c.G, c.R, 255};
}

// Turns a fraction into a byte. nearbyint rounds halves to the even neighbour in the default
// rounding mode, so 0.5 gives 127.5 and then 128. The clamp comes before the cast because
// converting a double outside the byte's range is undefined.
uint8_t B255(double v) {
  return static_cast<uint8_t>(std::clamp(std::nearbyint(v * 255), 0.0, 255.0));
}

// Each fixed parameter of each format against the formula of its axes; 40 x 30 so X and Y steps
// differ.
TEST(ColourPaletteImage, EveryValidPairFollowsItsAxes) {
  constexpr int32_t W = 40, H = 30;
  struct Case {
    TColorFormat format;
    TFixedColorParam fixed;
    double value;
    // Here x runs from the left and y from the bottom, both as fractions; the loop below does the
    // flip from bitmap rows.
    std::function<TFColor(double x, double y)> formula;
  };
  const auto hsb = [](double h, double s, double b) {
    TFColor c;
    HSB2RGB(h, s, b, c);
    return c;
  };
  const auto hsl = [](double h, double s, double l) {
    TFColor c;
    HSL2RGB(h, s, l, c);
    return c;
  };
  // The value column is the fixed parameter as a fraction, also for hue, where 1 / 3.0 stands for
  // 120 degrees. The HSL saturation row passes 1.5 and expects the picture of saturation 1, which
  // pins the upper limit.
  const Case cases[] = {
      {cf_RGB, fcp_Red, 0.5,
       [](double x, double y) {
         // With red fixed, green runs across and blue runs up. The fixed 0.5 must arrive as 128,
         // the same rounding that B255 uses.
         return TFColor{B255(y), B255(x), 128};
       }},
      {cf_RGB, fcp_Green, 1.0,
       [](double x, double y) {
         return TFColor{B255(y), 255, B255(x)};
       }},
      {cf_RGB, fcp_Blue, 0.2,
       [](double x, double y) {
         // 0.2 x 255 is 51, the blue byte of the whole picture.
         return TFColor{51, B255(y), B255(x)};
       }},
      {cf_HSB, fcp_Hue, 1 / 3.0, [&](double x, double y) { return hsb(120, x, y); }},
      {cf_HSB, fcp_Saturation, 0.5, [&](double x, double y) { return hsb(x * 360, 0.5, y); }},
      {cf_HSB, fcp_Brightness, 0.75, [&](double x, double y) { return hsb(x * 360, y, 0.75); }},
      {cf_HSL, fcp_Hue, 0.5, [&](double x, double y) { return hsl(180, x, y); }},
      {cf_HSL, fcp_Saturation, 1.5, [&](double x, double y) { return hsl(x * 360, 1, y); }},
      {cf_HSL, fcp_Lightness, 0.5, [&](double x, double y) { return hsl(x * 360, y, 0.5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << "/" << c.fixed);
    TRef<TImage> image = AllocPaletteImage(TSize{W, H}, c.format, c.fixed, c.value);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Params.Size.cx, W);
    EXPECT_EQ(image->Params.Size.cy, H);
    TRef<TDirectBitmap> px = StraightPixels(image.Get());
    // Pixel (20, 15) stands for x = 20 / 40 and y = 1 - 15 / 30, so both are 0.5. Row 0 has y = 1,
    // but the last column reaches only 39 / 40: the right and bottom edges stop one step short of
    // their limits.
    EXPECT_TRUE(test::MatchesFormula(
        px.Get(), [&](int32_t x, int32_t y) { return Opaque(c.formula(double(x) / W, 1.0 - double(y) / H)); },
        "palette_formula"));
    // The one-position routine agrees with the picture.
    for (int32_t y = 0; y < H; y += 7)
      for (int32_t x = 0; x < W; x += 9)
        EXPECT_EQ(Opaque(GetPaletteRGB(double(x) / W, 1.0 - double(y) / H, c.format, c.fixed, c.value)),
                  Px(px.Get(), x, y));
  }
}

// A fixed hue of 1 would be 360 degrees and must give the picture of 0 degrees. In the corner
// checked last, saturation is 31 / 32, so green and blue keep 255 / 32, which rounds to 8.
TEST(ColourPaletteImage, HueOneIsHueZero) {
  TRef<TDirectBitmap> a = StraightPixels(AllocPaletteImage(TSize{32, 32}, cf_HSB, fcp_Hue, 0).Get());
  TRef<TDirectBitmap> b = StraightPixels(AllocPaletteImage(TSize{32, 32}, cf_HSB, fcp_Hue, 1).Get());
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(test::MatchesFormula(
      b.Get(), [&](int32_t x, int32_t y) { return Px(a.Get(), x, y); }, "hue_one"));
  // The top right corner is (almost) pure red.
  EXPECT_EQ(Px(a.Get(), 31, 0), (TFColorA{8, 8, 255, 255}));
}

// A zero or negative side gives a null reference instead of an image, so callers must test the
// result before using it.
TEST(ColourPaletteImage, EmptySizeHasNoPicture) {
  EXPECT_EQ(AllocPaletteImage(TSize{0, 10}, cf_RGB, fcp_Red, 0), nullptr);
  EXPECT_EQ(AllocPaletteImage(TSize{10, -1}, cf_RGB, fcp_Red, 0), nullptr);
}

// An unsuitable pair of format and parameter is reported on standard output and the call still
// returns. Each block has its own capture, so its checks concern the output of its own call.
TEST(ColourPaletteImage, InvalidParametersAssertAndGoOn) {
  {
    test::TStdOutCapture out;
    TRef<TImage> image = AllocPaletteImage(TSize{2, 2}, cf_RGB, fcp_Alpha, 0.5);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(out.Contains("Assertion:  >> AllocPaletteImage:  <<  at qxFrameColorPalette.cpp"))
        << out.Text();
    int32_t pairs = 0;
    // The pair is reported once per pixel, so a 2 x 2 picture gives four such lines besides the
    // general assertion checked above.
    for (const std::string& line : out.Lines())
      pairs += line.find(" >> AllocPaletteImage: A Fixed Parameter is Incorrect << ") != std::string::npos;
    EXPECT_EQ(pairs, 4);
    // Nothing was computed: every pixel keeps the first colour, opaque black.
    EXPECT_EQ(Px(StraightPixels(image.Get()).Get(), 1, 1), CLA_BLACK);
  }
  {
    test::TStdOutCapture out;
    EXPECT_EQ(GetPaletteRGB(0.5, 0.5, cf_RGB, fcp_Hue, 0.5), (TFColor{0, 0, 0}));
    EXPECT_TRUE(out.Contains(" >> GetPaletteColor: A Fixed Parameter is Incorrect << ")) << out.Text();
  }
  {
    // Brightness under HSL still computes, through HSB.
    test::TStdOutCapture out;
    // Red proves the route taken: hue 0, saturation 1 and brightness 1 are red in HSB, while a
    // lightness of 1 in HSL would be white.
    EXPECT_EQ(GetPaletteRGB(0, 1, cf_HSL, fcp_Brightness, 1), (TFColor{0, 0, 255}));
    EXPECT_TRUE(out.Contains(" >> GetPaletteColor: A Fixed Parameter is Incorrect << ")) << out.Text();
  }
  {
    test::TStdOutCapture out;
    EXPECT_EQ(GetPaletteRGB(0.3, 0.3, cf_HSB, fcp_Red, 1), (TFColor{0, 0, 0}));
    // A lookup of one position reports a bad pair in exactly one line.
    EXPECT_EQ(out.Lines().size(), 1u);
  }
}

// Whatever the format, h, s and b come back as hue in degrees and HSB fractions. Cyan from the HSL
// row has lightness 0.5 but is expected with brightness 1.
TEST(ColourPaletteColor, ValuesAreHsbWhateverTheFormat) {
  struct Case {
    TColorFormat format;
    TFixedColorParam fixed;
    double x, y, value;
    TFColor color;
    double h, s, b;
    bool ok;
  };
  // The row with x = -0.5 and y = 2 lies outside the field: it yields hue -1, saturation held at
  // 1, and black. The last two rows are invalid pairs, for which the function returns false.
  const Case cases[] = {
      {cf_RGB, fcp_Red, 1, 0, 0, TFColor{0, 255, 0}, 120, 1, 1, true},
      {cf_RGB, fcp_Blue, 0, 0, 1, TFColor{255, 0, 0}, 240, 1, 1, true},
      {cf_HSB, fcp_Hue, 1, 1, 1, TFColor{0, 0, 255}, 360, 1, 1, true},  // the hue as given
      {cf_HSB, fcp_Brightness, -0.5, 2, 0.5, TFColor{0, 0, 0}, -1, 1, 0.5, true},
      {cf_HSL, fcp_Lightness, 0.5, 1, 0.5, TFColor{255, 255, 0}, 180, 1, 1, true},
      {cf_HSL, fcp_Brightness, 0, 0, 0, TFColor{9, 9, 9}, 9, 9, 9, false},
      {cf_RGB, fcp_Alpha, 0, 0, 0, TFColor{9, 9, 9}, 9, 9, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << "/" << c.fixed);
    // Colour and values start at 9, which no valid row expects, so the failing rows can show that
    // the outputs were left untouched.
    TFColor color{9, 9, 9};
    double h = 9, s = 9, b = 9;
    EXPECT_EQ(GetPaletteColorEx(c.format, c.fixed, color, h, s, b, c.x, c.y, c.value), c.ok);
    EXPECT_EQ(color, c.color);
    EXPECT_NEAR(h, c.h, 1e-9);
    EXPECT_NEAR(s, c.s, 1e-9);
    EXPECT_NEAR(b, c.b, 1e-9);
  }
}

TEST(ColourPaletteImage, CheckerCellsAreHalves) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(6, 4, PF_BGRA8);
  FillCheckerBitmap(b.Get());
  // For 6 x 4 the cells are 3 x 2. The top left and bottom right cells are white, the other two
  // this grey.
  const TFColorA grey{160, 160, 160, 255};
  EXPECT_TRUE(test::MatchesFormula(
      b.Get(), [&](int32_t x, int32_t y) { return (x < 3) == (y < 2) ? CLA_WHITE : grey; }, "checker"));
}

class ColourFieldTest : public test::TControlWindowTest {
 protected:
  void TearDown() override {
    // The default profile is shared by the whole program, so it is reset here, even after a failed
    // assertion, to keep it from colouring later tests.
    SetDefColorProfile(nullptr);
    TControlWindowTest::TearDown();
  }
};

TEST_F(ColourFieldTest, PaletteSettersRefuseAndMoveParameters) {
  Open(300, 300, false);
  TRef<TFrameColorPalette> palette = New<TFrameColorPalette>(Root()->AddFrame());
  TRef<test::TEventLog> logRef = New<test::TEventLog>();
  test::TEventLog& log = *logRef;
  log.Watch(palette.Get(), {1});
  EXPECT_EQ(palette->GetFormat(), cf_RGB);
  EXPECT_EQ(palette->GetFixedColor(), fcp_Red);
  // None of these three calls raises an event: alpha and hue are refused under RGB, and red is
  // already set.
  palette->SetFixedColor(fcp_Alpha);
  palette->SetFixedColor(fcp_Hue);
  palette->SetFixedColor(fcp_Red);
  EXPECT_EQ(log.Count(1), 0);
  // A format change that also moves the parameter raises one event, not two. The four counted
  // below come from the three format changes and the switch to hue; brightness under HSL is
  // refused and adds none.
  palette->SetFormat(cf_HSB);
  EXPECT_EQ(palette->GetFixedColor(), fcp_Brightness);
  palette->SetFormat(cf_HSL);
  EXPECT_EQ(palette->GetFixedColor(), fcp_Lightness);
  palette->SetFixedColor(fcp_Brightness);
  EXPECT_EQ(palette->GetFixedColor(), fcp_Lightness);
  palette->SetFixedColor(fcp_Hue);
  palette->SetFormat(cf_RGB);
  EXPECT_EQ(palette->GetFixedColor(), fcp_Blue);
  EXPECT_EQ(log.Count(1), 4);
  // The fixed value passes the palette as data; the same value again is no change, NaN always is.
  log.Clear();
  TRefObject* data = nullptr;
  // The handler writes to the local data by reference, so data has to outlive the events raised
  // below.
  log.OnEvent = [&](TRefObject*, int32_t, TRefObject* d) { data = d; };
  palette->SetFixedValue(0.25);
  palette->SetFixedValue(0.25);
  palette->SetFixedValue(std::nan(""));
  // The first 0.25 and the NaN count, the repeated 0.25 does not. NaN differs from every number,
  // itself included, so a plain comparison sees a change.
  EXPECT_EQ(log.Count(1), 2);
  EXPECT_EQ(data, palette.Get());

  // Never narrower than 128 nor lower than wide.
  palette->SetSize(50, 10);
  EXPECT_EQ(palette->GetWidth(), 128);
  EXPECT_EQ(palette->GetHeight(), 128);
  // The height is raised to the width: 150 x 140 becomes 150 x 150. The picture has the new width
  // at once, before anything was painted.
  palette->SetSize(150, 140);
  EXPECT_EQ(palette->GetHeight(), 150);
  ASSERT_NE(palette->GetImage(), nullptr);
  EXPECT_EQ(palette->GetImage()->Params.Size.cx, 150);

  TRef<TFrameColorLineEx> line = New<TFrameColorLineEx>(Root()->AddFrame());
  line->SetFormat(cf_HSB);
  EXPECT_EQ(line->GetChangedColor(), fcp_Hue);
  // Brightness has no place in HSL, and the line falls back to hue. The palette above moves the
  // same parameter to lightness instead, so the two classes must not be assumed to share this
  // rule.
  line->SetChangedColor(fcp_Brightness);
  line->SetFormat(cf_HSL);
  EXPECT_EQ(line->GetChangedColor(), fcp_Hue);
  line->SetChangedColor(fcp_Alpha);
  EXPECT_EQ(line->GetChangedColor(), fcp_Hue);
  line->SetFormat(cf_RGB);
  EXPECT_EQ(line->GetChangedColor(), fcp_Red);
}

TEST_F(ColourFieldTest, PaletteHitReachesFiveScaledPixelsOut) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    Open(300, 300, false, scale);
    TRef<TFrameColorPalette> palette = New<TFrameColorPalette>(Root()->AddFrame());
    palette->SetBoundsRect(TRect{50, 50, 178, 178});
    // The margin grows with the scale. The field is 128 wide, so at scale 1 its last hit is 127 +
    // 5 = 132, and 133 misses.
    const int32_t d = scale == 1.0 ? 5 : 10;
    EXPECT_EQ(palette->HitTest(-d, 10), 1);
    EXPECT_EQ(palette->HitTest(-d - 1, 10), 0);
    EXPECT_EQ(palette->HitTest(127 + d, 127 + d), 1);
    EXPECT_EQ(palette->HitTest(128 + d, 10), 0);
    if (scale == 1.0) {
      TRef<test::TEventLog> logRef = New<test::TEventLog>();
      test::TEventLog& log = *logRef;
      log.Watch(palette.Get(), {11});
      // Window x = 45 is -5 in the palette, the outermost hit, and one click there raises event 11
      // twice. At x = 44 the click misses and the count stays at 2.
      Click(45, 60);
      EXPECT_EQ(log.Count(11), 2);
      Click(44, 60);
      EXPECT_EQ(log.Count(11), 2);
    }
  }
}

// The palette and a vertical hue line painted in a window match their formulas on screen.
TEST_F(ColourFieldTest, PaletteAndLinePaintTheirPictures) {
  Open(260, 180, false);
  TRef<TFrameColorPalette> palette = New<TFrameColorPalette>(Root()->AddFrame());
  // The format goes first: under the initial RGB format the hue parameter would be refused. The
  // value 0.5 then means 180 degrees.
  palette->SetFormat(cf_HSB);
  palette->SetFixedColor(fcp_Hue);
  palette->SetFixedValue(0.5);
  palette->SetBoundsRect(TRect{10, 10, 138, 138});
  TRef<TFrameColorLineEx> line = New<TFrameColorLineEx>(Root()->AddFrame());
  line->SetOrientation(orVertical);
  line->SetFormat(cf_HSB);
  // With hue as the changing component, the two fixed colours are saturation and brightness, in
  // that order.
  line->SetFixedColor1(1);
  line->SetFixedColor2(1);
  line->SetBoundsRect(TRect{160, 10, 180, 138});
  EXPECT_EQ(line->GetChangedColor(), fcp_Hue);
  TRef<TSysBitmap> frame = PaintAndKeep("colour_palette_line.png");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [&](int32_t x, int32_t y) {
        TFColor c;
        if (x >= 10 && x < 138 && y >= 10 && y < 138) {
          HSB2RGB(180, (x - 10) / 128.0, 1 - (y - 10) / 128.0, c);
          return Opaque(c);
        }
        if (x >= 160 && x < 180 && y >= 10 && y < 138) {
          const double p = 1 - (y - 10) / 128.0;
          // The top row has p = 1, which must be drawn as hue 0 and not as 360.
          HSB2RGB(p >= 1 ? 0 : p * 360, 1, 1, c);
          return Opaque(c);
        }
        // Outside the two fields each pixel is compared with itself, so the background has no
        // influence on the result.
        return test::PixelAt(frame.Get(), x, y);
      },
      "palette_line_window", test::TPictureCompare{1, 0, true}));
  // The line's colour at its top is red, half way down cyan.
  TFColor c;
  // The result is false although the colour is filled in: the line works in HSB and was asked for
  // RGB. The test below gets true from GetHSL on a line whose own format is HSL.
  EXPECT_FALSE(line->GetRGB(0, 0, c));
  EXPECT_EQ(c, (TFColor{0, 0, 255}));
  // Row 64 of 128 gives p = 0.5, so hue 180, which is cyan.
  EXPECT_FALSE(line->GetRGB(0, 64, c));
  EXPECT_EQ(c, (TFColor{255, 255, 0}));
  double h, s, l;
  EXPECT_FALSE(line->GetHSL(0, 64, h, s, l));
  EXPECT_NEAR(h, 180, 1e-9);
  EXPECT_NEAR(l, 0.5, 1e-9);
}

TEST_F(ColourFieldTest, LineValuesFollowTheChangedComponent) {
  Open(300, 100, false);
  TRef<TFrameColorLineEx> line = New<TFrameColorLineEx>(Root()->AddFrame());
  // Never painted without an area.
  line->UpdateImage();
  // Updating a line that has no size yet must leave it without a picture.
  EXPECT_EQ(line->GetImage(), nullptr);
  line->SetSize(200, 20);
  line->SetFixedColor1(0.5);
  // Values above 1 count as 1, hence the 255 and the 1 that this fixed colour gives in the cases
  // below.
  line->SetFixedColor2(1.2);
  struct Case {
    TColorFormat format;
    TFixedColorParam changed;
    // The three values stand in the format's own order, with the changed component in its place
    // and the fixed colours filling the others from left to right. With green changing, red is 0.5
    // x 255, rounded to 128, green is 0.25 x 255, rounded to 64, and blue is 255.
    double v1, v2, v3;
  };
  // At x = 50 of 200: p = 0.25.
  const Case cases[] = {
      {cf_RGB, fcp_Red, 64, 128, 255},        {cf_RGB, fcp_Green, 128, 64, 255},
      {cf_RGB, fcp_Blue, 128, 255, 64},       {cf_HSB, fcp_Hue, 90, 0.5, 1},
      {cf_HSB, fcp_Saturation, 180, 0.25, 1}, {cf_HSB, fcp_Brightness, 180, 1, 0.25},
      {cf_HSL, fcp_Lightness, 180, 1, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << "/" << c.changed);
    // The format must precede the component, because a component foreign to the current format is
    // refused and a format change can move the one already chosen.
    line->SetFormat(c.format);
    line->SetChangedColor(c.changed);
    double v1, v2, v3;
    line->GetValues(50, 0, v1, v2, v3);
    EXPECT_DOUBLE_EQ(v1, c.v1);
    EXPECT_DOUBLE_EQ(v2, c.v2);
    EXPECT_DOUBLE_EQ(v3, c.v3);
  }
  line->SetFormat(cf_HSL);
  line->SetChangedColor(fcp_Lightness);
  double h, s, l;
  EXPECT_TRUE(line->GetHSL(50, 0, h, s, l));
  EXPECT_DOUBLE_EQ(l, 0.25);
  // A horizontal picture repeats its first row.
  TRef<TDirectBitmap> b = line->AllocHBitmap();
  ASSERT_NE(b, nullptr);
  // The line is 20 high, so row 19 is the last one.
  EXPECT_EQ(Px(b.Get(), 50, 19), Px(b.Get(), 50, 0));
  TFColor c;
  line->GetRGB(50, 0, c);
  EXPECT_EQ(Px(b.Get(), 50, 0), Opaque(c));
}

TEST_F(ColourFieldTest, DisplayProfileChangesWhatIsPainted) {
  Open(200, 160, false);
  TRef<TFrameColorPalette> palette = New<TFrameColorPalette>(Root()->AddFrame());
  palette->SetFormat(cf_HSB);
  palette->SetFixedColor(fcp_Hue);
  palette->SetBoundsRect(TRect{0, 0, 128, 128});
  // Painted before any profile is set, as the reference for the managed picture.
  TRef<TSysBitmap> plain = Paint();
  SetDefColorProfile(AdobeRGB.Get());
  palette->SetUseColorManagement(true);
  TRef<TSysBitmap> managed = PaintAndKeep("colour_palette_adobe.png");
  ASSERT_TRUE(plain && managed);
  // Pure sRGB red is a weaker red in the wider AdobeRGB space; greys stay grey.
  const TFColorA red = test::PixelAt(managed.Get(), 127, 0);
  EXPECT_EQ(test::PixelAt(plain.Get(), 127, 0).R, 255);
  EXPECT_LT(red.R, 240);
  EXPECT_GT(red.R, 200);
  // The left edge has saturation 0, and row 64 of 128 has brightness 0.5, so this pixel is a
  // middle grey.
  const TFColorA grey = test::PixelAt(managed.Get(), 0, 64);
  EXPECT_EQ(grey.R, grey.G);
  EXPECT_EQ(grey.G, grey.B);
  // AdobeRGB is still the default profile here; switching management off on the palette is enough
  // to get the plain colours back.
  palette->SetUseColorManagement(false);
  EXPECT_EQ(test::PixelAt(Paint().Get(), 127, 0).R, 255);
}

// The copy keeps one transform per display profile: after a change of profile it must follow the new
// one, and it must give what a transform made for the occasion gives.
TEST(ColourManagedCopy, FollowsTheDisplayProfileExactly) {
  TRef<TImage> image = AllocPaletteImage(TSize{64, 48}, cf_HSB, fcp_Hue, 0.1);
  ASSERT_TRUE(image);
  TBitmap* original = image->GetOriginalBitmap();
  // Reads a bitmap into one flat list of colours, row by row from the top. The reader depends on
  // the pixel format, and alpha is dropped, so bitmaps of different depth can be compared.
  const auto pixels = [](TBitmap* b) {
    std::vector<TFColor> all;
    std::vector<TFColor> row(size_t(b->Width));
    std::vector<TFColorA> row32(size_t(b->Width));
    for (int32_t y = 0; y < b->Height; ++y) {
      if (b->PixelFormat == PF_BGR8) {
        b->GetPixels24(std::span<TFColor>(row), 0, 0, y, b->Width);
      } else {
        b->GetPixels32(std::span<TFColorA>(row32), 0, 0, y, b->Width);
        for (size_t x = 0; x < row.size(); ++x) row[x] = row32[x].Color();
      }
      all.insert(all.end(), row.begin(), row.end());
    }
    return all;
  };
  const std::vector<TFColor> plain = pixels(original);
  // The reference result: a 24-bit copy of the original with a newly requested transform applied
  // to it. If no transform is returned, the copy keeps the original colours.
  const auto fresh = [&](TColorProfile* display) {
    TRef<TSysBitmap> b = AllocSysBitmap(original->Width, original->Height, PF_BGR8);
    b->Assign(original);
    if (TRef<TColorTransform> t = GetColorTransform(sRGB.Get(), display)) t->ApplyProfile(b.Get());
    return pixels(b.Get());
  };
  // AdobeRGB comes twice with another profile between, so a transform kept from the previous step
  // would show up. sRGB comes last and must give back the original pixels.
  for (TColorProfile* display : {AdobeRGB.Get(), FunkyRGB.Get(), AdobeRGB.Get(), sRGB.Get()}) {
    SCOPED_TRACE(test::Utf8(display->Name));
    SetDefColorProfile(display);
    TRef<TImage> copy = AllocColorManagedCopy(image.Get());
    ASSERT_TRUE(copy && copy->GetOriginalBitmap());
    EXPECT_EQ(copy->GetOriginalBitmap()->PixelFormat, PF_BGR8);
    const std::vector<TFColor> got = pixels(copy->GetOriginalBitmap());
    EXPECT_EQ(got, fresh(display));
    if (display == sRGB.Get())
      EXPECT_EQ(got, plain);
    else
      EXPECT_NE(got, plain);
  }
  // This test has no fixture to restore the profile, so it does so itself.
  SetDefColorProfile(nullptr);
}

TEST_F(ColourFieldTest, BarFollowsItsParentAndTakesPresses) {
  Open(200, 200, false);
  TRef<TFramePanel> parent = AllocFramePanel(Root()->AddFrame(), u"line");
  parent->SetBoundsRect(TRect{50, 40, 70, 168});
  TRef<TFrameColorBar> bar = AllocFrameVColorBar(parent->AddFrame(), u"bar");
  EXPECT_EQ(bar->GetName(), u"bar");
  EXPECT_EQ(bar->GetWidth(), 20);
  EXPECT_EQ(bar->GetHeight(), 128);
  // A negative border counts as 0. The vertical border adds to both ends: 128 + 2 x 3 = 134, with
  // the bar's top 3 above its parent.
  bar->SetBorders(TSize{-2, 3});
  EXPECT_EQ(bar->GetBorders().cx, 0);
  EXPECT_EQ(bar->GetBorders().cy, 3);
  EXPECT_EQ(bar->GetHeight(), 134);
  EXPECT_EQ(bar->GetOrigin().Y, -3);
  // The bar resizes with its parent and keeps its borders: 100 + 6 = 106. The height goes back to
  // 128 afterwards because the positions below are computed from it.
  parent->SetSize(20, 100);
  EXPECT_EQ(bar->GetHeight(), 106);
  parent->SetSize(20, 128);

  TRef<test::TEventLog> logRef = New<test::TEventLog>();
  test::TEventLog& log = *logRef;
  log.Watch(bar.Get(), {1});
  // The value is measured along the parent, not along the taller bar: y = 104 is 64 below the
  // parent's top, and 64 / 128 = 0.5. Positions beyond either end are held at 0 or 1.
  Press(60, 40 + 64);
  EXPECT_DOUBLE_EQ(bar->GetValue(), 0.5);
  Drag(60, 38);  // above the line, still over the bar
  EXPECT_DOUBLE_EQ(bar->GetValue(), 0);
  Drag(60, 300);  // far below: captured
  EXPECT_DOUBLE_EQ(bar->GetValue(), 1);
  Release(60, 300);
  EXPECT_GE(log.Count(1), 3);
  // After the release the bar no longer follows the pointer.
  Hover(60, 100);
  EXPECT_DOUBLE_EQ(bar->GetValue(), 1);

  // The base caret: a black middle row across the bar's width, centred on the value.
  bar->SetValue(0.5);
  EXPECT_EQ(bar->GetCaretSize().cx, 20);
  // The caret is 20 high and centred on 0.5 x 128 = 64. The added 3 is the upper border, since
  // these bounds are relative to the bar.
  const TRect r = bar->GetCaretBounds();
  EXPECT_TRUE(IsEqualRects(r, (TRect{0, 64 - 10 + 3, 20, 64 + 10 + 3})));
  TRef<TSysBitmap> frame = PaintAndKeep("colour_bar.png");
  ASSERT_NE(frame, nullptr);
  // The bar starts at window row 37 and the caret at 57 within it, so its middle row is 37 + 57 +
  // 10 = 104, which is the row of value 0.5.
  EXPECT_EQ(test::PixelAt(frame.Get(), 55, 40 - 3 + r.Top + 10), CLA_BLACK);
  EXPECT_NE(test::PixelAt(frame.Get(), 55, 40 - 3 + r.Top + 9), CLA_BLACK);

  // A horizontal bar measures along the width.
  TRef<TFrameColorBar> hbar = AllocFrameHColorBar(parent->AddFrame(), u"h");
  // The caret spans the bar's height, here 128, while the value runs along the width of 20: 0.25 x
  // 20 = 5, less half the caret, puts the left edge at -59.
  EXPECT_EQ(hbar->GetCaretSize().cx, 128);
  hbar->SetValue(0.25);
  EXPECT_EQ(hbar->GetCaretBounds().Left, 5 - 64);
}

}  // namespace
}  // namespace orv
