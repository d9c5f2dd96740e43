/*
 * Evaluates and splits Bézier curves, flattens them into line vertices and computes an eased
 * motion profile. The one-coordinate functions carry the mathematics; T2DSplineParams applies them
 * to X and Y separately. T2DSplineDrawHelper halves the parameter interval until a piece counts as
 * flat and hands its end point to a leaf callable, which emits it or measures its distance.
 * TSmoother stands apart: SetIntervals precomputes the coefficients that GetValueFloat then reads.
 */
#include "foundation/qxSplines.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace {

// One de Casteljau step u + (v - u)·t, in double and stored back as single.
float Lerp(float u, float v, double t) {
  return static_cast<float>(u + (static_cast<double>(v) - u) * t);
}

constexpr int32_t WALK_DEPTH = 32;

}  // namespace

// ---------------------------------------------------------------------------------------------
// One coordinate

long double SquareSpline(long double a, long double b, long double c, long double t) {
  // The Bernstein form a(1-t)² + 2bt(1-t) + ct² regrouped by powers of t; at t = 1 the a and b
  // terms cancel and c remains.
  return a + t * t * (c + a - 2 * b) - 2 * t * (a - b);
}

double SquareSplineOpt(float a, float b, float c, long double t) {
  const long double la = a;
  return static_cast<double>(la + t * t * (la - 2.0L * b + c) - 2 * t * (la - b));
}

long double CubicSpline(long double a, long double b, long double c, long double d, long double t) {
  const long double s = 1 - t;
  return s * (s * (a * s + 3 * t * b) + 3 * t * t * c) + t * t * t * d;
}

double CubicSplineOpt(float a, float b, float c, float d, double t) {
  const double s = 1 - t;
  return d * t * t * t + s * (3 * t * t * c + s * (3 * t * b + s * a));
}

// Ends with a untouched and d on the curve at t. For 0, 0, 8, 8 and t = 0.5 the first level gives
// 0, 0, 4, 8, the second 0, 0, 2, 6, and the last sets d to 4.
void CalcCubicSplinLeft(float& a, float& b, float& c, float& d, double t) {
  // Each level is computed from the right so that the values it still needs are not yet replaced.
  d = Lerp(c, d, t);
  c = Lerp(b, c, t);
  b = Lerp(a, b, t);
  d = Lerp(c, d, t);
  c = Lerp(b, c, t);
  d = Lerp(c, d, t);
}

// The mirror image: d stays, a becomes the curve point, and working from the left keeps the values
// still needed. 0, 0, 8, 8 at t = 0.5 becomes 4, 6, 8, 8, which starts where the left part ends.
void CalcCubicSplinRight(float& a, float& b, float& c, float& d, double t) {
  a = Lerp(a, b, t);
  b = Lerp(b, c, t);
  c = Lerp(c, d, t);
  a = Lerp(a, b, t);
  b = Lerp(b, c, t);
  a = Lerp(a, b, t);
}

// Solves the two equations B(1/3) = q1 and B(2/3) = q2 for the inner control values. Evenly spaced
// input 0, 1, 2, 3 gives back 1 and 2.
void ConvertCubicPoints(double& c1, double& c2, double p0, double q1, double q2, double p3) {
  c1 = (-5 * p0 + 18 * q1 - 9 * q2 + 2 * p3) / 6;
  c2 = (2 * p0 - 9 * q1 + 18 * q2 - 5 * p3) / 6;
}

double ConvertSquarePoints(double p0, double q, double p2, double t) {
  // e is the weight 2t(1-t) of the control value, by which the curve equation is divided; it
  // vanishes at both ends. For p0 = 0, q = 5, p2 = 4 and t = 0.5 the result is (5 - 1) / 0.5 = 8.
  const double e = 2 * (t - t * t);
  if (std::fabs(e) <= 1e-7) return t < 0.5 ? p0 : p2;
  return (2 * t * p0 + (q - p0) - t * t * (p0 + p2)) / e;
}

// ---------------------------------------------------------------------------------------------
// T2DSplineParams

