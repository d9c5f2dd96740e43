/*
 * Walks the sheet from its start edge to its end edge, hands out triangles in flat sheet
 * coordinates through OnTriangle, and separately maps any sheet point to its place on the roll.
 * Generator does not apply Mapping itself; a receiver does that, and both read the same Position,
 * Radius and RollAngle. So those and OnTriangle are set before Generator runs, and the radius
 * before GetPositionInterval. Diagonal kinds run through the same strip walk and winding as axis
 * kinds, with a coordinate that counts X along a 45 degree diagonal instead of pixels of distance.
 */
#include "drawing/RollTriangles3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

constexpr double kPi = std::numbers::pi;
// The smallest magnitude whose reciprocal a single still holds.
constexpr double kTiny = 1.0 / 3.4e38;
constexpr double kFlatStep = 50;

struct TDir {
  float X;
  float Y;
};

constexpr float kS = 0.70710677f;
// Indexed by kind, with Y growing downwards; entry 0 only fills the place before kind 1. The
// diagonal directions have length 1, so dividing an X difference by DirX gives distance along the
// diagonal: 10 in X is 14.14 on the paper.
constexpr TDir kDirs[9] = {{1, 0},   {1, 0},    {-1, 0},   {0, -1},   {0, 1},
                           {kS, kS}, {kS, -kS}, {-kS, kS}, {-kS, -kS}};

double Sign(double v) {
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Travel along Sign from S towards Target: Target lies strictly ahead.
bool Ahead(double s, double target, double sign) {
  // The test is strict so that a stop the walk already stands on is not taken again, which would
  // make a strip of no width and stall the loop.
  return (target - s) * sign > 0;
}

}  // namespace

// Half the usual discriminant form is used, so the roots are (-C +- root) / q. For A = 10, B =
// 100, C = 0: d = 8000, q = -80, the roots are -1.118 and 1.118, the angles 4.60 and 1.68, and
// 1.68 is returned, a little past pi / 2. The negated test on d also catches a NaN.
double SilhouetteAngle(double a, double b, double c) {
  const double d = c * c - 2 * b * (a - b / 2);
  if (!(d >= 0)) return kPi / 2;
  const double q = 2 * a - b, root = std::sqrt(d);
  const auto angleOf = [](double r) { return std::fabs(r) >= kTiny ? kPi - 2 * std::atan(1 / r) : kPi / 2; };
  return std::min(angleOf((root - c) / q), angleOf((-c - root) / q));
}

TRoller3::TRoller3(float left, float top, float right, float bottom, int32_t kind, bool use3D, float depth)
    : Use3D(use3D), Depth(depth), FKind(kind >= 1 && kind <= 8 ? kind : 1) {
  // Start is the edge or corner the roll leaves from and End the opposite one; an axis kind keeps
  // left or top as Start on the axis it does not travel. Mapping is chosen once here, while the
  // interval and the generators read Use3D anew, so changing Use3D later would leave them
  // disagreeing.
  DirX = kDirs[FKind].X;
  DirY = kDirs[FKind].Y;
  Width = right - left;
  Height = bottom - top;
  StartX = DirX < 0 ? right : left;
  EndX = DirX < 0 ? left : right;
  StartY = DirY < 0 ? bottom : top;
  EndY = DirY < 0 ? top : bottom;
  AxisSign = DirY == 0 ? DirX : DirY;
  if (IsDiagonal())
    Mapping = use3D ? TMethod<T3DPoint(const TFloatPoint&)>::Of<&TRoller3::MapingDiag3D>(this)
                    : TMethod<T3DPoint(const TFloatPoint&)>::Of<&TRoller3::MapingDiag>(this);
  else
    Mapping = use3D ? TMethod<T3DPoint(const TFloatPoint&)>::Of<&TRoller3::MapingNotDiag3D>(this)
                    : TMethod<T3DPoint(const TFloatPoint&)>::Of<&TRoller3::MapingNotDiag>(this);
}

void TRoller3::GetPositionInterval(float& startPos, float& endPos) const {
  // The whole sheet starts wound (or, in depth, lying on the roll turned a quarter further), so that
  // nothing of it shows inside the slide.
  const double k = Use3D ? kPi / 2 : 1;
  // For a diagonal kind Position is the X where the roll's 45 degree line crosses the diagonal
  // through the end corner. On a 200 x 100 sheet at 0, 0 with kind 5 the start corner's line lies
  // at 50, so a flat roll of radius 10 starts at 50 - 7.07 = 42.93. An axis roll of kind 1 would
  // start at -10, or at -15.7 in depth.
  if (IsDiagonal()) {
    startPos = float(StartX - Sign(DirX) * ((double(Height) - Width) / 2 + Radius * k / std::sqrt(2.0)));
    endPos = EndX;
  } else if (DirY == 0) {
    startPos = float(StartX - Sign(DirX) * Radius * k);
    endPos = EndX;
  } else {
    startPos = float(StartY - Sign(DirY) * Radius * k);
    endPos = EndY;
  }
}

