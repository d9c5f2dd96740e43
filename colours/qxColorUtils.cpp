#include "colours/qxColorUtils.h"

#include <algorithm>
#include <cmath>

#include "foundation/KernelClones.h"
#include "foundation/SysObj.h"

namespace orv {

namespace {

// Round half to even, then at most 255. No lower limit: callers keep S, B and L in 0..1, where a
// component never falls below 0; a byte below 0 would otherwise wrap, so it is held at 0 as well.
// Adding and taking away 1.5 x 2^52 rounds V x 255 as nearbyint does (to even, in the default
// mode) below 2^51, without the library call; anything larger is held at 255 either way, and not a
// number stays one.
uint8_t ChannelByte(double v) {
  constexpr double Shift = 6755399441055744.0;
  const double r = (v * 255.0 + Shift) - Shift;
  if (!(r > 0)) return 0;
  return r >= 255 ? 255 : static_cast<uint8_t>(r);
}

enum class TSector { Grey, Hued, NotANumber };

// The channel triple of one hue for chroma C; Sector says which row of the hue table was taken.
TSector HueChannels(double h, double c, double& r, double& g, double& b) {
  if (h >= 360) h = 0;
  const double x = h >= 0 ? (1 - std::fabs(h / 60 - 2 * std::trunc(h / 60 * 0.5) - 1)) * c : 0;
  r = g = b = 0;
  if (h == -1) return TSector::Grey;
  if (h < 60) {
    r = c;
    g = x;
  } else if (h >= 60 && h < 120) {
    r = x;
    g = c;
  } else if (h >= 120 && h < 180) {
    g = c;
    b = x;
  } else if (h >= 180 && h < 240) {
    g = x;
    b = c;
  } else if (h >= 240 && h < 300) {
    r = x;
    b = c;
  } else if (h >= 300 && h < 360) {
    r = c;
    b = x;
  } else {
    return TSector::NotANumber;
  }
  return TSector::Hued;
}

void ToColor(double r, double g, double b, double m, TFColor& color) {
  color.R = ChannelByte(r + m);
  color.G = ChannelByte(g + m);
  color.B = ChannelByte(b + m);
}

}  // namespace

double GetHue(const TFColor& color, double& delta) {
  const int32_t mx = std::max({color.R, color.G, color.B});
  const int32_t mn = std::min({color.R, color.G, color.B});
  delta = (mx - mn) / 255.0;
  if (mx == mn) return -1;
  const double r = color.R / 255.0;
  const double g = color.G / 255.0;
  const double b = color.B / 255.0;
  double result;
  if (color.R == mx) {
    double h = (g - b) / delta;
    h = h - 6 * std::trunc(h / 6);
    result = 60 * h;
    if (result < 0) result += 360;
  } else if (color.G == mx) {
    result = 60 * ((b - r) / delta + 2);
  } else {
    result = 60 * ((r - g) / delta + 4);
  }
  return result;
}

void RGB2HSL(const TFColor& color, double& h, double& s, double& l) {
  double delta;
  h = GetHue(color, delta);
  const int32_t mx = std::max({color.R, color.G, color.B});
  const int32_t mn = std::min({color.R, color.G, color.B});
  l = (mx + mn) / 255.0 * 0.5;
  if (delta == 0)
    s = 0;
  else if (l <= 0.5)
    s = delta / (2 * l);
  else
    s = delta / ((1 - l) * 2);
}

void RGB2HSB(const TFColor& color, double& h, double& s, double& b) {
  double delta;
  h = GetHue(color, delta);
  b = std::max({color.R, color.G, color.B}) / 255.0;
  s = delta == 0 ? 0 : delta / b;
}

bool HSB2RGB(double h, double s, double b, TFColor& color) {
  const double c = s * b;
  const double m = b - c;
  double r, g, bl;
  // A hue that is not a number leaves all three channels 0: the grey m.
  HueChannels(h, c, r, g, bl);
  ToColor(r, g, bl, m, color);
  return h != -1;
}

// Built for AVX2 as well, four pixels a step; multiply-adds are not fused there, so every byte stays
// the one HSB2RGB (built without them) gives. Clang (the fuzz targets' compiler) has no optimize
// attribute and wants the standard attribute list first: its pragma keeps the multiply-adds apart.
#if defined(__clang__)
#define ORV_NO_FP_CONTRACT
#else
#define ORV_NO_FP_CONTRACT [[gnu::optimize("fp-contract=off")]]
#endif
ORV_NO_FP_CONTRACT ORV_KERNEL_CLONES("arch=x86-64-v3", "default") void HSBRowOfHue(double h, double b,
                                                                                   const double* saturations,
                                                                                   int32_t width,
                                                                                   TFColorA* row) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
  // Every channel HueChannels gives is the chroma times a factor of the hue alone (1, the hue's
  // fraction in its sector, or 0), so the factors come from chroma 1 and multiply each pixel's own.
  double kr = 0, kg = 0, kb = 0;
  HueChannels(h, 1.0, kr, kg, kb);
  for (int32_t i = 0; i < width; ++i) {
    const double c = saturations[i] * b;
    const double m = b - c;
    row[i] = TFColorA{ChannelByte(kb * c + m), ChannelByte(kg * c + m), ChannelByte(kr * c + m), 255};
  }
}

bool HSL2RGB(double h, double s, double l, TFColor& color) {
  const double c = (1 - std::fabs(2 * l - 1)) * s;
  const double m = l - c / 2;
  double r, g, b;
  if (HueChannels(h, c, r, g, b) == TSector::NotANumber) {
    r = c;
    ORV_ASSERT_FAIL(" HSL2RGB Hue is Incorrect ");
  }
  ToColor(r, g, b, m, color);
  return h != -1;
}

}  // namespace orv
