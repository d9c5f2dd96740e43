// Colour models: hues of the primaries, ties and greys, HSL and HSB of known colours, every row of
// the hue-sector table going back to RGB (with ties rounded to even), hues at and past the ends of
// the circle, grey and not-a-number hues with their results and the one assertion, and round trips
// of many colours through both models.

#include "colours/qxColorUtils.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TFColor Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return TFColor{b, g, r};
}

TEST(ColourHue, PrimariesTiesAndGreys) {
  struct Case {
    TFColor c;
    double hue;
    double delta;
  };
  const Case cases[] = {
      {Rgb(255, 0, 0), 0, 1},
      {Rgb(0, 255, 0), 120, 1},
      {Rgb(0, 0, 255), 240, 1},
      {Rgb(255, 255, 0), 60, 1},
      {Rgb(0, 255, 255), 180, 1},
      {Rgb(255, 0, 255), 300, 1},
      {Rgb(255, 0, 1), 360 - 60.0 / 255, 1},  // a negative sector value wraps once
      {Rgb(128, 255, 0), 60 * (2 - 128.0 / 255), 1},
      {Rgb(10, 20, 30), 210, 20.0 / 255},
      {Rgb(0, 0, 0), -1, 0},
      {Rgb(128, 128, 128), -1, 0},
      {Rgb(255, 255, 255), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.c.R) << "," << int(c.c.G) << "," << int(c.c.B));
    double delta = 99;
    EXPECT_NEAR(GetHue(c.c, delta), c.hue, 1e-9);
    EXPECT_NEAR(delta, c.delta, 1e-12);
  }
}

TEST(ColourModels, HslAndHsbOfKnownColours) {
  struct Case {
    TFColor c;
    double h, sl, l, sb, b;
  };
  const Case cases[] = {
      {Rgb(255, 0, 0), 0, 1, 0.5, 1, 1},
      {Rgb(0, 128, 0), 120, 1, 64 / 255.0, 1, 128 / 255.0},
      {Rgb(255, 128, 128), 0, 127.0 / 255 / ((1 - 383 / 510.0) * 2), 383 / 510.0, 127.0 / 255, 1},
      {Rgb(0, 0, 0), -1, 0, 0, 0, 0},
      {Rgb(77, 77, 77), -1, 0, 77 / 255.0, 0, 77 / 255.0},
      {Rgb(255, 255, 255), -1, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.c.R) << "," << int(c.c.G) << "," << int(c.c.B));
    double h, s, l, b;
    RGB2HSL(c.c, h, s, l);
    EXPECT_NEAR(h, c.h, 1e-9);
    EXPECT_NEAR(s, c.sl, 1e-12);
    EXPECT_NEAR(l, c.l, 1e-12);
    RGB2HSB(c.c, h, s, b);
    EXPECT_NEAR(h, c.h, 1e-9);
    EXPECT_NEAR(s, c.sb, 1e-12);
    EXPECT_NEAR(b, c.b, 1e-12);
  }
}

