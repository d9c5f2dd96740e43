/*
 * Turns a straight edge swinging about a pivot beside the rectangle into a fan of valued
 * triangles. Each constructor works out, from the sides and the pivot's distance, the angles at
 * which the edge meets the first and the last corner, and stores pivot, soft angle and interval
 * through Place. A caller then moves a position through that interval and passes it to Generator,
 * which reads those fields and hands its triangles to OnTriangle, so the callback has to be set
 * beforehand.
 */
#include "drawing/BroomGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace orv {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int32_t kRays = 1000;

// atan(Num / Den), with a zero Den read as the quotient's limit: a pivot on an edge of a rectangle
// without extent still gives its side's angles.
double AtanOf(double num, double den) {
  if (den == 0) return num == 0 ? 0 : std::copysign(kPi / 2, num);
  return std::atan(num / den);
}

}  // namespace

const TEaseRamp& TBroom::Ramp() {
  static const TEaseRamp ramp = MakeEaseRamp();
  return ramp;
}

// A soft width of 100 at distance 50 gives 2 * atan(1) = pi / 2. Starting one soft angle early
// puts the hidden end of the band on the first corner, so the rectangle begins fully hidden; at
// EndPos the band's shown end has reached the last corner.
void TBroom::Place(double cx, double cy, float soft, double d, double firstTouch, double lastTouch) {
  CenterX = float(cx);
  CenterY = float(cy);
  SoftAngle = float(2 * AtanOf(soft / 2.0, d));
  StartPos = float(firstTouch - SoftAngle);
  EndPos = float(lastTouch);
}

void TBroom::GetPositionInterval(float& startPos, float& endPos) const {
  startPos = StartPos;
  endPos = EndPos;
}

float TBroom::GetCenterX() const {
  return Bounds.Width != 0 ? CenterX / Bounds.Width : 0;
}

float TBroom::GetCenterY() const {
  return Bounds.Height != 0 ? CenterY / Bounds.Height : 0;
}

void TBroom::Generator(float position) {
  Position = position;
  const double pos = Position, soft = SoftAngle, delta = 2 * kPi / kRays;
  const double r = double(Bounds.Width) + Bounds.Height + Distance;
  // With Wrap, ray 10 counts as 6.346 instead of 0.063. Rays 0 and 1000 then both stand at 2 pi,
  // so the values run on across the upward direction without a jump.
  const auto angleOf = [&](int32_t i) {
    const double a = i * delta;
    return Wrap && a < kPi ? a + 2 * kPi : a;
  };
  const TEaseRamp& ramp = Ramp();
  std::vector<float> values(size_t(kRays) + 1);
  // For position 1.0 and soft angle 0.5, an angle of 1.25 gives 127.5, which rounds to entry 128
  // and the value 129. A soft angle of 0 leaves the middle case empty, so nothing is divided by
  // it.
  for (int32_t i = 0; i <= kRays; ++i) {
    const double a = angleOf(i);
    values[size_t(i)] = a < pos ? 0.0f : a < pos + soft ? RampLookup(ramp, (a - pos) * 255 / soft) : 255.0f;
  }
  const auto rayEnd = [&](int32_t k) {
    const long double a = (long double)(k)*delta;
    return TFloatPointV{float(CenterX + r * std::sin(a)), float(CenterY - r * std::cos(a)),
                        values[size_t(k)]};
  };
  int32_t i = 0;
  while (i < kRays) {
    const double a = angleOf(i);
    // Ray by ray near the soft band, ten rays at a time elsewhere.
    int32_t n = pos <= a + 10 * delta && a <= pos + soft ? 1 : 10;
    // Single steps can leave i off a multiple of ten; the cut makes the last step end exactly on
    // ray 1000.
    n = std::min(n, kRays - i);
    const int32_t j = i + n;
    // The pivot belongs to all rays at once and has no value of its own, so each triangle gives it
    // the mean of its two rays.
    const TFloatPointV pivot{CenterX, CenterY, (values[size_t(i)] + values[size_t(j)]) / 2};
    if (OnTriangle) OnTriangle(pivot, rayEnd(j), rayEnd(i));
    i = j;
  }
}

