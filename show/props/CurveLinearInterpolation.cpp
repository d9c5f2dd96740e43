/*
 * Approximates a parametric curve by straight chords so that its ordinate can be asked for by
 * abscissa. Halving goes on until the flatness test accepts a piece; the answer then comes from
 * the chord, either at once or from a table of pieces that has to be built before it is queried.
 * The search by halving takes the abscissa to rise with the parameter. Derived curves supply only
 * the point at a parameter.
 */
#include "show/props/CurveLinearInterpolation.h"

#include <cmath>
#include <numbers>

#include "foundation/qxSplines.h"

namespace orv {

namespace {

bool Finite(const TFloatPoint& p) {
  return std::isfinite(p.X) && std::isfinite(p.Y);
}

// Squared distance from p to the point at fraction s of the chord A-B.
double SqDist(const TFloatPoint& p, const TFloatPoint& A, const TFloatPoint& B, double s) {
  const double cx = A.X + (double(B.X) - A.X) * s;
  const double cy = A.Y + (double(B.Y) - A.Y) * s;
  return (p.X - cx) * (p.X - cx) + (p.Y - cy) * (p.Y - cy);
}

double Chord(const TFloatPoint& A, const TFloatPoint& B, double x) {
  const double dx = double(B.X) - A.X;
  if (dx == 0) return A.Y;
  return A.Y + (double(B.Y) - A.Y) * (x - A.X) / dx;
}

}  // namespace

// Compares the curve with its chord at the same fractions 1/4, 1/2 and 3/4. The distances are
// squared, so a tolerance of 1e-6 allows a gap of 0.001. The quarter points catch an S-shaped
// piece whose middle happens to lie on the chord.
bool TCurveSeparator::IsFlat(double a, double b, const TFloatPoint& A, const TFloatPoint& B,
                             double tolerance) {
  const TFloatPoint m = Func((a + b) / 2);
  const TFloatPoint q1 = Func(0.75 * a + 0.25 * b);
  const TFloatPoint q3 = Func(0.25 * a + 0.75 * b);
  // A point that is not finite never becomes flat: the chord is taken there.
  if (!Finite(A) || !Finite(B) || !Finite(m) || !Finite(q1) || !Finite(q3)) return true;
  return SqDist(m, A, B, 0.5) <= tolerance && SqDist(q1, A, B, 0.25) <= tolerance &&
         SqDist(q3, A, B, 0.75) <= tolerance;
}

// The left half is done before the right, which keeps Pieces in parameter order, and both halves
// share M, so neighbouring pieces meet without a gap.
void TCurveSeparator::RecSeparate(double a, double b, const TFloatPoint& A, const TFloatPoint& B,
                                  double tolerance, int32_t depth) {
  if (depth >= MaxSeparateDepth || IsFlat(a, b, A, B, tolerance)) {
    TRef<TKusochek> k = New<TKusochek>();
    k->X0 = A.X;
    k->X1 = B.X;
    const double dx = double(B.X) - A.X;
    // A vertical piece has no slope; its ordinate is that of its start.
    k->Slope = dx != 0 ? (double(B.Y) - A.Y) / dx : 0;
    k->Y0 = A.Y;
    Pieces.push_back(std::move(k));
    return;
  }
  const double m = (a + b) / 2;
  const TFloatPoint M = Func(m);
  RecSeparate(a, m, A, M, tolerance, depth + 1);
  RecSeparate(m, b, M, B, tolerance, depth + 1);
}

void TCurveSeparator::Init(double t0, double t1, double tolerance) {
  Pieces.clear();
  Cursor = 0;
  RecSeparate(t0, t1, Func(t0), Func(t1), tolerance, 0);
}

double TCurveSeparator::QuickCalc(double t0, double t1, double x, double tolerance) {
  TFloatPoint A = Func(t0);
  TFloatPoint B = Func(t1);
  for (int32_t depth = 0; depth < MaxSeparateDepth && !IsFlat(t0, t1, A, B, tolerance); ++depth) {
    const double m = (t0 + t1) / 2;
    const TFloatPoint M = Func(m);
    // Keeps the half whose abscissas enclose x; an x outside the curve ends on the first or last
    // piece and is extrapolated along its chord.
    if (x > M.X) {
      t0 = m;
      A = M;
    } else {
      t1 = m;
      B = M;
    }
  }
  return Chord(A, B, x);
}

double TCurveSeparator::PreciseCalc(double t0, double t1, double x, double tolerance) {
  TFloatPoint M{0, 0};
  for (int32_t depth = 0; depth < MaxPreciseDepth; ++depth) {
    const double m = (t0 + t1) / 2;
    M = Func(m);
    // Here tolerance is a plain distance in X, not a squared one.
    if (std::fabs(M.X - x) < tolerance) return M.Y;
    if (x > M.X)
      t0 = m;
    else if (x < M.X)
      t1 = m;
    else
      return M.Y;
  }
  return M.Y;
}

TKusochek* TCurveSeparator::FindKusok(double x) {
  const int32_t count = int32_t(Pieces.size());
  ORV_ASSERT(count > 0, "TCurveSeparator without pieces");
  if (count == 0) return nullptr;
  // Successive queries tend to lie close together, so the walk starts at the last piece found. An
  // x before the first piece yields piece 0, one beyond the end yields the last.
  int32_t i = MinMax(Cursor, 0, count - 1);
  if (x >= Pieces[size_t(i)]->X0) {
    while (x > Pieces[size_t(i)]->X1 && i < count - 1) ++i;
  } else {
    while (i > 0) {
      --i;
      if (Pieces[size_t(i)]->X0 <= x) break;
    }
  }
  Cursor = i;
  return Pieces[size_t(i)].Get();
}

double TCurveSeparator::CachedCalc(double x) {
  const TKusochek* k = FindKusok(x);
  if (!k) return 0;
  // With X0 = 0.25, Y0 = 0.1 and Slope = 2, x = 0.5 gives 0.6.
  return (x - k->X0) * k->Slope + k->Y0;
}

TFloatPoint TCubicBezier::Func(double t) {
  return TFloatPoint{float(CubicSplineOpt(P0.X, P1.X, P2.X, P3.X, t)),
                     float(CubicSplineOpt(P0.Y, P1.Y, P2.Y, P3.Y, t))};
}

TFloatPoint TOscillations::Func(double t) {
  // The amplitude 2^(10b) grows from 1/1024 to 1 over t = 0..1, or falls from 1 to 1/1024 when
  // Inverse is set. The cosine's phase reaches 0 at t = 1 in both cases.
  const double b = Inverse ? -t : t - 1;
  return TFloatPoint{
      float(t), float(std::pow(2.0, 10 * b) * std::cos(std::numbers::pi * 20 * Freq * 0.333333 * (1 - t)))};
}

}  // namespace orv
