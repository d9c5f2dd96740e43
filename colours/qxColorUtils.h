#pragma once
// A 24-bit colour to and from the two cylindrical models the colour picker offers, HSB (hue,
// saturation, brightness) and HSL (hue, saturation, lightness), in double precision. A hue is in
// degrees, 0 <= H < 360, or -1 for a grey (no hue); saturation, brightness and lightness are
// fractions 0..1. Callers limit S, B and L to 0..1 before converting back. Any thread.

#include <cstdint>

#include "foundation/qxColorTypes.h"

namespace orv {

// The hue of the colour in degrees, or -1 for a grey; Delta receives the chroma,
// (max - min) / 255 of the three components.
double GetHue(const TFColor& color, double& delta);
void RGB2HSL(const TFColor& color, double& h, double& s, double& l);
void RGB2HSB(const TFColor& color, double& h, double& s, double& b);
// False only for the grey hue -1 (every component is then the grey of S and B or L); a hue of 360
// or more is red, any other negative hue falls in the first sector, a hue that is not a number
// gives the grey m (HSB) or C in red over m (HSL, which also asserts).
bool HSB2RGB(double h, double s, double b, TFColor& color);
bool HSL2RGB(double h, double s, double l, TFColor& color);
// One row of a palette of hue H: the pixel at column I of Width is HSB2RGB(H, Saturations[I], B),
// opaque, in blue-green-red-alpha order, byte for byte; the hue's sector is found once per row.
void HSBRowOfHue(double h, double b, const double* saturations, int32_t width, TFColorA* row);

}  // namespace orv
