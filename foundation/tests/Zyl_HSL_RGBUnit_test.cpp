#include "foundation/Zyl_HSL_RGBUnit.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

struct TTriple {
  int32_t A, B, C;
  bool operator==(const TTriple&) const = default;
};

void PrintTo(const TTriple& t, std::ostream* os) {
  *os << "(" << t.A << ", " << t.B << ", " << t.C << ")";
}

TTriple ToHSL(TTriple rgb) {
  RGBToHSLInt(rgb.A, rgb.B, rgb.C);
  return rgb;
}

TTriple ToRGB(TTriple hsl) {
  HSLToRGBInt(hsl.A, hsl.B, hsl.C);
  return hsl;
}

TEST(HslRgb, RgbToHsl) {
  const struct {
    TTriple Rgb, Hsl;
  } cases[] = {
      {{255, 0, 0}, {0, 255, 128}},  // lightness 127.5 rounds to the even 128
      {{0, 255, 0}, {85, 255, 128}},    {{0, 0, 255}, {170, 255, 128}},
      {{255, 255, 0}, {42, 255, 128}},                                 // hue 42.5 rounds to even
      {{0, 255, 255}, {128, 255, 128}},                                // hue 127.5 rounds to even
      {{255, 0, 255}, {212, 255, 128}},                                // -42.5 + 255
      {{255, 128, 0}, {21, 255, 128}},  {{100, 50, 50}, {0, 85, 75}},  // dark: d / (max + min)
      {{200, 150, 150}, {0, 79, 175}},                                 // light: d / (511 - max - min)
      {{0, 0, 0}, {0, 0, 0}},           {{255, 255, 255}, {0, 0, 255}},
      {{128, 128, 128}, {0, 0, 128}},   {{3, 3, 3}, {0, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Rgb));
    EXPECT_EQ(ToHSL(c.Rgb), c.Hsl);
  }
}

TEST(HslRgb, LightnessAlone) {
  const struct {
    TTriple Rgb;
    int32_t L;
  } cases[] = {{{255, 0, 0}, 128}, {{1, 0, 0}, 0}, {{3, 0, 0}, 2}, {{100, 50, 50}, 75}, {{0, 255, 255}, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Rgb));
    EXPECT_EQ(RGBToLInt(c.Rgb.A, c.Rgb.B, c.Rgb.C), c.L);
  }
}

TEST(HslRgb, HslToRgb) {
  const struct {
    TTriple Hsl, Rgb;
  } cases[] = {
      {{0, 255, 128}, {255, 1, 1}},    {{85, 255, 128}, {1, 255, 1}},
      {{170, 255, 128}, {1, 1, 255}},  {{255, 255, 128}, {255, 1, 1}},  // the hue circle closes at 255
      {{0, 79, 175}, {200, 150, 150}}, {{0, 85, 75}, {100, 50, 50}},
      {{77, 0, 200}, {200, 200, 200}},  // no saturation: grey of the lightness
      {{0, 255, 0}, {0, 0, 0}},        {{0, 255, 255}, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Hsl));
    EXPECT_EQ(ToRGB(c.Hsl), c.Rgb);
  }
}

TEST(HslRgb, RoundTripsStayClose) {
  // Greys survive exactly. Elsewhere half a hue unit moves a channel by up to 3 (a sixth of the
  // circle is 42.5 units for 255 channel steps) and the rounding of saturation and lightness adds one.
  for (int32_t v = 0; v < 256; ++v) EXPECT_EQ(ToRGB(ToHSL({v, v, v})), (TTriple{v, v, v}));
  int32_t worst = 0;
  for (int32_t r = 0; r < 256; r += 15)
    for (int32_t g = 0; g < 256; g += 15)
      for (int32_t b = 0; b < 256; b += 15) {
        const TTriple back = ToRGB(ToHSL({r, g, b}));
        worst = std::max({worst, std::abs(back.A - r), std::abs(back.B - g), std::abs(back.C - b)});
        // The lightness itself is kept to within a unit.
        EXPECT_LE(std::abs(RGBToLInt(back.A, back.B, back.C) - RGBToLInt(r, g, b)), 1);
      }
  EXPECT_LE(worst, 4);
}

TEST(HslRgb, HslToRgbStaysInRange) {
  for (int32_t h = 0; h < 256; h += 5)
    for (int32_t s = 0; s < 256; s += 5)
      for (int32_t l = 0; l < 256; l += 5) {
        const TTriple rgb = ToRGB({h, s, l});
        for (int32_t v : {rgb.A, rgb.B, rgb.C}) {
          ASSERT_GE(v, 0) << h << " " << s << " " << l;
          ASSERT_LE(v, 255) << h << " " << s << " " << l;
        }
      }
}

}  // namespace
}  // namespace orv