void TRoller3::Generator(float position) {
  // Stored before the walk because the strip brightness and any Mapping call made from OnTriangle
  // read it.
  Position = position;
  if (IsDiagonal())
    GenerateDiag();
  else
    Generate();
}

void TRoller3::EnumBlocks(const TOnBlock& proc, int32_t columns, int32_t rows) const {
  if (!proc) return;
  for (int32_t c = 0; c < columns; ++c) {
    // For a roll that starts on the right, 4 columns are visited as 3, 2, 1, 0. Counts of 0 or
    // less visit nothing.
    const int32_t col = DirX < 0 ? columns - 1 - c : c;
    for (int32_t r = 0; r < rows; ++r) proc(col, DirY < 0 ? rows - 1 - r : r);
  }
}

float TRoller3::Light(double phi) const {
  // Flat paper has a negative angle, or none, and gets full light. With the default limits an
  // angle of 60 degrees gives 50 + 205 * 0.5 = 152.5 and a quarter turn gives 50.
  if (!(phi > 0)) phi = 0;
  phi = std::min(phi, double(RollAngle));
  return float(MinLight + (double(MaxLight) - MinLight) * std::fabs(std::cos(phi)));
}

void TRoller3::CountPoint(double s, TFloatPointV& p1, TFloatPointV& p2) const {
  // Distance past the roll's line divided by the radius is the angle the paper has been wound
  // through. The points themselves stay in sheet coordinates.
  const float v = Light((s - Position) * AxisSign / Radius);
  if (DirY == 0) {
    p1 = TFloatPointV{float(s), StartY, v};
    p2 = TFloatPointV{float(s), EndY, v};
  } else {
    p1 = TFloatPointV{StartX, float(s), v};
    p2 = TFloatPointV{EndX, float(s), v};
  }
}

// S starts at the start corner, and the 45 degree line at S meets the sides at twice that distance
// until it passes a corner. On a 200 x 100 sheet with kind 5, BreakA = 100 and BreakB = 50: S = 30
// gives (0, 60) and (60, 0), S = 80 gives (60, 100) and (160, 0). GenerateDiag must have set the
// breaks and PosShift first.
void TRoller3::CountDiagPoint(double s, TFloatPointV& p1, TFloatPointV& p2) const {
  const double sx = Sign(DirX), sy = Sign(DirY);
  const float v = Light(((s - PosShift) / DirX) / Radius);
  if ((s - BreakB) * DirX <= 0)
    p1 = TFloatPointV{StartX, float(std::fabs(s - StartX) * 2 * sy + StartY), v};
  else
    p1 = TFloatPointV{float(std::fabs(s - BreakB) * 2 * sx + StartX), EndY, v};
  if ((s - BreakA) * DirX >= 0)
    p2 = TFloatPointV{EndX, float(std::fabs(s - BreakA) * 2 * sy + StartY), v};
  else
    p2 = TFloatPointV{float(std::fabs(s - StartX) * 2 * sx + StartX), StartY, v};
}

// Step must be above 0 or the walk does not advance. With the line at 120 and a start at 0, strips
// end at 50 and 100 and then narrow, since another 50 would cross the line.
void TRoller3::WalkStrips(double from, double to, double sign, double line, double sEnd,
                          const std::array<double, 3>& stops, double sSil, bool forward) {
  const bool diagonal = IsDiagonal();
  const auto ends = [&](double s, TFloatPointV& p1, TFloatPointV& p2) {
    if (diagonal)
      CountDiagPoint(s, p1, p2);
    else
      CountPoint(s, p1, p2);
  };
  double s = from;
  TFloatPointV p1, p2, q1, q2;
  ends(s, p1, p2);
  while ((s - to) * sign < 0) {
    // Flat paper (behind the roll, or past its wound length) in wide strips, the roll in narrow ones.
    const bool flat = (s + kFlatStep * sign - line) * sign <= 0 || (s - sEnd) * sign > 0;
    const double step = (flat ? kFlatStep : Step) * sign;
    const bool back = (s - sSil) * sign >= 0;
    double next = s + step;
    for (const double stop : stops)
      if (Ahead(s, stop, sign) && Ahead(stop, s + step, sign)) {
        next = stop;
        break;
      }
    // The last strip is cut at the edge, so no vertex leaves the sheet.
    if ((next - to) * sign > 0) next = to;
    ends(next, q1, q2);
    EmitStrip(p1, p2, q1, q2, forward, back);
    s = next;
  }
}