// One hue from each row of the sector table at full saturation, brightness 1 and lightness 0.5;
// X of the half-way hues is 0.5 x 255 = 127.5, which rounds to the even 128.
TEST(ColourModels, EverySectorOfTheHueCircle) {
  struct Case {
    double h;
    TFColor rgb;
    bool result;
  };
  const Case cases[] = {
      {-1, Rgb(0, 0, 0), false},     {-5, Rgb(255, 0, 0), true},    {0, Rgb(255, 0, 0), true},
      {30, Rgb(255, 128, 0), true},  {60, Rgb(255, 255, 0), true},  {90, Rgb(128, 255, 0), true},
      {120, Rgb(0, 255, 0), true},   {150, Rgb(0, 255, 128), true}, {180, Rgb(0, 255, 255), true},
      {210, Rgb(0, 128, 255), true}, {240, Rgb(0, 0, 255), true},   {270, Rgb(128, 0, 255), true},
      {300, Rgb(255, 0, 255), true}, {330, Rgb(255, 0, 128), true}, {360, Rgb(255, 0, 0), true},
      {725, Rgb(255, 0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    TFColor got{1, 2, 3};
    EXPECT_EQ(HSB2RGB(c.h, 1, 1, got), c.result);
    EXPECT_EQ(got, c.rgb);
    got = TFColor{1, 2, 3};
    EXPECT_EQ(HSL2RGB(c.h, 1, 0.5, got), c.result);
    EXPECT_EQ(got, c.rgb);
  }
}

TEST(ColourModels, GreyHueGivesTheGreyAndFalse) {
  TFColor c;
  EXPECT_FALSE(HSB2RGB(-1, 0, 1, c));
  EXPECT_EQ(c, Rgb(255, 255, 255));
  // m = B - S x B.
  EXPECT_FALSE(HSB2RGB(-1, 0.5, 0.8, c));
  EXPECT_EQ(c, Rgb(102, 102, 102));
  // m = L - C / 2 with C = (1 - |2L - 1|) x S.
  EXPECT_FALSE(HSL2RGB(-1, 0.5, 0.25, c));
  EXPECT_EQ(c, Rgb(32, 32, 32));
}

TEST(ColourModels, KnownValuesWithTiesToEven) {
  TFColor c;
  EXPECT_TRUE(HSL2RGB(0, 1, 0.5, c));
  EXPECT_EQ(c, Rgb(255, 0, 0));
  EXPECT_TRUE(HSL2RGB(120, 1, 0.25, c));
  EXPECT_EQ(c, Rgb(0, 128, 0));
  // 0.5 x 0.5 x 255 = 63.75 and 0.25 x 255 = 63.75: ordinary rounding, no tie.
  EXPECT_TRUE(HSB2RGB(240, 0.5, 0.5, c));
  EXPECT_EQ(c, Rgb(64, 64, 128));
  // (0.5 + 0.5) x 255 / 2 = 127.5 -> 128; 0.5 x 0.5 x 255 = 63.75 -> 64 and 191.25 -> 191.
  EXPECT_TRUE(HSL2RGB(0, 0.5, 0.5, c));
  EXPECT_EQ(c, Rgb(191, 64, 64));
}

TEST(ColourModels, HueThatIsNotANumberAssertsOnlyInHsl) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TFColor c;
  {
    test::TStdOutCapture out;
    EXPECT_TRUE(HSL2RGB(nan, 1, 0.25, c));
    // C = 0.5 in red over m = 0.
    EXPECT_EQ(c, Rgb(128, 0, 0));
    EXPECT_TRUE(out.Contains("Assertion:  HSL2RGB Hue is Incorrect  at qxColorUtils.cpp")) << out.Text();
  }
  {
    test::TStdOutCapture out;
    EXPECT_TRUE(HSB2RGB(nan, 0.5, 0.8, c));
    EXPECT_EQ(c, Rgb(102, 102, 102));
    EXPECT_EQ(out.Text(), "");
  }
}

TEST(ColourModels, OutOfRangeInputsStayWithinBytes) {
  const double inf = std::numeric_limits<double>::infinity();
  TFColor c;
  EXPECT_TRUE(HSB2RGB(inf, 1, 1, c));
  EXPECT_EQ(c, Rgb(255, 0, 0));
  EXPECT_TRUE(HSB2RGB(-inf, 1, 1, c));
  EXPECT_EQ(c, Rgb(255, 0, 0));
  EXPECT_TRUE(HSB2RGB(0, 2, 2, c));
  EXPECT_EQ(c, Rgb(255, 0, 0));
  // A negative chroma would give a channel below 0: it is held at 0 instead of wrapping.
  EXPECT_TRUE(HSB2RGB(0, 1, -1, c));
  EXPECT_EQ(c, Rgb(0, 0, 0));
  EXPECT_TRUE(HSL2RGB(0, 1, -1, c));
  EXPECT_EQ(c, Rgb(0, 0, 0));
}

// Every colour on a coarse lattice, and every grey, survives both models.
TEST(ColourModels, RoundTripsThroughBothModels) {
  int32_t failures = 0;
  for (int32_t r = 0; r < 256; r += 15)
    for (int32_t g = 0; g < 256; g += 17)
      for (int32_t b = 0; b < 256; b += 5) {
        const TFColor c = Rgb(r, g, b);
        double h, s, v;
        TFColor back;
        RGB2HSB(c, h, s, v);
        HSB2RGB(h, s, v, back);
        if (!(back == c)) ++failures;
        RGB2HSL(c, h, s, v);
        HSL2RGB(h, s, v, back);
        if (!(back == c)) ++failures;
      }
  for (int32_t v = 0; v < 256; ++v) {
    const TFColor c = Rgb(v, v, v);
    double h, s, x;
    TFColor back;
    RGB2HSB(c, h, s, x);
    EXPECT_FALSE(HSB2RGB(h, s, x, back));
    EXPECT_EQ(back, c);
    RGB2HSL(c, h, s, x);
    EXPECT_FALSE(HSL2RGB(h, s, x, back));
    EXPECT_EQ(back, c);
  }
  EXPECT_EQ(failures, 0);
}

// A palette row of one hue gives, byte for byte, what HSB2RGB gives for each pixel: in every sector,
// on the sector borders, at the ends of the circle, for the grey hue and for a hue that is not a
// number.
TEST(ColourModels, ARowOfOneHueIsHSB2RGBPixelForPixel) {
  constexpr int32_t W = 97;
  std::vector<double> saturations(W);
  for (int32_t i = 0; i < W; ++i) saturations[size_t(i)] = double(i) / (W - 1);
  saturations[3] = 0.5;  // a tie in the rounding: 0.5 x 1 x 255
  // (52 and 80 at full brightness: an optimised build that fuses a multiply-add gives other bytes there.)
  const double hues[] = {-1,  0,      1e-9, 30,  52,  59.999999, 60,      80,  90.25, 120,         179.5,
                         180, 239.99, 240,  299, 300, 333.3,     359.999, 360, 400,   std::nan("")};
  for (const double h : hues)
    for (const double b : {0.0, 1 / 3.0, 0.5, 0.75, 1.0}) {
      std::vector<TFColorA> row(W);
      HSBRowOfHue(h, b, saturations.data(), W, row.data());
      for (int32_t i = 0; i < W; ++i) {
        TFColor c{};
        HSB2RGB(h, saturations[size_t(i)], b, c);
        const TFColorA& p = row[size_t(i)];
        ASSERT_TRUE(p.R == c.R && p.G == c.G && p.B == c.B && p.A == 255)
            << "hue " << h << " brightness " << b << " saturation " << saturations[size_t(i)] << ": row "
            << int(p.R) << "," << int(p.G) << "," << int(p.B) << " against " << int(c.R) << "," << int(c.G)
            << "," << int(c.B);
      }
    }
}

}  // namespace
}  // namespace orv
