#include "foundation/NativeRect.h"

#include <cmath>
#include <cstdint>

namespace orv {

namespace {

// Converting a double outside the 32-bit range to an integer is undefined, so clamp first.
int32_t ClampToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

// Round half to even without relying on the process's floating-point rounding mode.
double RoundHalfEven(double v) {
  const double down = std::floor(v);
  const double frac = v - down;
  if (frac > 0.5) return down + 1;
  if (frac < 0.5) return down;
  return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

}  // namespace

TNativeRect RectToNativeRect(const TRect& r) {
  return TNativeRect{double(r.Left), double(r.Top), double(r.Right) - double(r.Left),
                     double(r.Bottom) - double(r.Top)};
}

TRect NativeRectToRect(const TNativeRect& r) {
  return TRect{ClampToInt(std::trunc(r.X)), ClampToInt(std::trunc(r.Y)),
               ClampToInt(RoundHalfEven(r.X + r.Width)), ClampToInt(RoundHalfEven(r.Y + r.Height))};
}

}  // namespace orv