namespace {

inline TFloatPoint QuadPoint(const TFloatPoint* p, double t) {
  return FloatPoint(static_cast<float>(SquareSplineOpt(p[0].X, p[1].X, p[2].X, t)),
                    static_cast<float>(SquareSplineOpt(p[0].Y, p[1].Y, p[2].Y, t)));
}

inline TFloatPoint CubicPoint(const TFloatPoint* p, double t) {
  return FloatPoint(static_cast<float>(CubicSplineOpt(p[0].X, p[1].X, p[2].X, p[3].X, t)),
                    static_cast<float>(CubicSplineOpt(p[0].Y, p[1].Y, p[2].Y, p[3].Y, t)));
}

}  // namespace

bool T2DSplineParams::Add(float x, float y) {
  return AddPoint(FloatPoint(x, y));
}

bool T2DSplineParams::AddPoint(const TFloatPoint& p) {
  // Count is a public field, so both ends of its range are checked before it serves as an index.
  if (Count < 0 || Count >= 4) return false;
  Points[Count++] = p;
  return true;
}

TFloatPoint T2DSplineParams::GetPoint(double t) const {
  const TFloatPoint* p = Points;
  switch (Count) {
    case 1:
      return p[0];
    case 2:
      return FloatPoint(static_cast<float>(p[0].X + (p[1].X - p[0].X) * t),
                        static_cast<float>(p[0].Y + (p[1].Y - p[0].Y) * t));
    case 3:
      return QuadPoint(p, t);
    case 4:
      return CubicPoint(p, t);
    default:
      return ZERROPOINT;
  }
}

