/*
 * Converts colours in place, so the three parameters carry the input and then the result. RGB to
 * HSL works in single precision, the way back in extended precision, and both round at the end
 * with RoundEven. The way back derives two levels from lightness and saturation, and HueToChannel
 * places each channel on or between them.
 */
#include "foundation/Zyl_HSL_RGBUnit.h"

#include <algorithm>

#include "foundation/qxColorTypes.h"

namespace orv {

namespace {

// Lightness in single precision, as the stored results were first computed.
float Lightness(int32_t max, int32_t min) {
  return float(max + min) * 0.5f;
}

// The reciprocals are formed in extended precision so that the channel values land where the
// tinting tables expect them, the exact halves included.
constexpr long double kInvSixth = 1.0L / 42.5L;
constexpr long double kInv255 = 1.0L / 255.0L;
constexpr long double kTwoBy255 = 2.0L / 255.0L;
constexpr long double kInv65025 = 1.0L / 65025.0L;

// The hue arrives shifted by up to 85 either way, so a single wrap brings it back onto the circle.
int32_t HueToChannel(long double m1, long double m2, int32_t hue) {
  long double h = hue;
  if (h > 255) h -= 255;
  if (h < 0) h += 255;
  long double v;
  if (h < 42.5L)
    v = m1 + (m2 - m1) * h * kInvSixth;
  else if (h < 127.5L)
    v = m2;
  else if (h < 170)
    v = m1 + (m2 - m1) * (170 - h) * kInvSixth;
  else
    v = m1;
  return int32_t(RoundEven(v * 255));
}

}  // namespace

void RGBToHSLInt(int32_t& r, int32_t& g, int32_t& b) {
  const int32_t max = std::max({r, g, b});
  const int32_t min = std::min({r, g, b});
  const float l = Lightness(max, min);
  float h = 0;
  float s = 0;
  if (max != min) {
    const float d = float(max - min);
    // For 200, 100, 50 the lightness is 125 and s is 255 * 150 / 250 = 153; the hue, 50 / 150 *
    // 42.5, rounds to 14.
    s = l < 128 ? 255 * d / float(max + min) : 255 * d / float(511 - max - min);
    if (max == r)
      h = float(g - b) / d;
    else if (max == g)
      h = float(b - r) / d + 2;
    else
      h = float(r - g) / d + 4;
    h *= 42.5f;
    if (h < 0)
      h += 255;
    else if (h > 255)
      h -= 255;
  }
  r = int32_t(RoundEven(h));
  g = int32_t(RoundEven(s));
  b = int32_t(RoundEven(l));
}

int32_t RGBToLInt(int32_t r, int32_t g, int32_t b) {
  return int32_t(RoundEven(Lightness(std::max({r, g, b}), std::min({r, g, b}))));
}

void HSLToRGBInt(int32_t& h, int32_t& s, int32_t& l) {
  if (s == 0) {
    h = l;
    s = l;
    return;
  }
  const long double lf = l;
  const long double sf = s;
  const long double m2 = l < 128 ? lf * (255 + sf) * kInv65025 : (lf + sf - lf * sf * kInv255) * kInv255;
  const long double m1 = lf * kTwoBy255 - m2;
  // Kept aside because h receives the red channel before green and blue are computed.
  const int32_t hue = h;
  h = HueToChannel(m1, m2, hue + 85);
  s = HueToChannel(m1, m2, hue);
  l = HueToChannel(m1, m2, hue - 85);
}

}  // namespace orv