TBroomUp::TBroomUp(const TBD& b, float distance, float soft) : TBroom(b, distance) {
  const double d = distance, w = b.Width, h = b.Height;
  // The side corners lie w / 2 across and d below the pivot: w = 200 and d = 100 sweep from 3 pi /
  // 4 to 5 pi / 4.
  Place(b.Left + w / 2, b.Top - d, soft, h / 2 + d, kPi / 2 + AtanOf(2 * d, w),
        3 * kPi / 2 - AtanOf(2 * d, w));
}

TBroomRight::TBroomRight(const TBD& b, float distance, float soft) : TBroom(b, distance) {
  const double d = distance, w = b.Width, h = b.Height;
  Place(b.Left + w + d, b.Top + h / 2, soft, w / 2 + d, kPi + AtanOf(2 * d, h), 2 * kPi - AtanOf(2 * d, h));
}

TBroomDown::TBroomDown(const TBD& b, float distance, float soft) : TBroom(b, distance) {
  const double d = distance, w = b.Width, h = b.Height;
  // This interval runs past 2 pi, so Generator has to count the rays just after the upward
  // direction as later than those before it.
  Wrap = true;
  Place(b.Left + w / 2, b.Top + h + d, soft, h / 2 + d, 3 * kPi / 2 + AtanOf(2 * d, w),
        5 * kPi / 2 - AtanOf(2 * d, w));
}

TBroomLeft::TBroomLeft(const TBD& b, float distance, float soft) : TBroom(b, distance) {
  const double d = distance, w = b.Width, h = b.Height;
  Place(b.Left - d, b.Top + h / 2, soft, w / 2 + d, AtanOf(2 * d, h), kPi - AtanOf(2 * d, h));
}

namespace {

// The soft distance of the corner brooms: from the pivot to the rectangle's centre.
double CornerDistance(const TBD& b, double d) {
  return std::hypot(b.Width / 2.0 + d, b.Height / 2.0 + d);
}

}  // namespace

TBroomUpRight::TBroomUpRight(const TBD& b, float distance, float soft) : TBroom(b, distance) {
  const double d = distance, w = b.Width, h = b.Height;
  // From the bottom-right corner to the top-left one; with d = 0 this is exactly the quarter turn
  // from pi to 3 pi / 2.
  Place(b.Left + w + d, b.Top - d, soft, CornerDistance(b, d), kPi + AtanOf(d, h + d),
        3 * kPi / 2 - AtanOf(d, w + d));
}

TBroomDownRight::TBroomDownRight(const TBD& b, float distance, float soft) : TBroom(b, distance) {
  const double d = distance, w = b.Width, h = b.Height;
  Place(b.Left + w + d, b.Top + h + d, soft, CornerDistance(b, d), 3 * kPi / 2 + AtanOf(d, w + d),
        2 * kPi - AtanOf(d, h + d));
}

TBroomDownLeft::TBroomDownLeft(const TBD& b, float distance, float soft) : TBroom(b, distance) {
  const double d = distance, w = b.Width, h = b.Height;
  Place(b.Left - d, b.Top + h + d, soft, CornerDistance(b, d), AtanOf(d, h + d), kPi / 2 - AtanOf(d, w + d));
}

TBroomUpLeft::TBroomUpLeft(const TBD& b, float distance, float soft) : TBroom(b, distance) {
  const double d = distance, w = b.Width, h = b.Height;
  Place(b.Left - d, b.Top - d, soft, CornerDistance(b, d), kPi / 2 + AtanOf(d, w + d),
        kPi - AtanOf(d, h + d));
}

}  // namespace orv