TFloatRect T2DSplineParams::GetAroundRect() const {
  // The cap keeps the loop inside the four stored points even if Count is larger.
  const int32_t n = std::min(Count, 4);
  if (n < 1) return NULLFLOATRECT;
  TFloatRect r{Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
  for (int32_t k = 1; k < n; ++k) {
    r.Left = std::min(r.Left, Points[k].X);
    r.Top = std::min(r.Top, Points[k].Y);
    r.Right = std::max(r.Right, Points[k].X);
    r.Bottom = std::max(r.Bottom, Points[k].Y);
  }
  return r;
}

namespace {

using TSplitProc = void (*)(float& a, float& b, float& c, float& d, double t);

// A copy whose X coordinates and then Y coordinates went through split.
T2DSplineParams SplitCubic(const T2DSplineParams& curve, TSplitProc split, double t) {
  T2DSplineParams r = curve;
  TFloatPoint* p = r.Points;
  split(p[0].X, p[1].X, p[2].X, p[3].X, t);
  split(p[0].Y, p[1].Y, p[2].Y, p[3].Y, t);
  return r;
}

}  // namespace

T2DSplineParams T2DSplineParams::GetCubicLeftPart(double t) const {
  return SplitCubic(*this, CalcCubicSplinLeft, t);
}

T2DSplineParams T2DSplineParams::GetCubicRightPart(double t) const {
  return SplitCubic(*this, CalcCubicSplinRight, t);
}

T2DSplineParams T2DSplineParams::GetCubicRangePart(double t0, double t1) const {
  T2DSplineParams r = *this;
  // Past this test a positive t0 implies a positive t1, so the division below has a nonzero
  // divisor. For 0.25 .. 0.75 the curve is cut at 0.75 and then at 1/3 of what is left.
  if (t1 < t0) return r;
  if (t1 < 1) r = r.GetCubicLeftPart(t1);
  // After the cut at t1 the old parameter t0 sits at t0 / t1 of the left part.
  if (t0 > 0) r = r.GetCubicRightPart(t0 / t1);
  return r;
}

bool T2DSplineParams::LevelUp() {
  TFloatPoint* p = Points;
  switch (Count) {
    case 2:
      p[2] = p[1];
      p[1] = MiddlePoint(p[0], p[1]);
      Count = 3;
      return true;
    case 3:
      // The order matters: p[2] is computed from the old p[1] and p[2], so the end point moves out
      // first and p[1] is replaced last. X values 0, 3, 6 become 0, 2, 4, 6.
      p[3] = p[2];
      p[2] = FloatPoint(p[1].X + (p[2].X - p[1].X) / 3, p[1].Y + (p[2].Y - p[1].Y) / 3);
      p[1] = FloatPoint(p[0].X + (p[1].X - p[0].X) * 2 / 3, p[0].Y + (p[1].Y - p[0].Y) * 2 / 3);
      Count = 4;
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// T2DSplineDrawHelper

namespace {

// The middle test alone would accept an S-shaped cubic whose midpoint happens to fall on the
// chord's middle; the extent limit forces such a piece to be halved while it is long. All
// comparisons are strict, so with a barrier of 0 no piece is flat and only the walk's own limits
// stop it.
inline bool IsFlatPiece(const TFloatPoint& p, const TFloatPoint& p1, const TFloatPoint& p2, float barrier) {
  return std::fabs(p1.X - p2.X) < barrier && std::fabs(p1.Y - p2.Y) < barrier &&
         std::fabs((p1.X + p2.X) * 0.5f - p.X) < 0.5f && std::fabs((p1.Y + p2.Y) * 0.5f - p.Y) < 0.5f;
}

// The halving walk with the curve's evaluation and the flatness test known to the compiler: the
// glyph outlines pass a few hundred midpoints each, and a call through the switch and the test's
// pointer for each of them cost more than the midpoint itself.
template <class TEval, class TFlat, class TLeaf>
void WalkCurve(int32_t depth, const TFloatPoint& s, const TFloatPoint& e, double t0, double t1,
               const TEval& eval, const TFlat& flat, TLeaf& leaf) {
  // Written as a negation so that a NaN interval ends here too, as does an empty or reversed one.
  // A leaf reports only its end point, because its start was already reported by the piece before
  // it or belongs to the caller.
  if (depth < 1 || !(t1 - t0 > 0)) {
    leaf(e, t1);
    return;
  }
  // The midpoint is rounded to single precision. Once t0 and t1 are neighbouring floats it equals
  // one of them, and that half is empty and ends at once.
  const double tm = static_cast<float>((t0 + t1) * 0.5);
  const TFloatPoint m = eval(tm);
  if (flat(m, s, e)) {
    leaf(e, t1);
    return;
  }
  WalkCurve(depth - 1, s, m, t0, tm, eval, flat, leaf);
  WalkCurve(depth - 1, m, e, tm, t1, eval, flat, leaf);
}

}  // namespace

bool DefaultBarrierFunc(const TFloatPoint& p, const TFloatPoint& p1, const TFloatPoint& p2, float barrier) {
  return IsFlatPiece(p, p1, p2, barrier);
}

// Leaves both callbacks as they were; the curve's points have to be added after this call, since
// the count is reset.
void T2DSplineDrawHelper::InitDef(float barrier) {
  Params.Count = 0;
  BarrierFunc = DefaultBarrierFunc;
  Barrier = barrier;
}

template <class TLeaf>
void T2DSplineDrawHelper::Walk(int32_t depth, const TFloatPoint& s, const TFloatPoint& e, double t0,
                               double t1, TLeaf& leaf) const {
  const TBarrierFunc test = BarrierFunc ? BarrierFunc : DefaultBarrierFunc;
  const float barrier = Barrier;
  const auto walk = [&](const auto& eval) {
    // Each combination of evaluation and test instantiates its own walk, so the default test can
    // be inlined; a custom one is called through its pointer.
    if (test == DefaultBarrierFunc) {
      const auto flat = [barrier](const TFloatPoint& p, const TFloatPoint& p1, const TFloatPoint& p2) {
        return IsFlatPiece(p, p1, p2, barrier);
      };
      WalkCurve(depth, s, e, t0, t1, eval, flat, leaf);
    } else {
      const auto flat = [test, barrier](const TFloatPoint& p, const TFloatPoint& p1, const TFloatPoint& p2) {
        return test(p, p1, p2, barrier);
      };
      WalkCurve(depth, s, e, t0, t1, eval, flat, leaf);
    }
  };
  // The same sums as GetPoint's, chosen once for the curve.
  const TFloatPoint* p = Params.Points;
  switch (Params.Count) {
    case 3:
      walk([p](double t) { return QuadPoint(p, t); });
      break;
    case 4:
      walk([p](double t) { return CubicPoint(p, t); });
      break;
    default:
      walk([this](double t) { return Params.GetPoint(t); });
      break;
  }
}

void T2DSplineDrawHelper::Draw() const {
  // A count beyond the record names no last point.
  if (Params.Count < 2 || Params.Count > 4 || !OnAddPoint) return;
  auto leaf = [this](const TFloatPoint& p, double) { OnAddPoint(p); };
  // The stored last point is passed as the end, so the final vertex matches it exactly instead of
  // being evaluated. Lines are halved as well: one from (0, 0) to (100, 0) with the default test
  // and a barrier of 30 yields X = 25, 50, 75, 100.
  Walk(WALK_DEPTH, Params.Points[0], Params.Points[Params.Count - 1], 0, 1, leaf);
}

void T2DSplineDrawHelper::DrawTo(std::vector<TFloatPoint>& points) const {
  if (Params.Count < 2 || Params.Count > 4) return;
  auto leaf = [&points](const TFloatPoint& p, double) { points.push_back(p); };
  Walk(WALK_DEPTH, Params.Points[0], Params.Points[Params.Count - 1], 0, 1, leaf);
}

void T2DSplineDrawHelper::DrawTime(double t0, double t1) const {
  if (Params.Count < 2 || !OnAddPointTime) return;
  auto leaf = [this](const TFloatPoint& p, double t) { OnAddPointTime(p, t); };
  // The ends are evaluated because t0 and t1 may lie inside the curve. When t1 <= t0 the walk
  // makes a single call, with the point at t1.
  Walk(WALK_DEPTH, Params.GetPoint(t0), Params.GetPoint(t1), t0, t1, leaf);
}

TFloatPoint T2DSplineDrawHelper::GetNearestPos(float x, float y) const {
  return GetNearestPosEx(x, y, 0, 1);
}

// Compares flattened vertices only, not the segments between them, so the precision depends on
// Barrier. Distances stay squared until the return.
TFloatPoint T2DSplineDrawHelper::GetNearestPosEx(float x, float y, double t0, double t1) const {
  const auto dist2 = [x, y](const TFloatPoint& p) {
    const double dx = static_cast<double>(p.X) - x;
    const double dy = static_cast<double>(p.Y) - y;
    return dx * dx + dy * dy;
  };
  const TFloatPoint start = Params.GetPoint(t0);
  double bestT = t0;
  double best = dist2(start);
  if (t0 < t1 && Params.Count > 1) {
    // Walking in order and replacing only on a strictly smaller distance keeps the earliest of
    // equally near vertices, the start point included.
    auto leaf = [&](const TFloatPoint& p, double t) {
      const double d = dist2(p);
      if (d < best) {
        best = d;
        bestT = t;
      }
    };
    Walk(WALK_DEPTH, start, Params.GetPoint(t1), t0, t1, leaf);
  }
  return FloatPoint(static_cast<float>(bestT), static_cast<float>(std::sqrt(best)));
}

// ---------------------------------------------------------------------------------------------
// TSmoother

void TSmoother::SetIntervals(float len1, float len2, float len3, float a, float b) {
  T1 = len1;
  T2 = len1 + len2;
  T3 = len1 + len2 + len3;
  // The outer phases run at an average speed g and the middle one at 2g, so the rise is g * (len1
  // + 2 * len2 + len3), which is g * (T3 + len2). Lengths 2, 4, 2 from 0 to 12 give g = 1, values
  // 2 and 10 at the phase ends, and 12 at T3.
  const float g = T3 > 0 ? (b - a) / (T3 + len2) : 0;
  V0 = a;
  V1 = b;
  InvLen1 = len1 > 0 ? 1 / len1 : 0;
  Gain1 = len1 * g;
  VT1 = T1 * g + a;
  Slope = 2 * g;
  VT2 = (T2 + len2) * g + a;
  InvLen3 = len3 > 0 ? 1 / len3 : 0;
  Gain3 = len3 * g;
}

float TSmoother::GetValueFloat(float x) const {
  if (x <= 0) return V0;
  if (x < T1) {
    const float u = x * InvLen1;
    return V0 + u * u * Gain1;
  }
  // An empty first phase never reaches the branch above, so its zero reciprocal goes unused. If
  // all phases are empty, any positive x falls through to V1.
  if (x <= T2) return VT1 + (x - T1) * Slope;
  if (x >= T3) return V1;
  // u is the share of the last phase still ahead, falling from 1 to 0. The speed therefore starts
  // at Slope and fades to zero without a jump at T2. With lengths 2, 4, 2 from 0 to 12, x = 7
  // gives u = 0.5 and 10 + 0.75 * 2 = 11.5.
  const float u = 1 - (x - T2) * InvLen3;
  return VT2 + (1 - u * u) * Gain3;
}

float TSmoother::GetValue(int32_t n) const {
  return n < 1 ? V0 : GetValueFloat(static_cast<float>(n));
}

}  // namespace orv