void TRoller3::EmitStrip(TFloatPointV& p1, TFloatPointV& p2, const TFloatPointV& q1, const TFloatPointV& q2,
                         bool forward, bool back) {
  // Both orders split the strip along Q1-P2 but wind opposite ways. Forward is chosen by the
  // callers so that all eight kinds give the same winding in sheet coordinates, although their P1
  // and P2 sides swap.
  if (OnTriangle) {
    if (forward) {
      OnTriangle(p1, q1, p2, back);
      OnTriangle(q1, q2, p2, back);
    } else {
      OnTriangle(p1, p2, q1, back);
      OnTriangle(q1, p2, q2, back);
    }
  }
  p1 = q1;
  p2 = q2;
}

void TRoller3::Generate() {
  // The cap is written back to the member before the walk, because Light and the mappings read it
  // too.
  RollAngle = float(std::min(double(RollAngle), 1.5 * kPi));
  const bool horizontal = DirY == 0;
  const double s0 = horizontal ? StartX : StartY, end = horizontal ? EndX : EndY;
  AxisSign = horizontal ? DirX : DirY;
  const double sign = AxisSign, radius = Radius, pos = Position;
  double phiS = kPi / 2;
  if (Use3D) {
    // Where the paper turns away from a viewer above the slide's centre.
    const double g = (s0 - pos) * sign, phi0 = g / radius;
    double x = pos, y = radius;
    // Before the roll reaches the start edge, it is turned about that edge by phi0, which moves
    // its axis to this x and height y.
    if (g > 0) {
      x = s0 - std::sin(phi0) * sign * radius;
      y = radius * std::cos(phi0);
    }
    phiS = SilhouetteAngle(radius, std::fabs(Height) / Depth + radius - y, (x - (s0 + end) / 2) * sign);
  }
  const double sEnd = sign * radius * RollAngle + pos;
  const double sSil = sign * radius * phiS + pos;
  // An axis sheet has no corners to stop at, so the silhouette fills all three places.
  WalkStrips(s0, end, sign, pos, sEnd, {sSil, sSil, sSil}, sSil, DirY < 0 || DirX > 0);
}

void TRoller3::GenerateDiag() {
  RollAngle = float(std::min(double(RollAngle), 1.5 * kPi));
  const double sx = Sign(DirX), w = Width, h = Height, radius = Radius, pos = Position;
  // A and B are where the strip line passes the two side corners, nearer one first. The walk stops
  // there, as a strip spanning a corner would cut it off. For 200 x 100 they are 50 and 100, and
  // the walk ends at 150, the far corner.
  const double a = std::min(w, h) * sx / 2 + StartX, b = std::max(w, h) * sx / 2 + StartX;
  BreakA = float(sx * w / 2 + StartX);
  BreakB = float(sx * h / 2 + StartX);
  // Position is measured along the diagonal of the end corner and the walk from the start corner;
  // this shift converts one to the other.
  PosShift = float(pos - (std::fabs(w) - std::fabs(h)) * sx / 2);
  const double shift = PosShift, walkEnd = a + b - StartX;
  double phiS = kPi / 2;
  if (Use3D) {
    const double a0 = StartX - (h - w) * sx / 2;
    const double g = (a0 - pos) / DirX, phi0 = g / radius;
    double x = shift, y = radius;
    if (g > 0) {
      x = (a0 + StartX) / 2 - std::sin(phi0) * DirX * radius;
      y = radius * std::cos(phi0);
    }
    phiS = SilhouetteAngle(radius, std::fabs(h) / Depth + radius - y, (x - BreakA) / DirX);
  }
  const double sEnd = DirX * radius * RollAngle + shift;
  const double sSil = DirX * radius * phiS + shift;
  WalkStrips(StartX, walkEnd, sx, shift, sEnd, {a, b, sSil}, sSil, DirX * DirY <= 0);
}

// With radius 10, RollAngle pi and Dir 1, a U of 15.7 lands at base + 10 and z = -10 * Depth. A U
// of 41.4 has 10 left over after the half turn and lands at base - 10 and z = -20 * Depth, running
// back over the roll.
void TRoller3::Wind(double base, double dir, double u, double& c, double& z) const {
  const double radius = Radius;
  const double phi = std::min(u / radius, double(RollAngle));
  // Paper beyond the wound length leaves the roll along its tangent.
  c = base + dir * (radius * std::sin(phi) - (u - phi * radius) * std::cos(kPi - phi));
  z = Depth * -radius * (1 - std::cos(phi));
}

void TRoller3::TurnAbout(double edge, double dir, double a, double& c, double& z) const {
  // Works in polar form about the edge, with heights freed from Depth. A point 10 ahead and 10
  // high has beta = pi / 4; turned by pi / 2 it lies 10 behind the edge, still 10 high. The
  // callers skip z = 0, where atan could not tell ahead from behind.
  const double d = (edge - c) / dir, zs = z / Depth;
  const double rho = std::sqrt(d * d + zs * zs);
  double beta = std::fabs(d) < kTiny ? kPi / 2 : std::atan(zs / d);
  if (beta < 0) beta += kPi;
  c = edge + dir * rho * std::cos(beta + a);
  z = -rho * std::sin(beta + a) * Depth;
}

T3DPoint TRoller3::MapingNotDiag(const TFloatPoint& p) {
  const bool horizontal = DirY == 0;
  const double dir = horizontal ? DirX : DirY;
  const double u = ((horizontal ? p.X : p.Y) - double(Position)) * dir;
  // Paper the roll has already passed stays where it is.
  if (!(u / Radius > 0)) return T3DPoint{p.X, p.Y, 0};
  double c, z;
  Wind(Position, dir, u, c, z);
  return horizontal ? T3DPoint{float(c), p.Y, 0} : T3DPoint{p.X, float(c), 0};
}

T3DPoint TRoller3::MapingNotDiag3D(const TFloatPoint& p) {
  const bool horizontal = DirY == 0;
  const double dir = horizontal ? DirX : DirY;
  const double start = horizontal ? StartX : StartY;
  // Until the roll reaches the start edge it winds from that edge and is turned about it.
  const double u0 = (start - Position) * dir;
  const double base = u0 <= 0 ? double(Position) : start;
  const double u = ((horizontal ? p.X : p.Y) - base) * dir;
  if (!(u / Radius > 0)) return T3DPoint{p.X, p.Y, 0};
  double c, z;
  Wind(base, dir, u, c, z);
  // At the start of the interval u0 / Radius is pi / 2, the quarter turn that GetPositionInterval
  // allows for.
  if (u0 > 0 && z != 0) TurnAbout(start, dir, u0 / Radius, c, z);
  return horizontal ? T3DPoint{float(c), p.Y, float(z)} : T3DPoint{p.X, float(c), float(z)};
}

namespace {

// A point in diagonal coordinates about the end corner: Along is X-like (where a 45 degree line
// through it crosses the diagonal), Across the offset along that line.
void ToDiagonal(const TRoller3& r, const TFloatPoint& p, double& along, double& across) {
  // On a 200 x 100 sheet with kind 5, the point (60, 0) has dx = 140 and dy = 100, so Along = 80
  // and Across = 20; FromDiagonal turns these back into (60, 0). The absolute values expect points
  // on the sheet's side of the end corner.
  const double dx = std::fabs(double(p.X) - r.EndX), dy = std::fabs(double(p.Y) - r.EndY);
  along = r.EndX - Sign(r.DirX) * (dx + dy) / 2;
  across = (dx - dy) / 2;
}

T3DPoint FromDiagonal(const TRoller3& r, double c, double across, double z) {
  const double sy = Sign(r.DirY);
  return T3DPoint{float(c - Sign(r.DirX) * across), float(sy * across + r.EndY - std::fabs(r.EndX - c) * sy),
                  float(z)};
}

}  // namespace

T3DPoint TRoller3::MapingDiag(const TFloatPoint& p) {
  double along, across;
  ToDiagonal(*this, p, along, across);
  // Wind needs real distance to get the angle, and multiplying by DirX inside it returns to X
  // units. Across is untouched, so a point moves only along the diagonal.
  const double u = (along - Position) / DirX;
  if (!(u / Radius > 0)) return T3DPoint{p.X, p.Y, 0};
  double c, z;
  Wind(Position, DirX, u, c, z);
  return FromDiagonal(*this, c, across, 0);
}

T3DPoint TRoller3::MapingDiag3D(const TFloatPoint& p) {
  double along, across;
  ToDiagonal(*this, p, along, across);
  // The diagonal coordinate of the start corner's line, which takes the part the start edge plays
  // for an axis roll.
  const double a0 = StartX - (double(Height) - Width) * Sign(DirX) / 2;
  const double u0 = (a0 - Position) / DirX;
  const double base = u0 <= 0 ? double(Position) : a0;
  const double u = (along - base) / DirX;
  if (!(u / Radius > 0)) return T3DPoint{p.X, p.Y, 0};
  double c, z;
  Wind(base, DirX, u, c, z);
  if (u0 > 0 && z != 0) TurnAbout(a0, DirX, u0 / Radius, c, z);
  return FromDiagonal(*this, c, across, z);
}

}  // namespace orv
